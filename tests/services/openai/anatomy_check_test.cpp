/*
 * Follows the anatomy check from reading the model's figure boxes to the ordered list of findings.
 * A check sends one search request, has the boxes cut into JPEG crops on a worker thread, then
 * sends one request per figure and merges the answers. FakeChat replaces the network: it records
 * each body and holds its answer back, so a test decides the order of answers and failures. Index
 * 0 is the search and index i the i-th figure. Later requests only appear while the event loop
 * runs, hence the spinning before they are read.
 */
#include "models/model_json_error.h"
#include "services/openai/anatomy_check_service.h"
#include "support/loopback_http.h"

#include <QBuffer>
#include <QImage>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(120, 180, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QSize jpegSize(const QByteArray& bytes)
{
    // JPEG data opens with these three bytes, so a crop delivered as PNG is caught here.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    return QImage::fromData(bytes, "JPEG").size();
}

// The model's answer is JSON text inside a JSON reply, so the content is dumped to a string and
// not nested as an object.
Json anatomyAnswerWith(const Json& content)
{
    return Json{{"choices", Json::array({Json{{"message", Json{{"content", json::dumpUtf8(content)}}}}})}};
}

// The second message is the user's; its first part is the text, and the pictures follow it.
QString userText(const Json& body)
{
    return QString::fromStdString(body["messages"][1]["content"][0]["text"].get<std::string>());
}

/// A chat call whose answers the test hands out one by one.
struct FakeChat {
    // Both lists grow together, so body i belongs to promise i.
    QList<Json> bodies;
    // QPromise can be moved but not copied; the shared pointer lets a QList hold it.
    QList<std::shared_ptr<QPromise<Json>>> pending;

    ChatCall call()
    {
        // The returned callable points back to this object, which therefore has to outlive the
        // service and stay where it is.
        return [this](const Json& body) {
            bodies << body;
            auto promise = std::make_shared<QPromise<Json>>();
            promise->start();
            pending << promise;
            return promise->future();
        };
    }
    void answer(int i, const Json& answer)
    {
        pending[i]->addResult(answer);
        pending[i]->finish();
    }
    void fail(int i, const char* message)
    {
        // The exception has to be stored before finish, which closes the promise to further
        // results.
        pending[i]->setException(std::make_exception_ptr(std::runtime_error(message)));
        pending[i]->finish();
    }
};

// The request is noted before the worker starts, so the pool thread never touches the list.
AnatomyCheckService::CropCall workerCrops(QList<AnatomyCropRequest>* seen)
{
    return [seen](const AnatomyCropRequest& request) {
        *seen << request;
        return QtConcurrent::run([request] { return cropAnatomyFigures(request); });
    };
}

// For checks that something does not happen: there is no condition to wait for, so twenty rounds
// give a surplus request or an early finish the chance to show.
void spinEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// More requests than asked for also end the wait; a test that needs the exact number compares it
// afterwards.
bool spinUntilCount(const FakeChat& chat, qsizetype count)
{
    return spinUntil([&] { return chat.bodies.size() >= count; });
}

// Eight entries, seven of them usable: the thin one spans only 500 to 515 and sits after the third
// figure, and the second figure has a blank name.
Json sevenFiguresAndAThinOne()
{
    Json figures = Json::array();
    for (int i = 0; i < 7; ++i) {
        figures.push_back(Json{{"name", i == 1 ? std::string("  ") : "Figur " + std::to_string(i)},
                               {"box", Json::array({100, 100, 400, 700})}});
        if (i == 2)
            figures.push_back(Json{{"name", "dünn"}, {"box", Json::array({500, 100, 515, 700})}});
    }
    return Json{{"figures", figures}};
}

} // namespace

