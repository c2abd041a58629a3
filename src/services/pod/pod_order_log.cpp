/*
 * Collects the entries of one print order and renders them as a German text report with advice.
 * info(), warn() and error() all end in add(), which stamps the local time and masks values that
 * look like secrets before storing, so text() only lays out what is there. error() also asks
 * podAdviceFor() for a hint, chosen by keywords in the message. The step field labels entries that
 * bring no step of their own. The start time is taken at construction and the end time in
 * finish(), so a report made before that shows no end.
 */
#include "services/pod/pod_order_log.h"

#include "data/repository_texts.h"
#include "utils/timer_source.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <initializer_list>

namespace {

QString podLogClock(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm:ss")); }

QString podLogLevelWord(PodLogLevel level)
{
    switch (level) {
    case PodLogLevel::info:
        return QStringLiteral("INFO ");
    case PodLogLevel::warn:
        return QStringLiteral("WARN ");
    case PodLogLevel::error:
        break;
    }
    return QStringLiteral("FEHLER");
}

bool podAdviceContainsAny(const QString& lower, std::initializer_list<const char*> keywords)
{
    // contains() compares exactly here, so the text must already be lower case and each keyword
    // must be written in lower case. fromUtf8() keeps umlauts intact, as in "zeitüberschreitung".
    return std::any_of(keywords.begin(), keywords.end(),
                       [&lower](const char* k) { return lower.contains(QString::fromUtf8(k)); });
}

const QString& podAdvicePageSize()
{
    // Kept in one place because two tests in podAdviceFor() give this same advice.
    static const QString text = QStringLiteral(
        "Das Seitenformat des PDFs passt nicht zum Trim des Produktcodes. Stelle in den Bucheigenschaften das "
        "Seitenformat (PDF & Druck) auf das Lulu-Format aus dem Produktcode oder wähle im Produktcode-Baukasten "
        "den Trim, der zum Seitenformat passt – die App rendert dann exakt in dieser Größe.");
    return text;
}

} // namespace

PodOrderLog::PodOrderLog(QString title, QString serviceLabel)
    : PodOrderLog(std::move(title), std::move(serviceLabel), TimerSource::system())
{
}

// localNow() reads m_timers, so the class has to declare m_timers before m_startedAt: members are
// initialised in the order of declaration, not of this list.
PodOrderLog::PodOrderLog(QString title, QString serviceLabel, const TimerSource& timers)
    : title(std::move(title))
    , serviceLabel(std::move(serviceLabel))
    , m_timers(timers)
    , m_startedAt(localNow())
{
}

QDateTime PodOrderLog::localNow() const { return m_timers.now().toLocalTime(); }

void PodOrderLog::add(PodLogLevel level, const QString& entryStep, const QString& message,
                      std::optional<QString> advice)
{
    PodLogEntry entry;
    entry.time = localNow();
    entry.level = level;
    entry.step = entryStep;
    // Masking happens on the way in, so the entry holds only the masked message and text() can
    // print it without a further pass.
    entry.message = podLogRedacted(message);
    if (advice)
        entry.advice = podLogRedacted(*advice);
    m_entries.append(std::move(entry));
}

void PodOrderLog::info(const QString& message, std::optional<QString> entryStep)
{
    // value_or() tests for presence, not content: an empty step passed explicitly stays empty, and
    // text() then prints no step.
    add(PodLogLevel::info, entryStep.value_or(step), message, std::nullopt);
}

void PodOrderLog::warn(const QString& message, std::optional<QString> advice, std::optional<QString> entryStep)
{
    add(PodLogLevel::warn, entryStep.value_or(step), message, std::move(advice));
}

// The advice is chosen from the raw message, before add() masks it, so masking cannot hide a
// keyword. podAdviceFor() has a text for every message, so each error carries advice.
void PodOrderLog::error(const QString& message) { add(PodLogLevel::error, step, message, podAdviceFor(message)); }

QDateTime PodOrderLog::finish()
{
    // Calling this again replaces the end time.
    m_finishedAt = localNow();
    return *m_finishedAt;
}

int PodOrderLog::errorCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const PodLogEntry& e) { return e.level == PodLogLevel::error; }));
}

int PodOrderLog::warnCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const PodLogEntry& e) { return e.level == PodLogLevel::warn; }));
}

