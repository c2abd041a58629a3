/*
 * Drives the new-book wizard through the real story services and the real OpenAI client, whose
 * base URL points at a loopback server that gives one canned body to each request. The fixture
 * owns the server, client, services and wizard; a test calls `open()`, fills the wizard's fields,
 * starts an action and then pumps the event loop with `settle()` until it has ended. With the AI
 * switch off, a split is done locally; with it on, the default answer is prose instead of JSON, so
 * the tests see the local fallback and the error messages. `settle()` also collects the snack bar
 * messages, so they can be checked after the wait.
 */
#include "screens/wizard/new_book_wizard.h"

#include "services/openai/openai_client.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"
#include "services/story_splitter.h"
#include "services/wizard/wizard_ai.h"
#include "support/event_wait.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"
#include "utils/json.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// A picture-book story of eight short paragraphs, three sentences each.
QString eightParagraphStory()
{
    QStringList paragraphs;
    // The number has no full stop after it, so it adds no sentence end: 8 paragraphs of 3
    // sentences make 24 sentences, the figure the range cases build on.
    for (int i = 1; i <= 8; ++i)
        paragraphs << u"Am Morgen %1 lief der kleine Igel los. Er schnüffelte an den Blumen. Dann lachte er laut."_s.arg(i);
    return paragraphs.join(u"\n\n"_s);
}

// Wraps `content` the way a chat completion carries it, at choices[0].message.content, so the
// client accepts the envelope and only the text inside can be unusable.
QByteArray chatAnswer(const std::string& content)
{
    return QByteArray::fromStdString(
        json::dumpUtf8(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}}));
}

/// The wizard over the real story services and a real client that talks to
/// a loopback stand-in, which answers every request with `answer`.
/// The settings' AI switch as the test sets it; the hints show.
class AiSwitch final : public NewBookWizardSwitches {
public:
    // Holds a reference, not a copy, so a test can flip its flag after the wizard is built. The
    // flag must outlive the wizard.
    explicit AiSwitch(const bool& on) : m_on(on) {}
    bool aiAvailable() const override { return m_on; }
    bool pumTips() const override { return true; }

private:
    const bool& m_on;
};

class WizardStoryTest : public ::testing::Test {
protected:
    WizardStoryTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers),
          tools(client),
          analysis(client)
    {
        prefs.load(QString());
        client.setApiKeyProvider(
            [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
        // The handler reads `answer` when a request arrives, so a test may replace the body at any
        // time before the call it is meant for.
        server.setHandler([this](const RecordedHttpRequest&, QTcpSocket* socket) {
            LoopbackHttpServer::answer(socket, 200, answer);
        });
    }
    // Members declared after `wizard`, such as `answer` and `aiOn`, would be destroyed before it;
    // resetting here lets the wizard go while all it refers to still exists.
    ~WizardStoryTest() override { wizard.reset(); }

    // Builds a wizard for a new book, as no id is passed. Only preferences, AI and switches are
    // supplied, so these tests stop short of storing a book. The reference is valid until the next
    // `open()` or reset.
    NewBookWizardScreen& open()
    {
        NewBookWizardDeps deps;
        deps.prefs = &prefs;
        deps.ai = std::make_shared<ServiceWizardAi>(&tools, &analysis);
        deps.switches = std::make_shared<AiSwitch>(aiOn);
        wizard = std::make_unique<NewBookWizardScreen>(std::move(deps), std::nullopt);
        wizard->resize(820, 860);
        return *wizard;
    }

    /// Runs the event loop until `done` holds, noting every message shown meanwhile.
    template <class F> bool settle(F done)
    {
        // The message is noted before `done` is asked, so a condition on `snacks()` can hold in
        // the same pass in which the message appears.
        return pumpUntil([&] {
            noteSnack();
            return done();
        });
    }

    // Compares views, not texts: one view seen in many passes is noted once, while a second view
    // with the same text is noted again.
    void noteSnack()
    {
        SnackHost* host = SnackHost::of(wizard.get());
        SnackBarView* now = host ? host->current() : nullptr;
        if (now && now != lastSnack)
            shown << now->message();
        lastSnack = now;
    }

    QStringList snacks() const { return shown; }

    /// The texts of the labels in the wizard that speak of the split.
    QStringList splitLines() const
    {
        // The step's earlier content is gone once its deletion has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both the plain local message and the fallback message contain the searched words.
        // Returning all matches lets a test catch a line left over from an earlier split.
        QStringList lines;
        for (const QLabel* label : wizard->findChildren<QLabel*>())
            if (label->text().contains(u"Szenen aufgeteilt"_s))
                lines << label->text();
        return lines;
    }


    // Members are built in this order, and the client needs the server's address and the timers,
    // the services need the client. Moving `client` up would hand it unbuilt objects.
    LoopbackHttpServer server;
    ManualTimerSource timers;
    OpenAiClient client;
    StoryToolsService tools;
    StoryAnalysisService analysis;
    LayoutPrefs prefs;
    std::unique_ptr<NewBookWizardScreen> wizard;
    QByteArray answer = chatAnswer("Gern! Hier sind ein paar Ideen für dein Buch.");
    bool aiOn = true;
    QStringList shown;
    // Becomes null when the view is deleted, so a later view that reuses the same address still
    // counts as new.
    QPointer<SnackBarView> lastSnack;
};

QList<int> wordsPerSegment(const NewBookWizardScreen& w)
{
    QList<int> counts;
    for (int i = 0; i < w.segmentCount(); ++i)
        counts << StorySplitter::wordCount(w.segmentEdit(i)->toPlainText());
    return counts;
}

} // namespace

