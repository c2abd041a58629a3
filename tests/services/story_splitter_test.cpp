/*
 * Pins down how a story becomes scene drafts: by word counts for whole stories, by exact text for
 * sentence ends, and by length for the illustration idea. The helpers build texts of a known size
 * and turn the drafts back into numbers, so a case states its expectation as a list of counts. The
 * tables run through StorySplitter's static functions, so cases share no state and their order is
 * free.
 */
#include "services/story_splitter.h"

#include <gtest/gtest.h>

namespace {

/// `count` distinct words without punctuation.
QString words(int count, const QString& stem = QStringLiteral("wort"))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << stem + QString::number(i);
    return list.join(QLatin1Char(' '));
}

// The full stop sticks to the last word, so sentence(10, "a") still counts as 10 words.
QString sentence(int count, const QString& stem) { return words(count, stem) + QLatin1Char('.'); }

QList<int> sceneWordCounts(const QList<SceneDraft>& drafts)
{
    QList<int> counts;
    for (const SceneDraft& d : drafts)
        counts << StorySplitter::wordCount(d.text);
    return counts;
}

} // namespace

TEST(StorySplitter, ParagraphsMergeByWordCounts)
{
    struct Case {
        const char* name;
        QString story;
        QList<int> counts;
    };
    const QString p10a = sentence(10, "a"), p10b = sentence(10, "b"), p10c = sentence(10, "c");
    // The cases circle a limit of 90 words. 29 + 62 would give 91, so they stay apart. Four
    // sentences of 19 make 76 and a fifth would make 95, so the cut falls before it. A cut needs a
    // sentence end, hence the 120 words in one piece.
    const Case cases[] = {
        {"blank", QStringLiteral(" \r\n \n\t "), {}},
        {"three short paragraphs join", p10a + "\n\n" + p10b + "\r\n \r\n" + p10c, {30}},
        {"40 + 10: the final rule joins", sentence(40, "a") + "\n\n" + p10b, {50}},
        {"29 + 62 stay apart", sentence(29, "a") + "\n\n" + sentence(62, "b"), {29, 62}},
        {"95 words in five sentences", sentence(19, "a") + " " + sentence(19, "b") + " " + sentence(19, "c") + " "
                                           + sentence(19, "d") + " " + sentence(19, "e"),
         {76, 19}},
        {"exactly 90 words stay one unit", sentence(45, "a") + " " + sentence(45, "b"), {90}},
        {"91 words are cut", sentence(45, "a") + " " + sentence(46, "b"), {45, 46}},
        {"one sentence above 90 words is never cut", sentence(120, "a"), {120}},
    };
    for (const Case& c : cases) {
        const QList<SceneDraft> drafts = StorySplitter::split(c.story);
        EXPECT_EQ(sceneWordCounts(drafts), c.counts) << c.name;
        for (const SceneDraft& d : drafts)
            EXPECT_TRUE(d.title.isEmpty()) << c.name;
    }
    // Counts cannot show the separator: merged paragraphs keep their blank line.
    const QList<SceneDraft> joined = StorySplitter::split(p10a + "\n\n" + p10b + "\n\n" + p10c);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].text, p10a + "\n\n" + p10b + "\n\n" + p10c);
    // A line break inside a paragraph becomes a blank.
    EXPECT_EQ(StorySplitter::split(QStringLiteral("Eins zwei\ndrei."))[0].text, QStringLiteral("Eins zwei drei."));
}

TEST(StorySplitter, SentenceEnds)
{
    struct Case {
        const char* text;
        QStringList sentences;
    };
    // A full stop after an abbreviation or a capital initial ("M.") ends nothing, but one after a
    // small single letter ("a.") does. A stop inside closing quotes does not end the sentence
    // either. Text without an end mark still yields a sentence, empty text yields none.
    const Case cases[] = {
        {"Der Fuchs lief. Die Eule flog!  Wohin? Weit…", {"Der Fuchs lief.", "Die Eule flog!", "Wohin?", "Weit…"}},
        {"Er kam z.B. spät. Dann ging er.", {"Er kam z.B. spät.", "Dann ging er."}},
        {"Dr. Igel kam. Prof. Eule Nr. 3 auch.", {"Dr. Igel kam.", "Prof. Eule Nr. 3 auch."}},
        {"Wir sahen ca. drei Rehe usw. und gingen.", {"Wir sahen ca. drei Rehe usw. und gingen."}},
        {"Sie traf Hans M. im Wald. Er winkte.", {"Sie traf Hans M. im Wald.", "Er winkte."}},
        {"Das war Teil a. Dann kam b.", {"Das war Teil a.", "Dann kam b."}},
        {"„Komm mit.“ Sagte sie. Dann ging sie.", {"„Komm mit.“ Sagte sie.", "Dann ging sie."}},
        {"Ohne Ende", {"Ohne Ende"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StorySplitter::splitSentences(QString::fromUtf8(c.text)), c.sentences) << c.text;
}

TEST(StorySplitter, IdeaIsTheFirstSentenceCutAt120)
{
    const QString first120 = QString(119, QLatin1Char('x')) + QLatin1Char('.');
    EXPECT_EQ(StorySplitter::split(first120 + " Und weiter.")[0].illustrationIdea, first120);
    // 120 letters and the full stop make 121, one too many: 117 letters stay and three dots bring
    // it back to 120.
    const QString first121 = QString(120, QLatin1Char('y')) + QLatin1Char('.');
    const QString idea = StorySplitter::split(first121 + " Und weiter.")[0].illustrationIdea;
    EXPECT_EQ(idea, QString(117, QLatin1Char('y')) + QStringLiteral("..."));
    EXPECT_EQ(idea.size(), 120);
    EXPECT_EQ(StorySplitter::split(QStringLiteral("Kein Satzende hier"))[0].illustrationIdea,
              QStringLiteral("Kein Satzende hier"));
}
