// The three AI subject checks through the real service layer against a fake
// of the OpenAI API on 127.0.0.1: chat completions with a JSON schema for the
// detection and the consistency check, a multipart image edit with mask for
// the hiding of a character.

#include "providers/book_editor/book_subjects_controller.h"
#include "screens/consistency_check/consistency_check_screen.h"
#include "providers/ai_usage_provider.h"
#include "screens/hide_character/hide_character_screen.h"
#include "screens/subject_detection/subject_detection_dialog.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/cloud/managed_image_service.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_image_generator.h"
#include "support/fixed_image_policy.h"
#include "support/loopback_http.h"
#include "utils/json.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QComboBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The content is encoded twice, because a chat completion carries the model's structured answer as
// a string inside the outer JSON. The usage block adds up, 10 + 5 = 15 tokens.
QByteArray subjectChecksChatAnswer(const Json& content)
{
    return QByteArray::fromStdString(json::dumpUtf8(
        Json{{"choices", Json::array({Json{{"message", Json{{"content", json::dumpUtf8(content)}}}}})},
             {"usage", Json{{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}}));
}

} // namespace

// Fixture that joins the real client and services to a local HTTP server, so the tests can check
// both what goes over the wire and what ends up in the book. A test sets chatContent, triggers a
// screen or dialog, waits with pumpUntil and then reads the recorded requests.
class SubjectChecksOpenAiTest : public BookEditorFixture {
protected:
    SubjectChecksOpenAiTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers)
        , tools(client)
        , imageService(client, managed)
    {
        // The client asks for its key asynchronously; a future that is already finished answers
        // without another round of waiting.
        client.setApiKeyProvider(
            [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
        imageService.setPolicy(&imagePolicy);
        imageGenerator = &imageService;
        // chatContent is read when a request arrives, so a test may set it any time before it
        // triggers the call. Any path other than chat completions gets a green picture of 40 by
        // 20, the same size as the scene picture.
        server.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) {
            if (request.path == "/v1/chat/completions")
                LoopbackHttpServer::answer(socket, 200, subjectChecksChatAnswer(chatContent));
            else
                LoopbackHttpServer::answer(
                    socket, 200, R"({"data":[{"b64_json":")" + FakeImageGenerator::png(40, 20, Qt::green).toBase64() + R"("}]})");
        });
    }

    // For JSON bodies only: the parse result is dereferenced unchecked, so the multipart request
    // of the image edit has to be examined as raw bytes instead. The index must belong to a
    // recorded request.
    Json sentJson(int i) const { return *json::tryParse(QString::fromUtf8(server.requests().at(i).body)); }

    /// A book with a story, Mia (reference) linked to scene A, which has a picture.
    void openFixtureBook()
    {
        const QString id = createBook();
        // Story, character and scene link are stored before open(), so that the book loads them;
        // the scene picture is set afterwards through the book itself.
        Project row = *repo.loadProject(id);
        row.sourceStory = QStringLiteral("Mia und der Fuchs spielen am See.");
        repo.updateProject(row);
        Character mia = repo.insertCharacter(id, CharacterDraft{QStringLiteral("Mia"), QStringLiteral("rote Haare"), true});
        mia.referenceImageFile = repo.saveImageBytes(id, QStringLiteral("mia"), FakeImageGenerator::png(6, 6));
        repo.updateCharacter(mia);
        const QString a = repo.loadScenes(id).at(0).id;
        repo.addSceneRef(id, a, QStringLiteral("character"), mia.id);
        open(id);
        await(book->sceneImages().setSceneImageFromBytes(a, FakeImageGenerator::png(40, 20), QStringLiteral("paste"))).waitForFinished();
    }

    // The order of these members matters: the client takes the server's address when it is built,
    // and the services take the client, so each has to be declared after what it uses.
    LoopbackHttpServer server;
    OpenAiClient client;
    StoryToolsService tools;
    UnavailableManagedImageService managed;
    FixedImagePolicy imagePolicy{false, false};
    ImageGenerationService imageService;
    Json chatContent = Json::object();
    LayoutPrefs prefs{timers};
};

TEST_F(SubjectChecksOpenAiTest, DetectionCreatesTheNewSubjects)
{
    openFixtureBook();
    // "MIA" differs from the existing Mia only in case and must count as already present. That
    // leaves Fuchs and See as new, with an empty list for the elements.
    chatContent = Json{{"characters", Json::array({Json{{"name", "MIA"}, {"description", "schon da"}},
                                                   Json{{"name", "Fuchs"}, {"description", "rotes Fell"}}})},
                       {"places", Json::array({Json{{"name", "See"}, {"description", "blau"}}})},
                       {"elements", Json::array()}};
    SubjectDetectionEnv env;
    // Connects the dialog to the real service, so its request passes through the client to the
    // local server.
    env.extract = [this](BookLanguage language, const QString& story) { return tools.extractSubjects(language, story); };
    QWidget window;
    window.show();
    showSubjectDetectionDialog(&window, *book, env);
    auto* dialog = window.findChild<SubjectDetectionDialog*>();
    ASSERT_TRUE(dialog);
    // The dialog starts its request by itself; the button text and the recorded request are
    // dependable only once loading has ended.
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isLoading(); }));
    ASSERT_EQ(server.requests().size(), 1);
    const Json sent = sentJson(0);
    EXPECT_EQ(sent["response_format"]["json_schema"]["name"], "story_subjects");
    EXPECT_EQ(sent["messages"][1]["content"], "Mia und der Fuchs spielen am See.");
    // Three subjects were found, and one of them is known: 3 - 1 = 2.
    EXPECT_EQ(dialog->createButton()->text(), QStringLiteral("Anlegen (2)"));
    dialog->createButton()->click();
    // Waits for the place, since creation runs on after the click. The checks below rely on Fuchs
    // being there too by then; two characters in total means Mia was not added twice.
    ASSERT_TRUE(pumpUntil([&] { return book->subjects().entitiesOf(EntityKind::place).size() == 1; }));
    ASSERT_EQ(book->characters().size(), 2u);
    EXPECT_EQ(book->characters().back().name, QStringLiteral("Fuchs"));
    EXPECT_EQ(book->characters().back().description, QStringLiteral("rotes Fell"));
    EXPECT_EQ(book->subjects().entitiesOf(EntityKind::place).front().name, QStringLiteral("See"));
}

