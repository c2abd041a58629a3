// From the idea to the draft against a loopback AI server that streams its
// answers, then a restored version, closing and reopening.
#include "providers/book_editor/book_details_controller.h"
#include "screens/story_assistant/story_assistant_screen.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "models/plot_structure.h"
#include "screens/story_assistant/story_assistant_ai.h"
#include "screens/story_assistant/story_assistant_parts.h"
#include "screens/story_assistant/story_plot_tab.h"
#include "screens/story_assistant/story_structure_outline.h"
#include "screens/story_assistant/story_structure_picker.h"
#include "screens/story_assistant/story_versions_dialog.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"
#include "support/loopback_http.h"

#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// The answer as server-sent events in two pieces, the second a little later.
void streamAnswer(QTcpSocket* socket, const QStringList& fragments)
{
    QByteArray events;
    for (const QString& f : fragments) {
        const std::string event = Json{{"choices", Json::array({Json{{"delta", Json{{"content", f.toStdString()}}}}})}}
                                      .dump();
        events += "data: " + QByteArray::fromStdString(event) + "\n\n";
    }
    events += "data: [DONE]\n\n";
    socket->write(LoopbackHttpServer::head(200, "text/event-stream", std::nullopt));
    // The cut lies behind the blank line that ends the first event, hence the 2. The first
    // fragment thus arrives whole, and the rest with the end marker comes 15 ms later.
    const qsizetype half = events.indexOf("\n\n") + 2;
    socket->write(events.left(half));
    socket->flush();
    // The client may close the connection within those 15 ms. The guarded pointer is then null and
    // the rest is dropped.
    QPointer<QTcpSocket> s = socket;
    QTimer::singleShot(15, [s, rest = events.mid(half)] {
        if (!s)
            return;
        s->write(rest);
        s->flush();
        // Closes only after the pending bytes have been written, so the end marker still gets out.
        s->disconnectFromHost();
    });
}

} // namespace

class StoryAssistantFlowTest : public BookEditorFixture {
protected:
    StoryAssistantFlowTest()
        : prefs(timers),
          client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers),
          tools(client),
          ai(storyToolsAssistantAi(tools))
    {
        // The client asks for its key asynchronously; a future that is already finished answers
        // without a wait. The server does not check the key.
        client.setApiKeyProvider([] { return QtFuture::makeReadyFuture(std::optional<QString>(u"sk-test"_s)); });
        // Requests are served in order, one entry of `answers` each. A request beyond the script
        // fails the test and gets no reply, so a surplus call to the AI does not go unnoticed.
        server.setHandler([this](const RecordedHttpRequest&, QTcpSocket* socket) {
            ASSERT_FALSE(answers.empty());
            const QStringList next = answers.front();
            answers.pop_front();
            streamAnswer(socket, next);
        });
    }
    ~StoryAssistantFlowTest() override
    {
        // The screen uses the AI, the preferences and the book through plain pointers, so it goes
        // before them; draining then finishes what its closing set off.
        screen.reset();
        drain();
    }

    // Used twice in the test, the second time to reopen the same book. Neither tools, settings,
    // cloud nor a host are passed on here.
    void makeScreen()
    {
        StoryAssistantDeps d;
        d.book = book.get();
        d.ai = ai.get();
        d.prefs = &prefs;
        d.timers = &timers;
        StoryAssistantServices services;
        services.prefs = &prefs;
        services.timers = &timers;
        addStoryAssistantParts(d, services);
        screen = std::make_unique<StoryAssistantScreen>(d);
        screen->resize(1200, 800);
        screen->show();
        QCoreApplication::processEvents();
    }

    /// Runs the stage's step and waits for its answer and the new stage.
    void step(TextStatus expectedNext)
    {
        // The answer is read from `answers`, so its entry has to be in place before the click. The
        // stage is compared after draining, because the book stores it asynchronously.
        ASSERT_TRUE(screen->stepButton()->isVisible());
        screen->stepButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !screen->isBusy(); }));
        drain();
        EXPECT_EQ(book->details().textStatus(), expectedNext);
    }

    void settleAutosave()
    {
        // Moves the test's timers forward by the autosave delay instead of waiting, then lets the
        // save they trigger run to its end.
        timers.advance(StoryAssistantScreen::kAutosaveMs);
        drain();
        QCoreApplication::processEvents();
    }

    // Reads the project from the repository, not from the open book, so it shows what was really
    // saved. A missing project would make value() throw.
    Project stored() { return repo.loadProject(book->project().id).value(); }

    // The order of these members matters: the client takes the server's address and the timers,
    // the tools take the client, and the AI takes the tools. Each is built after what it needs and
    // destroyed before it.
    LoopbackHttpServer server;
    LayoutPrefs prefs;
    OpenAiClient client;
    StoryToolsService tools;
    std::unique_ptr<StoryAssistantAi> ai;
    std::deque<QStringList> answers;
    std::unique_ptr<StoryAssistantScreen> screen;
};