QString PodOrderLog::text() const
{
    QStringList lines;
    lines << QStringLiteral("Druckauftrag-Protokoll – „") + title + QStringLiteral("“ (") + serviceLabel
            + QStringLiteral(")");
    QString start = QStringLiteral("Start ") + m_startedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // The end shows only the clock time; the date appears with the start.
    if (m_finishedAt)
        start += QStringLiteral(", Ende ") + podLogClock(*m_finishedAt);
    lines << start;
    lines << QStringLiteral("Fehler: %1, Warnungen: %2").arg(errorCount()).arg(warnCount());
    lines << QString();
    // A warning at step Upload reads "[14:03:09] WARN  Upload: message": the level word brings its
    // own trailing space and a second one is added. Advice follows on an indented line of its own.
    for (const PodLogEntry& e : m_entries) {
        QString line = QStringLiteral("[") + podLogClock(e.time) + QStringLiteral("] ") + podLogLevelWord(e.level)
            + QStringLiteral(" ");
        if (!e.step.isEmpty())
            line += e.step + QStringLiteral(": ");
        lines << line + e.message;
        if (e.advice && !e.advice->isEmpty())
            lines << QStringLiteral("    → Empfehlung: ") + *e.advice;
    }
    return lines.join(QLatin1Char('\n'));
}

