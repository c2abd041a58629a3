/*
 * Turns the assistant's working texts and a book's settings into what the screen shows and offers:
 * counts, matches, labels and the next AI step. The functions keep no state between calls and
 * touch no widget; the screen passes in its current texts and applies the results itself.
 * statusStep() is the centre: it picks prompt, target field, tab and following stage for a text
 * stage, using ideaText() and reviseInstruction() for the prompts. Where a text is blank after
 * trimming it counts as absent.
 */
#include "screens/story_assistant/story_assistant_rules.h"

#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "records/tables.h"
#include "services/openai/story_tools_writing.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

namespace storyassist {

bool isDirty(const QString& story, const std::optional<QString>& savedStory, const QString& plot,
             const std::optional<QString>& savedPlot)
{
    // Saving writes trimmed texts while the fields keep their outer blanks, so an untrimmed
    // comparison would report "Es war " as unsaved right after it was saved as "Es war".
    return story.trimmed() != savedStory.value_or(QString()).trimmed()
        || plot.trimmed() != savedPlot.value_or(QString()).trimmed();
}

int wordCount(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    // Static, so the pattern is built once and not at each count. "Es  war\neinmal" gives 3.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return int(trimmed.split(blanks, Qt::SkipEmptyParts).size());
}

WordProgress wordProgress(const AppLocalizations& texts, int count, std::optional<qint64> minWords,
                          std::optional<qint64> maxWords)
{
    WordProgress out;
    if (!minWords && !maxWords)
        out.label = texts.sceneEditorWordCountOther(count);
    else
        out.label = texts.storyAssistWordsTarget(count, minWords.value_or(0), maxWords.value_or(0));
    // A missing limit can't be broken, and both limits are inclusive: with 300 to 600 words, 300
    // and 600 are in range, 601 is not.
    out.inRange = !((minWords && count < *minWords) || (maxWords && count > *maxWords));
    // The bar fills towards the upper limit if there is one, otherwise towards the lower. With 300
    // to 600 words, 450 give 0.75 and 700 stay at 1.0. A target of 0 leaves the fraction unset,
    // which avoids a division by zero.
    const std::optional<qint64> target = maxWords ? maxWords : minWords;
    if (target && *target != 0)
        out.fraction = std::clamp(double(count) / double(*target), 0.0, 1.0);
    return out;
}

QList<int> findMatches(const QString& text, const QString& query)
{
    QList<int> out;
    if (query.isEmpty())
        return out;
    // Searching the original text keeps the positions right: lower-casing
    // first can change the length ("İ" becomes two characters).
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out << int(at);
        // Continues behind the match, so hits never overlap: "aa" in "aaaa" gives 0 and 2. The
        // empty query was turned away above because it would not move `from` forward and the loop
        // would not end.
        from = at + query.size();
    }
    return out;
}

QString ideaText(const QString& plot, const QString& notes, const QString& keywords)
{
    QStringList lines;
    if (!plot.trimmed().isEmpty())
        lines << QStringLiteral("Plot: ") + plot.trimmed();
    if (!notes.trimmed().isEmpty())
        lines << QStringLiteral("Notizen: ") + notes.trimmed();
    if (!keywords.trimmed().isEmpty())
        lines << QStringLiteral("Stichpunkte: ") + keywords.trimmed();
    return lines.join(QLatin1Char('\n'));
}

QString reviseInstruction()
{
    return QStringLiteral("Überarbeite den Text sprachlich: klarer Rhythmus, schöne Vorlesbarkeit und "
                          "kindgerechte Wortwahl. Inhalt und Handlung bleiben unverändert.");
}

namespace {

// Narrows a word limit for the prompt call and keeps "no limit" apart from a limit of 0.
std::optional<int> bound(const std::optional<qint64>& v)
{
    if (!v)
        return std::nullopt;
    return int(*v);
}

} // namespace

std::optional<StatusStep> statusStep(const AppLocalizations& t, TextStatus stage, const StepInputs& in,
                                     const Project& book)
{
    const BookLanguage language = enumFromName<BookLanguage>(book.language);
    const QString& setting = book.setting;
    StatusStep step;
    switch (stage) {
    case TextStatus::idee: {
        const QString idea = ideaText(in.plot, in.notes, in.keywords);
        if (idea.isEmpty())
            return std::nullopt;
        step = {t.storyAssistantStepKeywords(), QStringLiteral("checklist"),
                storytools::ideaToKeywordsPrompt(idea, language, setting), StepTarget::keywords, 2,
                TextStatus::stichpunkte};
        return step;
    }
    case TextStatus::stichpunkte: {
        // Key words win over notes; the notes serve only when the key words are blank, and the two
        // are not mixed.
        QString source;
        if (!in.keywords.trimmed().isEmpty())
            source = in.keywords;
        else if (!in.notes.trimmed().isEmpty())
            source = in.notes;
        else
            return std::nullopt;
        step = {t.storyAssistantStepPlot(), QStringLiteral("account_tree"),
                storytools::keywordsToPlotPrompt(language, source, setting), StepTarget::plot, 0, TextStatus::plot};
        return step;
    }
    case TextStatus::plot:
        if (in.plot.trimmed().isEmpty())
            return std::nullopt;
        step = {t.storyAssistantStepSkeleton(), QStringLiteral("architecture"),
                storytools::plotToSkeletonPrompt(language, in.plot, setting), StepTarget::story, 1,
                TextStatus::grundgeruest};
        return step;
    case TextStatus::grundgeruest:
        if (in.story.trimmed().isEmpty())
            return std::nullopt;
        // The upper limit is passed before the lower one. Both have the same type, so the compiler
        // would not notice a swap.
        step = {t.storyAssistantStepDevelop(), QStringLiteral("notes"),
                storytools::developPrompt(in.story, language, bound(book.maxWords), bound(book.minWords), setting),
                StepTarget::story, 1, TextStatus::rohfassung};
        return step;
    case TextStatus::rohfassung:
        if (in.story.trimmed().isEmpty())
            return std::nullopt;
        step = {t.storyAssistantStepRevise(), QStringLiteral("auto_fix_high"),
                storytools::revisePrompt(reviseInstruction(), language, in.story), StepTarget::story, 1,
                TextStatus::ueberarbeitung};
        return step;
    case TextStatus::recherche:
    case TextStatus::ueberarbeitung:
    case TextStatus::fertig:
        break;
    }
    return std::nullopt;
}

QString continuationPrefix(const QString& story)
{
    // Only the end is trimmed; leading blanks stay. "Ende. \n" becomes "Ende." plus two line
    // breaks, and a blank story becomes just the two line breaks.
    qsizetype end = story.size();
    while (end > 0 && story.at(end - 1).isSpace())
        --end;
    return story.left(end) + QStringLiteral("\n\n");
}

QString versionTimeLabel(const QDateTime& createdAt)
{
    return createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString versionPreview(const QString& content)
{
    QString line = content;
    // The pair goes first, so that a Windows line break becomes one blank; replaced singly, "\r\n"
    // would leave two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line.trimmed();
}

} // namespace storyassist