TEST_F(StoryAssistantFlowTest, FromIdeaToDraftRestoreAndReopen)
{
    openBook();
    makeScreen();
    // One entry per step, in the order of the stages: keywords, plot, skeleton, draft. A fifth
    // request would find the queue empty and fail.
    answers = {
        {u"- Bär sucht Honig\n"_s, u"- Wald"_s},
        {u"Ein kleiner Bär "_s, u"sucht Honig."_s},
        {u"1. Der Bär erwacht.\n"_s, u"2. Er findet Honig."_s},
        {u"Es war einmal ein Bär. "_s, u"Er fand Honig."_s},
    };
    screen->notesDocument()->setPlainText(u"Ein Bär und Honig"_s);
    step(TextStatus::stichpunkte);
    EXPECT_EQ(screen->keywordsText(), u"- Bär sucht Honig\n- Wald"_s);
    step(TextStatus::plot);
    EXPECT_EQ(screen->plotText(), u"Ein kleiner Bär sucht Honig."_s);

    // Pick a template and fill its first beat.
    auto* plotTab = screen->findChild<StoryPlotTab*>();
    ASSERT_TRUE(plotTab);
    const StoryStructure& structure = StoryStructure::all().front();
    // The template is put behind the existing plot after an empty line, so the streamed sentence
    // must still open the text.
    plotTab->insertStructure(structure);
    drain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->plotText().startsWith(u"Ein kleiner Bär sucht Honig.\n\n"_s));
    EXPECT_TRUE(screen->plotText().endsWith(structure.templateText));
    ASSERT_TRUE(plotTab->outline());
    ASSERT_GT(plotTab->outline()->beatCount(), 0);
    plotTab->outline()->beatDocument(0)->setPlainText(u"Der Bär wacht hungrig auf."_s);
    // The outline saves a beat after a delay of its own, separate from the autosave of the screen,
    // so its timer is advanced by its own constant.
    timers.advance(StoryStructureOutline::kSaveDelayMs);
    drain();
    ASSERT_TRUE(book->details().plotStructure());
    EXPECT_EQ(book->details().plotStructure()->beats.at(0).content, u"Der Bär wacht hungrig auf."_s);
    step(TextStatus::grundgeruest);
    EXPECT_EQ(screen->storyText(), u"1. Der Bär erwacht.\n2. Er findet Honig."_s);
    // The skeleton is saved before the next step overwrites the story with the draft. It is the
    // version that is restored further down.
    settleAutosave();
    step(TextStatus::rohfassung);
    EXPECT_EQ(screen->storyText(), u"Es war einmal ein Bär. Er fand Honig."_s);
    settleAutosave();
    EXPECT_EQ(stored().sourceStory, u"Es war einmal ein Bär. Er fand Honig."_s);
    EXPECT_TRUE(stored().plot.startsWith(u"Ein kleiner Bär sucht Honig."_s));
    ASSERT_EQ(server.requests().size(), 4);
    // The first request must carry the notes the author typed; the umlaut is given as its two
    // UTF-8 bytes.
    EXPECT_TRUE(server.requests()[0].body.contains("Ein B\xc3\xa4r und Honig"));

    // Restore the skeleton.
    screen->showVersions();
    drain();
    // The dialog is awaited by looking for it below the screen, as showVersions may open it only
    // after the versions have been loaded.
    ASSERT_TRUE(spinUntil([&] { return screen->findChild<StoryVersionsDialog*>() != nullptr; }));
    auto* dialog = screen->findChild<StoryVersionsDialog*>();
    // Exactly one version means that the restore button found by name below can belong to no other
    // entry than the skeleton.
    ASSERT_EQ(dialog->versions().size(), 1u);
    dialog->findChild<QPushButton*>(u"storyVersionRestore"_s)->click();
    EXPECT_EQ(screen->storyText(), u"1. Der Bär erwacht.\n2. Er findet Honig."_s);
    settleAutosave();

    // Closing and reopening finds everything again.
    screen.reset();
    drain();
    makeScreen();
    EXPECT_EQ(screen->storyText(), u"1. Der Bär erwacht.\n2. Er findet Honig."_s);
    EXPECT_TRUE(screen->plotText().endsWith(structure.templateText));
    // Restoring brings back the text but not the stage: the story is the skeleton again, while the
    // stage remains that of the draft.
    EXPECT_EQ(screen->stage(), TextStatus::rohfassung);
    ASSERT_TRUE(book->details().plotStructure());
    EXPECT_EQ(book->details().plotStructure()->name, structure.name);
    EXPECT_EQ(book->details().plotStructure()->beats.at(0).content, u"Der Bär wacht hungrig auf."_s);
    // The notes typed at the start are not kept across closing, unlike the plot, the story and the
    // beats. Filling the new screen must not mark it as changed either.
    EXPECT_TRUE(screen->notesText().isEmpty());
    EXPECT_FALSE(screen->isDirty());
    const auto versions = repo.loadStoryVersions(book->project().id);
    // The restore did not lose the draft: it was kept as a second version and now stands at the
    // front of the list, before the skeleton.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.front().content, u"Es war einmal ein Bär. Er fand Honig."_s);
}
