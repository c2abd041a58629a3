#pragma once

#include "models/feedback_records.h"
#include "widgets/widget_texts.h"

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

/// The texts of the board, read from the catalogue under the board's keys.
struct Texts {
    static QString title() { return uiTexts(nullptr).feedbackTitle(); }
    static QString close() { return uiTexts(nullptr).feedbackClose(); }
    static QString refresh() { return uiTexts(nullptr).feedbackRefresh(); }
    static QString intro()
    {
        return uiTexts(nullptr).feedbackIntro();
    }
    static QString kindAll() { return uiTexts(nullptr).feedbackKindAll(); }
    static QString kindIdeas() { return uiTexts(nullptr).feedbackKindIdeas(); }
    static QString kindBugs() { return uiTexts(nullptr).feedbackKindBugs(); }
    static QString statusAll() { return uiTexts(nullptr).feedbackStatusAll(); }
    static QString onlyMine() { return uiTexts(nullptr).feedbackOnlyMine(); }
    static QString sortTip() { return uiTexts(nullptr).feedbackSortTip(); }
    static QString loadFailed() { return uiTexts(nullptr).feedbackLoadFailed(); }
    static QString empty() { return uiTexts(nullptr).feedbackEmpty(); }
    static QString testerText()
    {
        return uiTexts(nullptr).feedbackTesterText();
    }
    static QString newEntry() { return uiTexts(nullptr).feedbackNewEntry(); }
    static QString doneVersionTitle() { return uiTexts(nullptr).feedbackDoneVersionTitle(); }
    static QString doneVersionHint() { return uiTexts(nullptr).feedbackDoneVersionHint(); }
    static QString note() { return uiTexts(nullptr).feedbackNote(); }
    static QString noteHint() { return uiTexts(nullptr).feedbackNoteHint(); }
    static QString saved() { return uiTexts(nullptr).feedbackSaved(); }
    static QString cancel() { return uiTexts(nullptr).feedbackCancel(); }
    static QString save() { return uiTexts(nullptr).feedbackSave(); }
    static QString deleteTitle() { return uiTexts(nullptr).feedbackDeleteTitle(); }
    static QString deleteMessage() { return uiTexts(nullptr).feedbackDeleteMessage(); }
    static QString thanks() { return uiTexts(nullptr).feedbackThanks(); }
    static QString voteUp() { return uiTexts(nullptr).feedbackVoteUp(); }
    static QString voteBack() { return uiTexts(nullptr).feedbackVoteBack(); }
    static QString actions() { return uiTexts(nullptr).feedbackActions(); }
    static QString undup() { return uiTexts(nullptr).feedbackUndup(); }
    static QString dup() { return uiTexts(nullptr).feedbackDup(); }
    static QString logExcerpt() { return uiTexts(nullptr).feedbackLogExcerpt(); }
    static QString screenshotFailed() { return uiTexts(nullptr).feedbackScreenshotFailed(); }
    static QString deleteComment() { return uiTexts(nullptr).feedbackDeleteComment(); }
    static QString commentHint() { return uiTexts(nullptr).feedbackCommentHint(); }
    static QString send() { return uiTexts(nullptr).feedbackSend(); }
    static QString pickTitle() { return uiTexts(nullptr).feedbackPickTitle(); }
    static QString pickHint() { return uiTexts(nullptr).feedbackPickHint(); }
    static QString you() { return uiTexts(nullptr).feedbackYou(); }
    static QString manager() { return uiTexts(nullptr).feedbackManager(); }
    static QString tester() { return uiTexts(nullptr).feedbackTester(); }
    static QString ownEntry() { return uiTexts(nullptr).feedbackOwnEntry(); }
    static QString kindIdeaLong() { return uiTexts(nullptr).feedbackKindIdeaLong(); }
    static QString kindBugLong() { return uiTexts(nullptr).feedbackKindBugLong(); }
    static QString titleLabel() { return uiTexts(nullptr).feedbackTitleLabel(); }
    static QString descriptionLabel() { return uiTexts(nullptr).feedbackDescriptionLabel(); }
    static QString descriptionHint()
    {
        return uiTexts(nullptr).feedbackDescriptionHint();
    }
    static QString attach() { return uiTexts(nullptr).feedbackAttach(); }
    static QString attachNote()
    {
        return uiTexts(nullptr).feedbackAttachNote();
    }
    static QString noBookNote()
    {
        return uiTexts(nullptr).feedbackNoBookNote();
    }
    static QString screenshot() { return uiTexts(nullptr).feedbackScreenshot(); }
    static QString fromFile() { return uiTexts(nullptr).feedbackFromFile(); }
    static QString fromClipboard() { return uiTexts(nullptr).feedbackFromClipboard(); }
    static QString removeScreenshot() { return uiTexts(nullptr).feedbackRemoveScreenshot(); }
    static QString noClipboardImage() { return uiTexts(nullptr).feedbackNoClipboardImage(); }
    static QString submit() { return uiTexts(nullptr).feedbackSubmit(); }
};

} // namespace feedback