TEST(AnatomyFigureReading, BoxesAreReadInPerMilleClampedAndThinOrMalformedOnesSkipped)
{
    // Values are divided by 1000 and held within 0 to 1, so -50 becomes 0.0 and 1200 becomes 1.0.
    // A span of 15 is too thin in either direction. A bad box costs only its own entry; the others
    // are still read.
    const Json answer{{"figures",
                       Json::array({Json{{"name", " Mia "}, {"box", Json::array({-50, 200, 1200, 800})}},
                                    Json{{"name", "drei Werte"}, {"box", Json::array({0, 0, 500})}},
                                    Json{{"name", "schmal"}, {"box", Json::array({100, 0, 115, 500})}},
                                    Json{{"name", "flach"}, {"box", Json::array({100, 300, 600, 315})}},
                                    Json{{"box", Json::array({"100", 0, 500, 600})}}, Json("kein Objekt"),
                                    Json{{"name", "ohne Rahmen"}}})}};
    const QList<AnatomyFigure> figures = readAnatomyFigures(QString::fromStdString(json::dumpUtf8(answer)));
    ASSERT_EQ(figures.size(), 2);
    EXPECT_EQ(figures[0], (AnatomyFigure{QStringLiteral("Mia"), {0.0, 0.2, 1.0, 0.8}}));
    // The text "100" does not count as a number and reads as 0, so the box starts at 0.0 and not
    // at 0.1. A missing name is accepted and stays empty.
    EXPECT_EQ(figures[1], (AnatomyFigure{QString(), {0.0, 0.0, 0.5, 0.6}}));

    EXPECT_TRUE(readAnatomyFigures(QStringLiteral("keine Figuren {")).isEmpty());
    EXPECT_TRUE(readAnatomyFigures(QStringLiteral("{\"figures\": 3}")).isEmpty());
    // A name of the wrong type is treated more strictly than a missing one or a bad box: it fails
    // the whole reading.
    EXPECT_THROW(readAnatomyFigures(QStringLiteral("{\"figures\": [{\"name\": 7, \"box\": [0,0,500,500]}]}")),
                 ModelJsonError);
}

TEST(AnatomyCrops, CropsKeepTheMarginsAndBringTheLongerSideInto1024To1536)
{
    struct Case {
        QSize image;
        AnatomyBox box;
        QSize figure;
        // Starts 45 % down the box and runs to the lower margin at full width. For 300x200 that is
        // 90 to 200, so 110 px, doubled to 220; in the last case 380 to 648, so 268 px, doubled to
        // 536.
        QSize lowerBody;
    };
    // Enlarging stops at twofold, so the longer side can stay below 1024: the last case measures
    // 496 px with its margins and ends at 992. Margins are cut off at the picture's edge, which is
    // why the first three cases gain none.
    const QList<Case> cases = {
        // Whole image, longer side 300: enlarged twofold, not 3.4-fold.
        {{300, 200}, {0, 0, 1, 1}, {600, 400}, {600, 220}},
        // 1200 px stays as it is.
        {{1200, 800}, {0, 0, 1, 1}, {1200, 800}, {1200, 440}},
        // 3072 px is halved.
        {{3072, 1000}, {0, 0, 1, 1}, {1536, 500}, {1536, 275}},
        // 12 % margins around a box inside the picture: 152..648 px, lower body from 380 px.
        {{1000, 1000}, {0.2, 0.2, 0.6, 0.6}, {992, 992}, {992, 536}},
    };
    for (const Case& c : cases) {
        const AnatomyCrops crops = cropAnatomyFigures({{c.box}, pngOfSize(c.image.width(), c.image.height())});
        ASSERT_EQ(crops.size(), 1);
        ASSERT_EQ(crops[0].size(), 2);
        EXPECT_EQ(jpegSize(crops[0][0]), c.figure) << c.image.width();
        EXPECT_EQ(jpegSize(crops[0][1]), c.lowerBody) << c.image.width();
    }
    // A picture that can't be decoded gives no crops at all, not an empty pair per box, and
    // nothing is thrown.
    EXPECT_TRUE(cropAnatomyFigures({{AnatomyBox{0, 0, 1, 1}}, QByteArray("kein Bild")}).isEmpty());
}

