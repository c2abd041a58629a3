/*
 * Checks the log of a print order: the text it renders, the advice chosen for an error message,
 * and the removal of credentials from what is logged. Time comes from a ManualTimerSource that
 * moves only when a test advances it, which makes whole texts with their timestamps comparable.
 * Entries take the step that is set when they are logged, and text() renders the header followed
 * by the entries in logging order. podAdviceFor and podLogRedacted are also called directly, with
 * tables of messages and expected results.
 */
#include "services/pod/pod_order_log.h"

#include "../../support/manual_timers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Start of the manual clock. The seconds and the single-digit day, month and hour also show that
// the rendered text pads with zeros.
QDateTime orderLogStart() { return QDateTime(QDate(2026, 3, 5), QTime(9, 4, 7)); }

} // namespace

TEST(PodOrderLog, NewLogTextHasOnlyItsHeader)
{
    ManualTimerSource timers(orderLogStart());
    PodOrderLog log(u"Der kleine Drache"_s, u"Lulu"_s, timers);
    // Without entries the text stops after the counters: no blank line follows, and the start line
    // has no "Ende" until finish() is called.
    EXPECT_EQ(log.text(), u"Druckauftrag-Protokoll – „Der kleine Drache“ (Lulu)\n"
                          "Start 05.03.2026 09:04:07\n"
                          "Fehler: 0, Warnungen: 0\n"_s);
    EXPECT_FALSE(log.finishedAt().has_value());
    EXPECT_FALSE(log.hasErrors());
}