QString podAdviceFor(const QString& message)
{
    // The tests run from top to bottom and the first hit returns, so their order is part of the
    // result: a narrow case has to stand above a broader one that shares its words. Keywords match
    // anywhere in the text, also inside longer words.
    const QString m = message.toLower();
    const auto any = [&m](std::initializer_list<const char*> keywords) { return podAdviceContainsAny(m, keywords); };

    if (any({"book size", "page size", "trim size", "does not match the page"}))
        return podAdvicePageSize();
    // Catches wordings with other words in between, such as "the PDF size and the product do not
    // match", which contains none of the fixed phrases above.
    if (m.contains(QStringLiteral("size")) && any({"match", "mismatch"}))
        return podAdvicePageSize();
    if (any({"page count", "number of pages", "pages must", "minimum page", "maximum page", "too few pages",
             "too many pages", "even"}))
        return QStringLiteral(
            "Die Seitenzahl passt nicht zur Bindung: Rückstichheftung (SS) erlaubt nur bis 48 Seiten in "
            "Viererschritten, Klebebindung (PB) ab 32 Seiten, Hardcover (CW) ab 24 Seiten, jeweils gerade. Wähle "
            "im Produktcode eine andere Bindung oder füge/entferne Seiten – die App füllt fehlende Seiten mit "
            "Leerseiten auf.");
    if (any({"font", "schrift", "embedded", "glyph"}))
        return QStringLiteral(
            "Eine Schrift konnte nicht eingebettet werden. Wähle in den Bucheigenschaften eine andere Buchschrift "
            "(die mitgelieferten Schriften sind druckfähig) und erzeuge die Bestellung erneut.");
    // The stem without its ending matches both "transparent" and the German "Transparenz".
    if (any({"transparen", "smask", "alpha"}))
        return QStringLiteral(
            "Die Datei enthält Transparenz. Erzeuge die Bestellung erneut – die App flacht die PDFs vor dem Upload "
            "ab; bleibt der Fehler, prüfe die Bilder in der Druckprüfung und speichere Druckbilder als JPEG "
            "(Einstellungen → Speicherformat für Druckbilder).");
    if (any({"spine", "cover dimension", "cover size", "wrap", "bleed"}))
        return QStringLiteral(
            "Die Umschlagmaße stimmen nicht mit Lulus Vorgabe für diese Seitenzahl überein. Erzeuge die Bestellung "
            "erneut, damit Cover-Maße und Rücken frisch von Lulu geholt werden; prüfe außerdem, dass Produktcode "
            "und Seitenformat zusammenpassen.");
    if (any({"resolution", "dpi", "low-res", "low res"}))
        return QStringLiteral(
            "Mindestens ein Bild hat zu wenig Auflösung für den Druck. Erzeuge die betroffenen Bilder in "
            "Druckqualität (oder vergrößere sie in der Großansicht) und starte die Druckprüfung erneut.");
    if (any({"encrypt", "password", "permission"}))
        return QStringLiteral("Das PDF ist geschützt. Erzeuge die Druckdateien neu aus der App (ohne Passwort/Schutz).");
    if (any({"validating", "noch geprüft", "pending", "dauert länger"}))
        return QStringLiteral(
            "Lulus Dateiprüfung ist noch nicht fertig. Warte ein bis zwei Minuten und klicke erneut auf "
            "„Bestellen“ – die Dateien werden dann neu hochgeladen und geprüft.");
    // The console's title is fetched at each call, so the advice uses the name repositoryTexts()
    // gives at that time.
    if (any({"401", "unauthorized", "zugriffstoken", "zugangsdaten", "credentials"}))
        return QStringLiteral("Die Lulu-Zugangsdaten sind ungültig oder fehlen. In der ")
            + repositoryTexts().adminConsoleTitle()
            + QStringLiteral(" (Lulu-Tab) Client-Key/Secret prüfen; Sandbox- und Live-Schlüssel sind verschieden.");
    if (any({"403", "forbidden"}))
        return QStringLiteral(
                   "Der Aufruf ist für dieses Konto nicht erlaubt. Normale Konten erreichen nur die Bestell-Endpunkte "
                   "und ihre eigenen Aufträge; bitte erneut anmelden oder den Auftrag über die ")
            + repositoryTexts().adminConsoleTitle() + QStringLiteral(" prüfen.");
    if (any({"429", "rate limit", "too many requests"}))
        return QStringLiteral("Zu viele Anfragen in kurzer Zeit. Eine Minute warten und erneut bestellen.");
    // Stands above the address test: "no shipping option for this address" names an address too,
    // but is about the shipping choice.
    if (any({"no shipping option", "shipping option"}))
        return QStringLiteral(
            "Die gewählte Versandart ist für das Zielland nicht verfügbar. Adresse speichern, Versandoptionen neu "
            "laden und eine angebotene Versandart wählen.");
    if (any({"state", "state_code", "bundesland", "region"}))
        return QStringLiteral(
            "Für dieses Land verlangt Lulu einen gültigen Bundesland-/Regionscode (z. B. US: CA, IT: RM). Im "
            "Adressfeld „Bundesland / Region“ eintragen.");
    // "Phone number missing in shipping address" must be met here, since "address" in the next
    // test would catch it otherwise.
    if (any({"phone", "telefon"}))
        return QStringLiteral(
            "Lulu verlangt eine Telefonnummer für den Versanddienst. Nummer mit Landesvorwahl in der Lieferadresse "
            "eintragen.");
    if (any({"postcode", "postal", "zip", "address", "adresse", "street", "city"}))
        return QStringLiteral(
            "Die Lieferadresse wurde abgelehnt. Straße mit Hausnummer, PLZ, Ort und Ländercode (zwei Buchstaben) "
            "prüfen; keine Postfächer.");
    if (any({"pod_package_id", "package", "produktcode", "sku"}))
        return QStringLiteral(
            "Der Produktcode wird von Lulu nicht akzeptiert. Im Baukasten „Lulu-Produktcode zusammenstellen“ nur "
            "die angebotenen Kombinationen wählen (Farbdruck nur mit 60# ungestrichen oder 80# gestrichen; "
            "Rückstichheftung nur in Premium).");
    // "Storage upload timed out" ends here and not at the upload test below, so the user is
    // pointed to the connection first.
    if (any({"502", "503", "504", "bad gateway", "gateway", "keine verbindung", "socket", "connection", "network",
             "netzwerk", "timeout", "zeitüberschreitung", "timed out"}))
        return QStringLiteral(
            "Verbindungsproblem zu Lulu oder zum Server. Internetverbindung prüfen, kurz warten und erneut "
            "bestellen; bereits hochgeladene Dateien werden automatisch aufgeräumt.");
    if (any({"500", "internal server"}))
        return QStringLiteral(
            "Lulu meldet einen internen Fehler. Einige Minuten warten und erneut bestellen; besteht der Fehler, "
            "Protokoll kopieren und an den Support senden.");
    // "angemeldet" does not contain "anmeld", so the first keyword is needed beside the stem,
    // which covers "Anmeldung".
    if (any({"nicht angemeldet", "not_signed_in", "anmeld"}))
        return QStringLiteral(
            "Für den Druck ist eine Anmeldung in der Cloud nötig (die Druckdateien werden dort für Lulu "
            "bereitgestellt). Oben rechts anmelden und erneut bestellen.");
    // Has to come before the upload test: "upload exceeded the maximum allowed size" holds words
    // of both, and this advice explains how to deal with the limit.
    if (any({"maximum allowed size", "exceeded the maximum", "maximale", "too large", "file size limit",
             "payload too large", "413", "entity too large"}))
        return QStringLiteral(
            "Die Druckdatei ist größer als das Upload-Limit des Cloud-Speichers (500 MB je Datei). Zwei Wege: (1) "
            "Limit erhöhen – in Supabase unter Project Settings → Storage → „Upload file size limit“ (Pro-Tarif), "
            "danach einfach erneut bestellen. (2) Datei verkleinern – Druckbilder als JPEG speichern "
            "(Einstellungen → Speicherformat für Druckbilder), nicht benötigte Seiten ausblenden, oder das Buch in "
            "weniger/kleineren Bildern anlegen. Die App bettet die Bilder im Druck-PDF bereits mit JPEG-Qualität "
            "85 ein.");
    if (any({"upload", "storage", "bucket"}))
        return QStringLiteral(
            "Der Upload der Druckdateien ist fehlgeschlagen – meist wegen der Dateigröße oder einer unterbrochenen "
            "Verbindung. Druckbilder als JPEG speichern (Einstellungen), Verbindung prüfen und erneut bestellen.");
    if (any({"paypal", "zahlung", "payment", "capture"}))
        return QStringLiteral(
            "Die Zahlung wurde nicht abgeschlossen. Erneut bestellen und die PayPal-Zahlung bis zur Bestätigung "
            "durchführen; eine bereits belastete Zahlung ohne Auftrag wird erstattet.");
    if (any({"lulu-produktcode ohne", "trimgröße", "trim"}))
        return QStringLiteral(
            "Der Produktcode enthält keine gültige Trimgröße. Im Baukasten einen Code mit Lulu-Trim (z. B. "
            "0850X0850) erzeugen.");
    // Reached when no keyword fits, so the result is never empty.
    return QStringLiteral(
        "Erneut bestellen; tritt der Fehler wieder auf, Protokoll kopieren und mit Buchtitel an den Support senden.");
}

