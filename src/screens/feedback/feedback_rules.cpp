/*
 * Holds the rules behind the feedback screens as free functions that keep no state between calls
 * apart from constant patterns. Entries are filtered and sorted for the board, then turned into
 * labels, context lines and the menu values a user may choose. For a new entry the functions
 * supply the description template, bring the screenshot into PNG form and assemble the context to
 * submit, with the log masked before it is shortened.
 */
#include "screens/feedback/feedback_rules.h"

#include "widgets/widget_texts.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>

namespace feedback {

QString sortLabel(FeedbackSort sort)
{
    switch (sort) {
    case FeedbackSort::votes:
        return uiTexts(nullptr).feedbackSortVotes();
    case FeedbackSort::newest:
        return uiTexts(nullptr).feedbackSortNewest();
    case FeedbackSort::activity:
        return uiTexts(nullptr).feedbackSortActivity();
    }
    return {};
}

namespace {

// A missing time counts as 0, the epoch, so in the descending sorts undated entries come after
// those with a present-day date.
qint64 timeKey(const std::optional<DateTime>& at)
{
    return at ? at->microsecondsSinceEpoch() : 0;
}

} // namespace

// An entry has to pass every filter that is set; an unset kind or status lets all through. The
// sort is stable, so entries that compare equal keep their order from the input.
QList<FeedbackEntry> visibleEntries(const QList<FeedbackEntry>& entries, const FeedbackFilter& filter)
{
    QList<FeedbackEntry> out;
    for (const FeedbackEntry& e : entries) {
        if (filter.kind && *filter.kind != e.kind)
            continue;
        if (filter.status && *filter.status != e.status)
            continue;
        if (filter.onlyMine && !e.mine)
            continue;
        out.append(e);
    }
    const FeedbackSort sort = filter.sort;
    std::stable_sort(out.begin(), out.end(), [sort](const FeedbackEntry& a, const FeedbackEntry& b) {
        // Duplicates go last whatever the sort. By votes, a duplicate with 9 votes still follows
        // an original with 2, and two originals with 5 votes each are ordered newest first.
        if (a.isDuplicate() != b.isDuplicate())
            return !a.isDuplicate();
        switch (sort) {
        case FeedbackSort::votes:
            if (a.votes != b.votes)
                return a.votes > b.votes;
            return timeKey(a.createdAt) > timeKey(b.createdAt);
        case FeedbackSort::newest:
            return timeKey(a.createdAt) > timeKey(b.createdAt);
        case FeedbackSort::activity:
            return timeKey(a.lastActivity) > timeKey(b.lastActivity);
        }
        return false;
    });
    return out;
}

// Leaves out the entry itself and all duplicates, so an entry can't be offered as its own
// original, nor can one that points to another.
QList<FeedbackEntry> originalCandidates(const QList<FeedbackEntry>& entries, const QString& entryId)
{
    QList<FeedbackEntry> out;
    for (const FeedbackEntry& e : entries)
        if (e.id != entryId && !e.isDuplicate())
            out.append(e);
    return out;
}

// Matches the trimmed search anywhere in the title, ignoring case: " Log " finds "Catalog view". A
// blank search returns all candidates in their given order.
QList<FeedbackEntry> filterCandidates(const QList<FeedbackEntry>& candidates, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return candidates;
    QList<FeedbackEntry> out;
    for (const FeedbackEntry& e : candidates)
        if (e.title.toLower().contains(needle))
            out.append(e);
    return out;
}

// The caller supplies the colours for open and rejected, while planned and done have fixed ones. A
// value outside the enum gives an empty style.
FeedbackStatusStyle feedbackStatusStyle(FeedbackStatus status, QColor muted, QColor error)
{
    switch (status) {
    case FeedbackStatus::open:
        return {uiTexts(nullptr).feedbackStatusOpen(), muted};
    case FeedbackStatus::planned:
        return {uiTexts(nullptr).feedbackStatusPlanned(), QColor(0x1E, 0x88, 0xE5)};
    case FeedbackStatus::done:
        return {uiTexts(nullptr).feedbackStatusDone(), QColor(0x2E, 0x7D, 0x32)};
    case FeedbackStatus::rejected:
        return {uiTexts(nullptr).feedbackStatusRejected(), error};
    }
    return {};
}

// The version is shown only for done entries that have one; everything else falls back to the
// plain status label.
QString statusPillText(const FeedbackEntry& entry)
{
    if (entry.status == FeedbackStatus::done && !entry.doneVersion.isEmpty())
        return uiTexts(nullptr).feedbackDoneInPrefix() + entry.doneVersion;
    return feedbackStatusStyle(entry.status).label;
}

// Converts to local time first, as the calendar day can differ from the stored one around
// midnight. Day and month aren't padded, the year has at least four digits: "5.3.2024".
QString shortDate(const DateTime& at)
{
    const DateTime local = at.toLocal();
    return QStringLiteral("%1.%2.%3").arg(local.day()).arg(local.month()).arg(local.year(), 4, 10, QLatin1Char('0'));
}

// Zero gives a label without a number, and one needs its own singular form.
QString commentsLabel(qint64 count)
{
    if (count == 0)
        return uiTexts(nullptr).feedbackCommentsLabel();
    if (count == 1)
        return QStringLiteral("1 Kommentar");
    return QStringLiteral("%1 Kommentare").arg(count);
}

QString votesLabel(qint64 count)
{
    if (count == 1)
        return QStringLiteral("1 Stimme");
    return QStringLiteral("%1 Stimmen").arg(count);
}

// Absent or empty values add no part, so the result can be an empty list. A scene needs only its
// number; a missing title is filled with an empty string.
QStringList contextParts(const FeedbackContext& c)
{
    QStringList parts;
    if (c.bookTitle && !c.bookTitle->isEmpty())
        parts << uiTexts(nullptr).feedbackContextBookLabel() + *c.bookTitle;
    if (c.sceneNumber)
        parts << uiTexts(nullptr).feedbackContextSceneLabel().arg(*c.sceneNumber).arg(c.sceneTitle.value_or(QString()));
    if (c.osVersion && !c.osVersion->isEmpty())
        parts << uiTexts(nullptr).feedbackContextSystem() + *c.osVersion;
    return parts;
}

QStringList metaParts(const FeedbackEntry& e)
{
    QStringList parts;
    if (e.createdAt)
        parts << shortDate(*e.createdAt);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the version text
    // isn't replaced by the platform.
    if (!e.appVersion.isEmpty())
        parts << uiTexts(nullptr).feedbackContextVersion().arg(e.appVersion, e.platform);
    if (e.authorEmail && !e.authorEmail->isEmpty())
        parts << uiTexts(nullptr).feedbackByAuthor() + *e.authorEmail;
    if (e.mine)
        parts << Texts::ownEntry();
    return parts;
}

// The user's own comment comes first, then a known address, and only without either the role.
QString commentAuthor(const FeedbackComment& c)
{
    if (c.mine)
        return Texts::you();
    if (c.authorEmail && !c.authorEmail->isEmpty())
        return *c.authorEmail;
    return c.authorIsManager ? Texts::manager() : Texts::tester();
}

// Managers may do everything, others may only delete their own entries. For a duplicate seen by a
// manager both duplicate flags are set, and menuValuesFor() decides between them.
FeedbackCardActions cardActions(const FeedbackEntry& entry, bool manager)
{
    FeedbackCardActions a;
    a.del = manager || entry.mine;
    a.setStatus = manager;
    a.editNote = manager;
    a.markDuplicate = manager;
    a.clearDuplicate = manager && entry.isDuplicate();
    return a;
}

// For a manager and a duplicate this gives one "status:" value per status, then "note", "undup",
// "-" and "delete". The author of an entry who isn't a manager gets just "delete", and other users
// an empty list.
QStringList menuValuesFor(const FeedbackCardActions& a)
{
    QStringList values;
    // The note and duplicate values depend on this flag too: without the right to set a status
    // they are left out even if their own flags are set.
    if (a.setStatus) {
        for (FeedbackStatus s : enumValues<FeedbackStatus>())
            values << QStringLiteral("status:") + enumName(s);
        if (a.editNote)
            values << QStringLiteral("note");
        // Clearing wins over marking, so a duplicate is never offered both.
        if (a.clearDuplicate)
            values << QStringLiteral("undup");
        else if (a.markDuplicate)
            values << QStringLiteral("dup");
        if (a.del)
            values << QStringLiteral("-");
    }
    if (a.del)
        values << QStringLiteral("delete");
    return values;
}

QStringList cardMenuValues(const FeedbackEntry& entry, bool manager)
{
    return menuValuesFor(cardActions(entry, manager));
}

// The log is for managers only, and one made up of whitespace counts as absent.
bool showsLogExcerpt(const FeedbackEntry& entry, bool manager)
{
    return manager && entry.context.logTail && !entry.context.logTail->trimmed().isEmpty();
}

QString descriptionTemplate(FeedbackKind kind)
{
    if (kind == FeedbackKind::bug)
        return uiTexts(nullptr).feedbackBugTemplate();
    return uiTexts(nullptr).feedbackIdeaTemplate();
}

// The comparison with the templates is exact, so a template with a single added space already
// counts as edited and survives a change of kind.
bool isUntouchedDescription(const QString& text)
{
    return text.trimmed().isEmpty() || text == descriptionTemplate(FeedbackKind::bug) ||
           text == descriptionTemplate(FeedbackKind::idea);
}

QString descriptionForKind(const QString& text, FeedbackKind kind)
{
    return isUntouchedDescription(text) ? descriptionTemplate(kind) : text;
}

// Decodes with a bounded side length and keeps the aspect ratio. The result is a null image when
// reading fails, which includes images above the allocation limit.
QImage decodeImageLimited(const QByteArray& bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAllocationLimit(kImageAllocationLimitMb);
    // The size usually comes from the header, before any pixels are decoded, so a large image can
    // be reduced while reading. With a limit of L, an image of 2L x L is read as L x L/2.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxImageSide)
        reader.setScaledSize(size.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches formats that don't report their size in advance and were therefore read at full
    // size.
    if (!image.isNull() && std::max(image.width(), image.height()) > kMaxImageSide)
        image = image.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Runs on a worker thread, so it may use QImage but not QPixmap or widgets. None means the bytes
// couldn't be decoded or encoded.
std::optional<QByteArray> toPng(const QByteArray& bytes)
{
    // Data that starts with the PNG signature is passed on unchanged, at its full resolution; only
    // other formats go through the limited decoding.
    if (bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
        bytes[3] == 'G')
        return bytes;
    const QImage image = decodeImageLimited(bytes);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    return png;
}

// Masks the given secrets first and then three general token patterns. The patterns are static, so
// each is compiled once.
QString redactLog(const QString& log, const QStringList& secrets)
{
    static const QString mask = QStringLiteral("[entfernt]");
    QString out = log;
    for (const QString& secret : secrets) {
        const QString s = secret.trimmed();
        // Very short values are skipped, because replacing them would also mask ordinary text
        // throughout the log.
        if (s.size() >= 4)
            out.replace(s, mask);
    }
    // Group 1 keeps the word and its spacing, so "Bearer abc123" becomes "Bearer [entfernt]". The
    // value ends at whitespace, a quote, a comma or a semicolon.
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    out.replace(bearer, QStringLiteral("\\1") + mask);
    // The third part may be empty, so a token that ends in a dot is masked as well.
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    out.replace(jwt, mask);
    // The word boundary keeps words such as "risk-assessment" from matching in the middle.
    static const QRegularExpression sk(QStringLiteral("\\bsk-[A-Za-z0-9_-]{8,}"));
    out.replace(sk, mask);
    return out;
}

// Text that ends in a line break has an empty last line, and it counts: the last 2 lines of
// "a\nb\n" are "b" and the empty one.
QString lastLines(const QString& text, int count)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

// Decided at compile time; every system other than Windows and macOS is reported as "linux".
QString runningPlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// Starts from the book context only when attaching is wanted and a book context exists, otherwise
// from an empty one. The system version and log are set in either case and replace whatever the
// book context held.
FeedbackContext submitContext(const std::optional<FeedbackContext>& bookContext, bool attach, FeedbackKind kind,
                              const QString& osVersion, const QString& logTail, const QStringList& secrets)
{
    FeedbackContext c = attach && bookContext ? *bookContext : FeedbackContext{};
    c.osVersion = osVersion.isEmpty() ? std::nullopt : std::optional<QString>(osVersion);
    c.logTail = std::nullopt;
    if (kind == FeedbackKind::bug) {
        // Masking comes before cutting, so a match that spans several lines is still found whole
        // even if the cut falls inside it.
        const QString tail = lastLines(redactLog(logTail, secrets));
        if (!tail.isEmpty())
            c.logTail = tail;
    }
    return c;
}

} // namespace feedback