TEST(AnatomyCharacters, NamedCharactersGiveOneLineEach)
{
    std::vector<Character> characters(3);
    characters[0].name = QStringLiteral(" Mia ");
    characters[0].description = QStringLiteral(" Mädchen mit roter Mütze ");
    characters[1].name = QStringLiteral("  ");
    characters[1].description = QStringLiteral("ohne Namen");
    characters[2].name = QStringLiteral("Bruno");
    // A blank name drops the character even when it has a description; a name without description
    // stands alone, without the colon.
    EXPECT_EQ(anatomyCharacterContext(characters), QStringLiteral("Mia: Mädchen mit roter Mütze\nBruno"));
    EXPECT_EQ(anatomyCharacterContext({characters[1]}), QString());
}

TEST(AnatomyCheck, SearchesOnceThenChecksTheFirstSixFiguresOnTheirCrops)
{
    FakeChat chat;
    QList<AnatomyCropRequest> cropRequests;
    const AnatomyCheckService service(chat.call(), workerCrops(&cropRequests));
    const QByteArray image = pngOfSize(400, 300);

    const QFuture<QList<AnatomyIssue>> result = service.check(image, QStringLiteral("  Mia: Mädchen  "));
    // The search goes out before check returns, so no spinning is needed here.
    ASSERT_EQ(chat.bodies.size(), 1);
    const Json& search = chat.bodies[0];
    EXPECT_EQ(search["model"], "gpt-5.5");
    EXPECT_EQ(search["reasoning_effort"], "low");
    EXPECT_EQ(search["response_format"], (Json{{"type", "json_object"}}));
    // The context arrives with spaces around it and is trimmed before it is appended.
    EXPECT_EQ(userText(search), QStringLiteral("Finde die Figuren.\nSo sehen die Figuren des Buchs aus (so gewollt, "
                                               "kein Fehler):\nMia: Mädchen"));
    const Json& searchParts = search["messages"][1]["content"];
    ASSERT_EQ(searchParts.size(), 2u);
    EXPECT_EQ(searchParts[1]["image_url"]["detail"], "low");
    EXPECT_TRUE(QString::fromStdString(searchParts[1]["image_url"]["url"].get<std::string>()).startsWith("data:image/png;base64,"));

    chat.answer(0, anatomyAnswerWith(sevenFiguresAndAThinOne()));
    // One search plus six figures. The crops come from a worker thread, so these requests need the
    // event loop.
    ASSERT_TRUE(spinUntilCount(chat, 7));
    spinEvents();
    EXPECT_EQ(chat.bodies.size(), 7); // one search and six figures, all at once
    ASSERT_EQ(cropRequests.size(), 1);
    // All boxes travel in one crop request. The limit of six applies after thin boxes are dropped;
    // were the thin one counted, "Figur 5" would be missing below.
    EXPECT_EQ(cropRequests[0].boxes.size(), 6);
    EXPECT_EQ(cropRequests[0].image, image);

    const QStringList expectedNames = {QStringLiteral("Figur 0"), QStringLiteral("unbekannt"),
                                       QStringLiteral("Figur 2"), QStringLiteral("Figur 3"),
                                       QStringLiteral("Figur 4"), QStringLiteral("Figur 5")};
    for (int i = 1; i <= 6; ++i) {
        const Json& body = chat.bodies[i];
        EXPECT_EQ(body["reasoning_effort"], "low");
        EXPECT_TRUE(userText(body).startsWith(QStringLiteral("Figur: ") + expectedNames[i - 1] + "\nSo sehen"));
        const Json& parts = body["messages"][1]["content"];
        // The text, then the figure crop and the lower body crop.
        ASSERT_EQ(parts.size(), 3u);
        for (int p = 1; p <= 2; ++p) {
            EXPECT_EQ(parts[p]["image_url"]["detail"], "high");
            EXPECT_TRUE(QString::fromStdString(parts[p]["image_url"]["url"].get<std::string>()).startsWith("data:image/jpeg;base64,"));
        }
    }

    // Answers arrive out of order; the findings keep figure order.
    const Json noIssues{{"issues", Json::array()}};
    // Bodies 3 to 6 belong to the third to sixth figure, and the answers start from the last.
    for (int i = 6; i >= 3; --i)
        chat.answer(i, anatomyAnswerWith(noIssues));
    chat.answer(2, anatomyAnswerWith(Json{{"issues", Json::array({Json{{"problem", "Dritter Schuh"},
                                                                 {"location", "links unten"}}})}}));
    chat.answer(1, anatomyAnswerWith(Json{{"issues", Json::array({Json{{"problem", "Sechs Finger"}, {"location", "rechte Hand"}},
                                                           Json{{"problem", "Hand ohne Arm"}}})}}));
    ASSERT_TRUE(spinUntilFinished(result));
    // A finding's place is the figure's name plus the location, and just one of them where the
    // other is missing. The blank-named figure shows its location alone: "unbekannt" is used in
    // the request, not in the findings.
    EXPECT_EQ(result.result(), (QList<AnatomyIssue>{{QStringLiteral("Sechs Finger"), QStringLiteral("Figur 0, rechte Hand")},
                                                    {QStringLiteral("Hand ohne Arm"), QStringLiteral("Figur 0")},
                                                    {QStringLiteral("Dritter Schuh"), QStringLiteral("links unten")}}));
}