QString podLogRedacted(const QString& text)
{
    static const QString gone = QStringLiteral("[entfernt]");
    // The query of a link carries its signature (signed storage links,
    // pre-signed upload targets); scheme, host and path stay readable.
    static const QRegularExpression linkQuery(QStringLiteral(R"((\bhttps?://[^\s?#"'<>]*)[?#][^\s"'<>]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The scheme word is captured and kept: "Bearer abc123" becomes "Bearer [entfernt]".
    static const QRegularExpression bearer(QStringLiteral(R"(\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Three parts joined by dots, the last of which may be empty, as in a token without a
    // signature.
    static const QRegularExpression jwt(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"));
    // The minimum of 12 characters after the prefix leaves short words such as "sk-abc" alone.
    static const QRegularExpression apiKey(QStringLiteral(R"(\b(sk|pk|rk)[-_](live_|test_|proj-)?[A-Za-z0-9_-]{12,})"));
    // Group 1 is an optional quote, which \1 demands again behind the name; group 2 is the whole
    // name around the keyword and group 4 the separator. An unquoted value ends at an &, so
    // "client_secret=abc&x=1" becomes "client_secret=[entfernt]&x=1". A quoted value is replaced
    // together with its quotes.
    static const QRegularExpression namedValue(
        QStringLiteral(R"(("?)\b([A-Za-z_-]*(token|secret|password|passwort|api[_-]?key|apikey|signature))"
                       R"([A-Za-z_-]*)\1(\s*[:=]\s*)("[^"]*"|[^\s,;&"'}]+))"),
        QRegularExpression::CaseInsensitiveOption);

    QString out = text;
    // The order matters. In "token: Bearer abc" the bearer rule masks abc, and the last rule then
    // masks the word Bearer. The other way round, the last rule would take only "Bearer" as the
    // value, and abc would stay because no scheme word stands before it any more.
    out.replace(linkQuery, QStringLiteral("\\1?") + gone);
    out.replace(bearer, QStringLiteral("\\1 ") + gone);
    out.replace(jwt, gone);
    out.replace(apiKey, gone);
    out.replace(namedValue, QStringLiteral("\\1\\2\\1\\4") + gone);
    return out;
}
