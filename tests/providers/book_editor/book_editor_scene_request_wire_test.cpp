// A scene picture through the real image service to a loopback server: the
// multipart edit carries the template and the eight references in order.

#include "providers/book_editor/book_image_jobs_controller.h"
#include "book_editor_fixture.h"
#include "providers/book_editor/reference_selection.h"
#include "services/cloud/managed_image_service.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/openai_client.h"
#include "support/fake_image_generator.h"
#include "support/fixed_image_policy.h"
#include "support/loopback_http.h"
#include "utils/json.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <memory>

// Puts the real OpenAiClient and ImageGenerationService behind the book editor and lets a local
// server answer, so the test can read the exact bytes of the request. Only the far end of the
// connection is replaced.
class BookEditorSceneRequestWireTest : public BookEditorFixture {
protected:
    BookEditorSceneRequestWireTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers)
        , service(client, managed)
    {
        // The key comes as an already finished future, so a request needs no stored settings and
        // no waiting for it.
        client.setApiKeyProvider([] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
        service.setPolicy(&policy);
        const QByteArray picture = FakeImageGenerator::png(16, 16, Qt::blue);
        // The same reply serves whatever is requested: JSON with one picture as base64 text,
        // spliced between two raw string pieces. Base64 holds no quotes or backslashes, so it
        // needs no escaping here.
        server.answerAll(200, R"({"data":[{"b64_json":")" + picture.toBase64() + R"("}]})");
        // This runs before the test body calls open, so the editor is opened with the real service
        // in place.
        imageGenerator = &service;
    }

    QString fileIn(const QString& bookId, const QString& name) { return QDir(repo.imagesDirectory(bookId)).filePath(name); }

    // Members are built in the order of declaration. The client's initializer reads
    // server.baseUrl() and the service is given client and managed, so these three have to stand
    // above their users.
    LoopbackHttpServer server;
    UnavailableManagedImageService managed;
    OpenAiClient client;
    FixedImagePolicy policy{true, false};
    ImageGenerationService service;
};

TEST_F(BookEditorSceneRequestWireTest, TheEditCarriesTheTemplateAndEightReferencesInOrder)
{
    const QString bookId = createBook();
    const QString a = repo.loadScenes(bookId).at(0).id;

    // Three style references.
    QStringList style;
    // The names go into the row twice: the whole list as JSON text and the first one in the
    // single-file field.
    Json list = Json::array();
    for (int i = 0; i < 3; ++i) {
        style << repo.saveImageBytes(bookId, QStringLiteral("style__%1").arg(i), FakeImageGenerator::png());
        list.push_back(json::toStd(style.last()));
    }
    Project row = *repo.loadProject(bookId);
    row.styleReferenceFiles = json::dump(list);
    row.styleReferenceFile = style.first();
    repo.updateProject(row);

    // Two linked characters, each with a main picture and a sheet whose views are cut.
    QStringList mains;
    QString firstSheet;
    for (const QString& name : {QStringLiteral("Mia"), QStringLiteral("Ole")}) {
        Character c = repo.insertCharacter(bookId, CharacterDraft{name, QStringLiteral("klein"), false});
        repo.addSceneRef(bookId, a, QStringLiteral("character"), c.id);
        const ReferenceImage main = repo.addReferenceImageFromBytes(bookId, QStringLiteral("character"), c.id,
                                                                    FakeImageGenerator::png(), std::nullopt, {});
        ReferenceImageOptions sheetOptions;
        sheetOptions.viewKind = QStringLiteral("sheet");
        const ReferenceImage sheet = repo.addReferenceImageFromBytes(bookId, QStringLiteral("character"), c.id,
                                                                     FakeImageGenerator::png(), std::nullopt,
                                                                     sheetOptions);
        // Six small view files are written under the names sheetViewFile gives for indices 0 to 5,
        // more than the request is expected to carry. That way the test also shows which ones are
        // left out.
        for (int i = 0; i < 6; ++i) {
            QFile view(fileIn(bookId, refselection::sheetViewFile(sheet.fileName, i)));
            ASSERT_TRUE(view.open(QIODevice::WriteOnly));
            view.write(FakeImageGenerator::png(4, 4));
        }
        c.referenceImageFile = main.fileName;
        repo.updateCharacter(c);
        mains << main.fileName;
        // Only the sheet of the first character is remembered, because the expected list holds no
        // view of the second.
        if (firstSheet.isEmpty())
            firstSheet = sheet.fileName;
    }

    // The scene's content template is one of its own versions.
    const ImageVersion templ = repo.addImageVersion(bookId, a, FakeImageGenerator::png(12, 12), QStringLiteral("generate"));
    // The version row has to exist first, since its id is what the scene stores as template.
    Scene scene = repo.loadScenes(bookId).at(0);
    scene.contentTemplateVersionId = templ.id;
    repo.updateScene(scene);

    open(bookId);
    await(book->imageJobs().generateSceneImage(a, QStringLiteral("Mia spielt"))).waitForFinished();

    // A fatal check, because the next line indexes into the list.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest& sent = server.requests()[0];
    EXPECT_EQ(sent.path, "/v1/images/edits");
    QStringList sentFiles;
    // Captures the file name of each multipart field called image[]. Matches come in body order,
    // which is the order under test.
    static const QRegularExpression part(QStringLiteral("name=\"image\\[\\]\"; filename=\"([^\"]+)\""));
    // fromLatin1 turns every byte into one character, so the binary picture data between the
    // headers cannot break the conversion. The extension is cut off and plays no part in the
    // comparison.
    for (auto it = part.globalMatch(QString::fromLatin1(sent.body)); it.hasNext();)
        sentFiles << QFileInfo(it.next().captured(1)).completeBaseName();

    // Nine names in all: 1 template, 3 style references, 2 main pictures and 3 sheet views, that
    // is the template plus eight references.
    QStringList expected{templ.fileName, style[0], style[1], style[2], mains[0], mains[1]};
    // Views 1, 2 and 3 of Mia's sheet fill the last places; view 0, views 4 and 5 and the whole
    // sheet of Ole are not sent.
    for (int view = 1; view <= 3; ++view)
        expected << refselection::sheetViewFile(firstSheet, view);
    for (QString& name : expected)
        name = QFileInfo(name).completeBaseName();
    EXPECT_EQ(sentFiles, expected);
    // The extra line about the template is in the sent prompt, while the checks below expect the
    // bare prompt in the scene and its version.
    EXPECT_TRUE(sent.body.contains(refselection::contentTemplateLine().toUtf8()));

    // Stored without the template line.
    EXPECT_EQ(book->sceneById(a)->lastImagePrompt, QStringLiteral("Mia spielt"));
    // The template is a version of this scene too, so the generated picture is read from the end
    // of the list.
    EXPECT_EQ(repo.loadImageVersions(a).back().prompt, QStringLiteral("Mia spielt"));
}