TEST(PodOrderLog, TextOfARunWithStepsAdviceAndEnd)
{
    ManualTimerSource timers(orderLogStart());
    PodOrderLog log(u"Mia"_s, u"epubli"_s, timers);
    // The step sticks to the log: it applies to the entries that follow until it is changed or
    // cleared, which is why the first two lines both carry it.
    log.step = u"Dateien hochladen"_s;
    log.info(u"Innenteil hochgeladen"_s);
    // The clock now stands at 09:04:08.500. The text shows 09:04:08, so fractions are cut off and
    // not rounded up.
    timers.advance(1'500);
    log.warn(u"Dateiprüfung dauert"_s, podAdviceFor(u"validating"_s));
    // The second argument of info names a step for this entry alone and wins over the one still
    // set on the log.
    log.info(u"Umschlag bereit"_s, u"Umschlag"_s);
    log.step.clear();
    // No advice is passed here, yet the text below shows the page count advice: error() looks it
    // up from the message. A warning gets advice only when the caller hands it over, as the next
    // entry shows.
    log.error(u"seven pages"_s);
    log.warn(u"ohne Rat"_s);
    // Empty advice prints no recommendation line, just like advice that was not given.
    log.warn(u"leerer Rat"_s, QString());
    // 1,500 ms plus 52,000 ms is 53.5 seconds after 09:04:07, hence 09:05:00.500. finish() returns
    // the milliseconds, while the header shows whole seconds.
    timers.advance(52'000);
    EXPECT_EQ(log.finish(), QDateTime(QDate(2026, 3, 5), QTime(9, 5, 0, 500)));
    // Logging stays possible after finish(): this becomes the seventh entry, and the end time in
    // the header remains the one from finish().
    log.info(u"danach"_s);

    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_EQ(log.warnCount(), 3);
    EXPECT_TRUE(log.hasErrors());
    ASSERT_EQ(log.entries().size(), 7);
    EXPECT_EQ(log.entries()[3].step, QString());
    EXPECT_EQ(log.entries()[3].level, PodLogLevel::error);
    EXPECT_EQ(log.entries()[2].step, u"Umschlag"_s);
    EXPECT_FALSE(log.entries()[4].advice.has_value());

    EXPECT_EQ(log.text(),
              u"Druckauftrag-Protokoll – „Mia“ (epubli)\n"
              "Start 05.03.2026 09:04:07, Ende 09:05:00\n"
              "Fehler: 1, Warnungen: 3\n"
              "\n"
              "[09:04:07] INFO  Dateien hochladen: Innenteil hochgeladen\n"
              "[09:04:08] WARN  Dateien hochladen: Dateiprüfung dauert\n"
              "    → Empfehlung: Lulus Dateiprüfung ist noch nicht fertig. Warte ein bis zwei Minuten und klicke "
              "erneut auf „Bestellen“ – die Dateien werden dann neu hochgeladen und geprüft.\n"
              "[09:04:08] INFO  Umschlag: Umschlag bereit\n"
              "[09:04:08] FEHLER seven pages\n"
              "    → Empfehlung: Die Seitenzahl passt nicht zur Bindung: Rückstichheftung (SS) erlaubt nur bis 48 "
              "Seiten in Viererschritten, Klebebindung (PB) ab 32 Seiten, Hardcover (CW) ab 24 Seiten, jeweils "
              "gerade. Wähle im Produktcode eine andere Bindung oder füge/entferne Seiten – die App füllt fehlende "
              "Seiten mit Leerseiten auf.\n"
              "[09:04:08] WARN  ohne Rat\n"
              "[09:04:08] WARN  leerer Rat\n"
              "[09:05:00] INFO  danach"_s);
}

// Where a message could fit several rows, the earlier row must win. The first case contains "500
// Internal Server Error" as well as "page size" and must get the page size advice, so moving the
// server error row to the front would break it. "File SIZE Mismatch" shows that case does not
// matter, and "file size is odd" that the words "file size" alone match no row.
TEST(PodOrderLog, AdviceFollowsTheOrderOfTheKeywordRows)
{
    // Each recommendation by a phrase it begins with.
    const QString pageSize = u"Das Seitenformat des PDFs"_s;
    const QString pageCount = u"Die Seitenzahl passt nicht"_s;
    const QString fallback = u"Erneut bestellen; tritt der Fehler"_s;
    const struct {
        const char* message;
        QString advice;
    } cases[] = {
        {"500 Internal Server Error: page size does not fit", pageSize},
        {"File SIZE Mismatch", pageSize},
        {"file size is odd", fallback},
        {"Interior has seven pages", pageCount},
        {"Font not embedded", u"Eine Schrift konnte"_s},
        {"SMask in image 3", u"Die Datei enthält Transparenz"_s},
        {"Spine width wrong", u"Die Umschlagmaße"_s},
        {"resolution", u"Mindestens ein Bild hat zu wenig"_s},
        {"PDF is encrypted", u"Das PDF ist geschützt"_s},
        {"validating", u"Lulus Dateiprüfung"_s},
        {"429 Too Many Requests", u"Zu viele Anfragen"_s},
        {"No shipping option for DE", u"Die gewählte Versandart"_s},
        {"Invalid state code in address", u"Für dieses Land verlangt Lulu"_s},
        {"Phone number required", u"Lulu verlangt eine Telefonnummer"_s},
        {"Invalid postcode", u"Die Lieferadresse wurde abgelehnt"_s},
        {"Unknown pod_package_id", u"Der Produktcode wird von Lulu"_s},
        {"Connection timed out while uploading the interior", u"Verbindungsproblem zu Lulu"_s},
        {"502 Bad Gateway", u"Verbindungsproblem zu Lulu"_s},
        {"HTTP 500", u"Lulu meldet einen internen Fehler"_s},
        {"Nicht angemeldet", u"Für den Druck ist eine Anmeldung"_s},
        {"maximum allowed size", u"Die Druckdatei ist größer"_s},
        {"Storage bucket missing", u"Der Upload der Druckdateien"_s},
        {"PayPal capture failed", u"Die Zahlung wurde nicht"_s},
        {"Trimgröße fehlt", u"Der Produktcode enthält keine gültige"_s},
        {"", fallback},
        {"Alles unklar", fallback},
    };
    // Only the beginning is compared, so the rest of a recommendation can be reworded without
    // touching the table. An empty message is a valid input and gets the fallback.
    for (const auto& c : cases)
        EXPECT_TRUE(podAdviceFor(QString::fromUtf8(c.message)).startsWith(c.advice))
            << c.message << " -> " << podAdviceFor(QString::fromUtf8(c.message)).toStdString();
}

TEST(PodOrderLog, CredentialAdviceNamesTheAdminConsole)
{
    EXPECT_EQ(podAdviceFor(u"HTTP 401 Unauthorized"_s),
              u"Die Lulu-Zugangsdaten sind ungültig oder fehlen. In der Admin-Konsole (Lulu-Tab) Client-Key/Secret "
              "prüfen; Sandbox- und Live-Schlüssel sind verschieden."_s);
    EXPECT_TRUE(podAdviceFor(u"Forbidden"_s).endsWith(u"bitte erneut anmelden oder den Auftrag über die Admin-Konsole "
                                                       "prüfen."_s));
}

TEST(PodOrderLog, SecretsNeverReachTheLog)
{
    // The name of a secret stays readable and only its value is replaced. In a URL the whole query
    // goes, so the harmless x=1 disappears along with the token. In the JSON case the quotes
    // around the value go too. The last two rows must come through unchanged: a URL without a
    // query, and a German word that merely contains "token".
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {u"Upload an https://x.supabase.co/storage/v1/object/sign/b/u/a.pdf?token=abc.def&x=1 fehlgeschlagen"_s,
         u"Upload an https://x.supabase.co/storage/v1/object/sign/b/u/a.pdf?[entfernt] fehlgeschlagen"_s},
        {u"Authorization: Bearer abc.def-123"_s, u"Authorization: Bearer [entfernt]"_s},
        {u"{\"client_secret\":\"s3cr3t\",\"status\":401}"_s, u"{\"client_secret\":[entfernt],\"status\":401}"_s},
        {u"api_key=abcdef, weiter"_s, u"api_key=[entfernt], weiter"_s},
        {u"access_token: zz9 gilt nicht"_s, u"access_token: [entfernt] gilt nicht"_s},
        {u"Schlüssel sk-proj-abcdefghijklmnop ungültig"_s, u"Schlüssel [entfernt] ungültig"_s},
        {u"JWT eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl abgelaufen"_s, u"JWT [entfernt] abgelaufen"_s},
        {u"Seite 3 hat 150 dpi, https://lulu.com/help"_s, u"Seite 3 hat 150 dpi, https://lulu.com/help"_s},
        {u"Zugriffstoken abgelaufen"_s, u"Zugriffstoken abgelaufen"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(podLogRedacted(c.in), c.out);

    ManualTimerSource timers(orderLogStart());
    PodOrderLog log(u"T"_s, u"Lulu"_s, timers);
    log.error(u"403 for https://h/o.pdf?token=geheim"_s);
    log.warn(u"W"_s, u"Bearer geheim2"_s);
    // "geheim" is also the start of "geheim2", so this one search covers both the error message
    // and the advice given to the warning.
    EXPECT_FALSE(log.text().contains(u"geheim"_s)) << log.text().toStdString();
    // The advice still comes from the whole message.
    EXPECT_TRUE(log.entries()[0].advice->startsWith(u"Der Aufruf ist für dieses Konto"_s));
}