TEST(AnatomyCheck, NoFigureMeansNoCropsAndNoFurtherRequest)
{
    FakeChat chat;
    QList<AnatomyCropRequest> cropRequests;
    const AnatomyCheckService service(chat.call(), workerCrops(&cropRequests));
    const QFuture<QList<AnatomyIssue>> result = service.check(pngOfSize(50, 50), QStringLiteral("  "));
    // A context of spaces counts as none, so the sentence that introduces it is left out too.
    EXPECT_EQ(userText(chat.bodies[0]), QStringLiteral("Finde die Figuren."));
    chat.answer(0, anatomyAnswerWith(Json{{"figures", Json::array()}}));
    ASSERT_TRUE(spinUntilFinished(result));
    EXPECT_TRUE(result.result().isEmpty());
    EXPECT_TRUE(cropRequests.isEmpty());
    EXPECT_EQ(chat.bodies.size(), 1);
}

TEST(AnatomyCheck, FailingFigureChecksAreAllAwaitedThenTheFirstFailurePassedOn)
{
    FakeChat chat;
    QList<AnatomyCropRequest> cropRequests;
    const AnatomyCheckService service(chat.call(), workerCrops(&cropRequests));
    const QFuture<QList<AnatomyIssue>> result = service.check(pngOfSize(200, 200), QString());
    chat.answer(0, anatomyAnswerWith(Json{{"figures", Json::array({Json{{"name", "A"}, {"box", Json::array({0, 0, 500, 500})}},
                                                             Json{{"name", "B"}, {"box", Json::array({500, 0, 1000, 500})}},
                                                             Json{{"name", "C"}, {"box", Json::array({0, 500, 500, 1000})}}})}}));
    ASSERT_TRUE(spinUntilCount(chat, 4));
    // The later figure fails first. Since "zuerst" is expected at the end, the failure passed on
    // is the first in time and not the first in figure order.
    chat.fail(2, "zuerst");
    chat.fail(1, "danach");
    spinEvents();
    EXPECT_FALSE(result.isFinished()); // the third check is still running
    chat.answer(3, anatomyAnswerWith(Json{{"issues", Json::array()}}));
    ASSERT_TRUE(spinUntilFinished(result));
    try {
        (void)result.result();
        ADD_FAILURE() << "no failure passed on";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "zuerst");
    }
}

TEST(AnatomyCheck, AWrongTypedFigureNameFailsTheCheck)
{
    FakeChat chat;
    QList<AnatomyCropRequest> cropRequests;
    const AnatomyCheckService service(chat.call(), workerCrops(&cropRequests));
    const QFuture<QList<AnatomyIssue>> result = service.check(pngOfSize(50, 50), QString());
    chat.answer(0, anatomyAnswerWith(Json{{"figures", Json::array({Json{{"name", 3}, {"box", Json::array({0, 0, 500, 500})}}})}}));
    ASSERT_TRUE(spinUntilFinished(result));
    // The reader's ModelJsonError does not reach the caller as such; it arrives as the exception
    // for a malformed answer, and the check ends before any cropping.
    EXPECT_THROW((void)result.result(), AiAnswerFormatException);
    EXPECT_TRUE(cropRequests.isEmpty());
}