// The minimum and maximum scene fields steer the local split. The cases cover a range that
// paragraphs alone can meet, one that needs sentence cuts, an open lower end and an open upper
// end.
TEST_F(WizardStoryTest, TheLocalSplitLandsInsideTheRangeAskedFor)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(eightParagraphStory());
    // `min` and `max` are typed as they stand, an empty string leaving that end open; `low` and
    // `high` bound the accepted count. A minimum of 30 cannot be met by 24 sentences, so exactly
    // 24 are expected.
    struct Case {
        QString min, max;
        int low, high;
    };
    // Paragraphs first, then sentences: 8 paragraphs hold 24 sentences.
    const Case cases[] = {{u"6"_s, u"10"_s, 6, 10}, {u"12"_s, u"12"_s, 12, 12}, {QString(), u"3"_s, 1, 3},
                          {u"30"_s, QString(), 24, 24}};
    // One wizard serves all the cases, so each split must start afresh: after at most 3 segments
    // for the third case, the fourth still has to reach 24.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.min + u"/"_s + c.max).toStdString());
        w.minScenesEdit()->setText(c.min);
        w.maxScenesEdit()->setText(c.max);
        w.splitStory();
        ASSERT_TRUE(settle([&] { return !w.isSplitting(); }));
        EXPECT_GE(w.segmentCount(), c.low);
        EXPECT_LE(w.segmentCount(), c.high);
        // Nothing of the story is lost on the way.
        int words = 0;
        for (int n : wordsPerSegment(w))
            words += n;
        EXPECT_EQ(words, StorySplitter::wordCount(eightParagraphStory()));
    }
    // "Neu analysieren" with the range changed gives the new range.
    w.minScenesEdit()->setText(u"6"_s);
    w.maxScenesEdit()->setText(u"10"_s);
    w.splitStory();
    ASSERT_TRUE(settle([&] { return !w.isSplitting(); }));
    EXPECT_GE(w.segmentCount(), 6);
    // Comparing with a one-element list also checks that the lines of the four earlier splits are
    // gone.
    EXPECT_EQ(splitLines(), QStringList{u"Die Geschichte wurde lokal in %1 Szenen aufgeteilt (KI nicht verfügbar)."_s
                                            .arg(w.segmentCount())});
}

TEST_F(WizardStoryTest, MergingASplitBackJoinsAtTheOriginalBoundary)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    // The three blanks between the sentences matter: a merge that joined with one fixed separator
    // could not restore them.
    const QString story = u"Der Igel schnüffelte an den Blumen.   Dann lachte er."_s;
    w.storyEdit()->setPlainText(story);
    w.splitStory();
    ASSERT_TRUE(settle([&] { return !w.isSplitting(); }));
    ASSERT_EQ(w.segmentCount(), 1);
    // Inside a word, and in the run of blanks between two sentences.
    for (const QString& before : {u"schnüffelte a"_s, u"Blumen. "_s}) {
        SCOPED_TRACE(before.toStdString());
        QPlainTextEdit* edit = w.segmentEdit(0);
        QTextCursor cursor = edit->textCursor();
        // Puts the cursor right behind `before`. The first pass cuts at 22, between the two
        // letters of "an"; the second at 36, after one of the three blanks, so blanks lie on both
        // sides of the cut.
        cursor.setPosition(int(story.indexOf(before) + before.size()));
        edit->setTextCursor(cursor);
        w.splitSegmentAtCursor(0);
        ASSERT_EQ(w.segmentCount(), 2);
        w.mergeSegmentUp(1);
        ASSERT_EQ(w.segmentCount(), 1);
        // An exact match: a blank put into the cut word, or a blank lost from the run, would fail
        // here.
        EXPECT_EQ(w.segmentEdit(0)->toPlainText(), story);
    }
}