TEST_F(SubjectChecksOpenAiTest, TheConsistencyCheckSendsBothPicturesAndReports)
{
    openFixtureBook();
    // The answer names no scene, so number and scene id in the report must come from the request
    // side.
    chatContent = Json{{"appears", true}, {"verdict", "minor"}, {"note", "Haare zu hell"}};
    /// The check through the real story tools; no cost batches, the standard prices.
    class ToolsCheck : public ConsistencyCheckHost {
    public:
        // Keeps a reference to the fixture's service, which outlives the local screen and its
        // environment.
        explicit ToolsCheck(StoryToolsService& tools) : tools(tools) {}
        bool available() const override { return true; }
        QFuture<QList<CharacterConsistencyFinding>> check(const QString& description, const QString& name,
                                                          BookLanguage language, std::function<void(int, int)> onProgress,
                                                          const QByteArray& reference,
                                                          const QList<SceneIllustration>& samples) override
        {
            // A plain pass-through, so the request checked below is built entirely by the service.
            return tools.checkCharacterConsistency(description, name, language, std::move(onProgress), reference,
                                                   samples);
        }
        void beginCostBatch() override {}
        void endCostBatch() override {}
        QString formatPrice(double usd) const override { return formatAiPrice(nullptr, usd); }

        StoryToolsService& tools;
    };
    ConsistencyCheckEnv env;
    env.prefs = &prefs;
    env.host = std::make_shared<ToolsCheck>(tools);
    ConsistencyCheckScreen screen(*book, env);
    screen.show();
    // No character is picked first: Mia is the only one in the book and has a reference, so the
    // screen already has her selected.
    screen.run();
    ASSERT_TRUE(pumpUntil([&] { return screen.view() == ConsistencyCheckScreen::View::report; }));
    ASSERT_EQ(server.requests().size(), 1);
    const Json sent = sentJson(0);
    EXPECT_EQ(sent["response_format"]["json_schema"]["name"], "consistency_verdict");
    const Json& parts = sent["messages"][1]["content"];
    // The user message has four parts. A picture at index 1 comes before the caption at index 2,
    // which announces the illustration by its scene number, so the order tells the model which
    // picture is which.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1]["type"], "image_url");
    EXPECT_EQ(parts[2]["text"], "Buchillustration (Szene 1):");
    ASSERT_EQ(screen.entries().size(), 1);
    EXPECT_EQ(screen.entries()[0].finding.verdict, ConsistencyVerdict::minor);
    EXPECT_EQ(screen.entries()[0].finding.note, QStringLiteral("Haare zu hell"));
    EXPECT_EQ(screen.entries()[0].sceneId, sceneId(0));
    // A finished check also leaves its report in the preferences, under the key made from project
    // and character.
    EXPECT_FALSE(prefs.string(consistencycheck::cacheKey(book->project().id, book->characters()[0].id)).isEmpty());
}

TEST_F(SubjectChecksOpenAiTest, HidingEditsTheSceneWithAMaskIntoANewVersion)
{
    openFixtureBook();
    const QString a = sceneId(0);
    // Taken as a copy before the edit, to be compared with the file name afterwards.
    const QString before = *book->sceneById(a)->imageFile;
    HideCharacterScreen screen(*book, a);
    screen.resize(600, 600);
    screen.show();
    // The picture is loaded asynchronously, and the picker has no valid image size until then.
    ASSERT_TRUE(pumpUntil([&] { return screen.picker()->imageSize().isValid(); }));
    screen.characterBox()->setCurrentIndex(0);
    // Qt sends activated only when a user picks an entry, not from setCurrentIndex, so the test
    // emits it to stand in for the choice.
    emit screen.characterBox()->activated(0);
    // Created before the click so that the signal cannot be missed. The screen asks to be closed
    // when the edit is done, which makes this the point to wait for.
    QSignalSpy closed(&screen, &HideCharacterScreen::closeRequested);
    screen.runButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return closed.count() == 1; }));

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest& sent = server.requests()[0];
    EXPECT_EQ(sent.path, "/v1/images/edits");
    EXPECT_TRUE(sent.headers.value("content-type").startsWith("multipart/form-data"));
    EXPECT_TRUE(sent.body.contains("name=\"mask\""));
    // Exactly two input pictures are expected. The mask is not among them, as it travels under its
    // own part name.
    EXPECT_EQ(sent.body.count("name=\"image[]\""), 2);
    EXPECT_TRUE(sent.body.contains("Verstecke die Figur „Mia\""));
    // The scene must point to another file than before, so the edit adds a picture instead of
    // overwriting the old one, and the last recorded version is marked as an edit.
    EXPECT_NE(*book->sceneById(a)->imageFile, before);
    EXPECT_EQ(repo.loadImageVersions(a).back().source, QStringLiteral("edit"));
}
