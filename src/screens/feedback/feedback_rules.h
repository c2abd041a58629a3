#pragma once

#include "models/feedback_records.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// Sort orders of the feedback board, in the order the sort menu lists them.
enum class FeedbackSort { votes, newest, activity };

/// The board's local filters; never stored, every opening starts with these defaults.
struct FeedbackFilter {
    std::optional<FeedbackKind> kind;
    std::optional<FeedbackStatus> status;
    bool onlyMine = false;
    FeedbackSort sort = FeedbackSort::votes;
};

namespace feedback {

/// The app version sent with new entries and offered as a done version.
inline constexpr const char* kAppVersion = "0.9.4";
/// Longest title of a new entry.
inline constexpr int kMaxTitleLength = 120;
/// Images are decoded with at most this many megabytes.
inline constexpr int kImageAllocationLimitMb = 64;
/// Longer sides are scaled down to this before encoding.
inline constexpr int kMaxImageSide = 4096;

QString sortLabel(FeedbackSort sort);

/// The filtered entries: duplicates after all others, then by the sort order;
/// a missing time counts as the start of 1970.
QList<FeedbackEntry> visibleEntries(const QList<FeedbackEntry>& entries, const FeedbackFilter& filter);

/// The entries a duplicate may point at: all but `entry` itself and other duplicates, in loaded order.
QList<FeedbackEntry> originalCandidates(const QList<FeedbackEntry>& entries, const QString& entryId);

/// Picker search: empty (trimmed) matches all, else the lower-cased title contains it.
QList<FeedbackEntry> filterCandidates(const QList<FeedbackEntry>& candidates, const QString& search);

/// Label and colour of a status; `muted` and `error` come from the theme.
struct FeedbackStatusStyle {
    QString label;
    QColor color;
};
FeedbackStatusStyle feedbackStatusStyle(FeedbackStatus status, QColor muted = QColor(0x5f, 0x63, 0x68),
                                        QColor error = QColor(0xb3, 0x26, 0x1e));
/// The status pill's text: "Erledigt in <v>" for done with a version, else the style's label.
QString statusPillText(const FeedbackEntry& entry);

/// 5 March 2025 → "5.3.2025" (local time).
QString shortDate(const DateTime& at);
/// "Kommentare" / "1 Kommentar" / "n Kommentare".
QString commentsLabel(qint64 count);
/// "1 Stimme" / "n Stimmen".
QString votesLabel(qint64 count);

/// The parts of an entry's context line (book, scene, system), in order.
QStringList contextParts(const FeedbackContext& context);
/// The meta line's parts (date, version · platform, author, own entry).
QStringList metaParts(const FeedbackEntry& entry);
/// The author shown over a comment.
QString commentAuthor(const FeedbackComment& comment);

/// The actions a card offers, by role.
struct FeedbackCardActions {
    bool del = false;
    bool setStatus = false;
    bool editNote = false;
    bool markDuplicate = false;
    bool clearDuplicate = false;
};
FeedbackCardActions cardActions(const FeedbackEntry& entry, bool manager);
/// The menu values for a set of actions ("-" for the divider); empty without delete and status.
QStringList menuValuesFor(const FeedbackCardActions& actions);
/// The values of the card's menu in order ("status:<wire>", "note", "dup"/"undup", "-" divider, "delete");
/// empty when the card has no menu.
QStringList cardMenuValues(const FeedbackEntry& entry, bool manager);
/// Whether the log excerpt is shown on the card.
bool showsLogExcerpt(const FeedbackEntry& entry, bool manager);

/// The description template of a kind.
QString descriptionTemplate(FeedbackKind kind);
/// Empty (trimmed) or exactly one of the templates.
bool isUntouchedDescription(const QString& text);
/// The description after switching to `kind`: the new template when untouched, else `text`.
QString descriptionForKind(const QString& text, FeedbackKind kind);

/// Decodes an image through the codecs with the 64 MB allocation limit and
/// the long side scaled down to 4096 px; null when undecodable or too large.
QImage decodeImageLimited(const QByteArray& bytes);

/// PNG bytes unchanged; other images decoded (allocation limit 64 MB, long side
/// scaled down to 4096 px) and encoded as PNG; none when undecodable.
std::optional<QByteArray> toPng(const QByteArray& bytes);

/// The log with stored keys, "Bearer …" values, "sk-…" strings and JWT-shaped tokens replaced.
QString redactLog(const QString& log, const QStringList& secrets = {});
/// At most the last 60 lines.
QString lastLines(const QString& text, int count = 60);

/// "windows", "linux" or "macos" for the running system.
QString runningPlatform();

/// The context sent with a new entry: the book context when attached, the OS
/// version and, for bugs only, the redacted log tail.
FeedbackContext submitContext(const std::optional<FeedbackContext>& bookContext, bool attach, FeedbackKind kind,
                              const QString& osVersion, const QString& logTail, const QStringList& secrets = {});

/// The texts of the board that the catalogue does not hold yet.
struct Texts {
    static QString title() { return QStringLiteral("Tester-Feedback"); }
    static QString close() { return QStringLiteral("Schließen"); }
    static QString refresh() { return QStringLiteral("Aktualisieren"); }
    static QString intro()
    {
        return QStringLiteral("Vorschläge und Fehlermeldungen der Tester – die besten Ideen nach oben voten.");
    }
    static QString kindAll() { return QStringLiteral("Alle"); }
    static QString kindIdeas() { return QStringLiteral("Vorschläge"); }
    static QString kindBugs() { return QStringLiteral("Fehler"); }
    static QString statusAll() { return QStringLiteral("Alle Status"); }
    static QString onlyMine() { return QStringLiteral("Nur meine"); }
    static QString sortTip() { return QStringLiteral("Sortierung"); }
    static QString loadFailed() { return QStringLiteral("Feedback konnte nicht geladen werden."); }
    static QString empty() { return QStringLiteral("Noch keine Einträge – mach den Anfang."); }
    static QString testerText()
    {
        return QStringLiteral("Das Feedback-Programm steht Testern offen. Frag nach einem Tester-Zugang, wenn du "
                              "mitmachen möchtest.");
    }
    static QString newEntry() { return QStringLiteral("Neuer Eintrag"); }
    static QString doneVersionTitle() { return QStringLiteral("Erledigt in Version"); }
    static QString doneVersionHint() { return QStringLiteral("z. B. 0.9.1 – leer lassen, wenn noch unbekannt"); }
    static QString note() { return QStringLiteral("Interne Notiz"); }
    static QString noteHint() { return QStringLiteral("Für alle Tester sichtbar – z. B. Begründung oder geplante Version."); }
    static QString saved() { return QStringLiteral("Gespeichert."); }
    static QString cancel() { return QStringLiteral("Abbrechen"); }
    static QString save() { return QStringLiteral("Speichern"); }
    static QString deleteTitle() { return QStringLiteral("Eintrag löschen"); }
    static QString deleteMessage() { return QStringLiteral("Diesen Eintrag wirklich löschen?"); }
    static QString thanks() { return QStringLiteral("Danke! Dein Eintrag wurde eingereicht."); }
    static QString voteUp() { return QStringLiteral("Hochvoten"); }
    static QString voteBack() { return QStringLiteral("Stimme zurücknehmen"); }
    static QString actions() { return QStringLiteral("Aktionen"); }
    static QString undup() { return QStringLiteral("Duplikat-Markierung aufheben"); }
    static QString dup() { return QStringLiteral("Als Duplikat markieren …"); }
    static QString logExcerpt() { return QStringLiteral("Log-Auszug"); }
    static QString screenshotFailed() { return QStringLiteral("Screenshot konnte nicht geladen werden."); }
    static QString deleteComment() { return QStringLiteral("Kommentar löschen"); }
    static QString commentHint() { return QStringLiteral("Rückfrage oder Antwort …"); }
    static QString send() { return QStringLiteral("Senden"); }
    static QString pickTitle() { return QStringLiteral("Original wählen"); }
    static QString pickHint() { return QStringLiteral("Einträge durchsuchen"); }
    static QString you() { return QStringLiteral("Du"); }
    static QString manager() { return QStringLiteral("Verwaltung"); }
    static QString tester() { return QStringLiteral("Tester"); }
    static QString ownEntry() { return QStringLiteral("Dein Eintrag"); }
    static QString kindIdeaLong() { return QStringLiteral("Verbesserungsvorschlag"); }
    static QString kindBugLong() { return QStringLiteral("Fehlermeldung"); }
    static QString titleLabel() { return QStringLiteral("Titel"); }
    static QString descriptionLabel() { return QStringLiteral("Beschreibung"); }
    static QString descriptionHint()
    {
        return QStringLiteral("Was wünschst du dir bzw. was ist passiert? Bei Fehlern bitte die Schritte zum Nachstellen.");
    }
    static QString attach() { return QStringLiteral("Buch und Szene anhängen"); }
    static QString attachNote()
    {
        return QStringLiteral("Die Version des Betriebssystems und bei Fehlermeldungen ein Log-Auszug werden automatisch "
                              "angehängt.");
    }
    static QString noBookNote()
    {
        return QStringLiteral("Kein Buch geöffnet. Die Version des Betriebssystems und ein Log-Auszug werden "
                              "automatisch angehängt.");
    }
    static QString screenshot() { return QStringLiteral("Screenshot"); }
    static QString fromFile() { return QStringLiteral("Bild aus Datei"); }
    static QString fromClipboard() { return QStringLiteral("Aus Zwischenablage"); }
    static QString removeScreenshot() { return QStringLiteral("Screenshot entfernen"); }
    static QString noClipboardImage() { return QStringLiteral("Die Zwischenablage enthält kein Bild."); }
    static QString submit() { return QStringLiteral("Einreichen"); }
};

} // namespace feedback