TEST_F(WizardStoryTest, AnUnusableAiSplitSaysSoOnceAndStillKeepsTheRange)
{
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(eightParagraphStory());
    w.minScenesEdit()->setText(u"6"_s);
    w.maxScenesEdit()->setText(u"10"_s);
    w.splitStory();
    ASSERT_TRUE(settle([&] { return !w.isSplitting(); }));
    // Shows that the AI was really asked before the local split took over; the bound leaves room
    // for repeated requests.
    EXPECT_GE(server.requests().size(), 1);
    EXPECT_GE(w.segmentCount(), 6);
    EXPECT_LE(w.segmentCount(), 10);
    EXPECT_FALSE(w.splitUsedAi());
    EXPECT_EQ(splitLines(),
              QStringList{u"Die Antwort der KI war nicht zu gebrauchen – die Geschichte wurde deshalb lokal in %1 "
                          u"Szenen aufgeteilt."_s.arg(w.segmentCount())});
    // The step's own label already explains the fallback, so a snack bar message would say it
    // twice.
    EXPECT_TRUE(snacks().isEmpty()) << snacks().join(u" | "_s).toStdString();
}

TEST_F(WizardStoryTest, ATitleAnswerThatIsNoJsonShowsTheGermanFormatMessage)
{
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(eightParagraphStory());
    w.suggestTitle();
    // Nothing else marks the end of the request here, so the wait is for the first message itself.
    ASSERT_TRUE(settle([&] { return !snacks().isEmpty(); }));
    EXPECT_EQ(snacks(), QStringList{u"Die Antwort der KI hatte ein unerwartetes Format."_s});
}

TEST_F(WizardStoryTest, ClosingWithATypedStoryAsksFirst)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    bool closed = false;
    // The test only records the signal and keeps the wizard alive, so closing can be tried again
    // on the same object.
    QObject::connect(&w, &NewBookWizardScreen::closeRequested, [&] { closed = true; });

    // Nothing typed: the close button closes at once.
    w.closeWizard();
    EXPECT_TRUE(closed);

    w.storyEdit()->setPlainText(u"Es war einmal ein kleiner Igel."_s);
    auto* closeButton = w.findChild<QToolButton*>(u"wizardClose"_s);
    ASSERT_NE(closeButton, nullptr);
    // Keeping comes first: it must leave the wizard open with its story and able to ask again,
    // which the second pass, discarding, relies on.
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard);
        closed = false;
        QString title, keep, drop;
        // The question opens over the wizard and the click returns at once.
        closeButton->click();
        EXPECT_FALSE(closed);
        auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == u"Geschichte verwerfen?"_s)
                title = label->text();
        // The texts are copied before the click below, because the dialog may be deleted by the
        // time they are compared.
        keep = dialog->cancelButton()->text();
        drop = dialog->confirmButton()->text();
        (discard ? dialog->confirmButton() : dialog->cancelButton())->click();
        QApplication::processEvents();
        // Runs pending deletions now, so the next pass cannot pick up the answered dialog as the
        // active modal widget.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(title, u"Geschichte verwerfen?"_s);
        EXPECT_EQ(keep, u"Behalten"_s);
        EXPECT_EQ(drop, u"Verwerfen"_s);
        EXPECT_EQ(closed, discard);
        EXPECT_EQ(w.storyEdit()->toPlainText(), u"Es war einmal ein kleiner Igel."_s);
    }
}

TEST_F(WizardStoryTest, AiButtonsOffForWantOfAKeyNameTheReason)
{
    aiOn = false;
    NewBookWizardScreen& w = open();
    w.storyEdit()->setPlainText(eightParagraphStory());
    int off = 0;
    for (const QToolButton* sparkle : w.findChildren<QToolButton*>()) {
        if (sparkle->text() != u"✦"_s)
            continue;
        ++off;
        EXPECT_FALSE(sparkle->isEnabled());
        EXPECT_EQ(sparkle->toolTip(),
                  u"Nur mit einem OpenAI-API-Key – trage ihn in den Einstellungen unter „OpenAI“ ein."_s);
    }
    // Without this count the loop would pass even if no button carried the sparkle.
    EXPECT_GE(off, 2) << "the title and summary suggestions";
}
