/*
 * Checks an illustration in three asynchronous stages: one chat call locates the figures, the crop
 * call cuts two details per figure, and one chat call per figure reports its errors. check()
 * chains the stages as continuations on the application's thread and shares one AnatomyRun between
 * them, which gathers the findings by figure index and completes the returned future. The request
 * builders and answer readers hold no state. A failed search or crop ends the run at once, whereas
 * a search without usable figures ends it with an empty list.
 */
#include "services/openai/anatomy_check_service.h"

#include "models/json_read.h"
#include "models/model_json_error.h"
#include "services/openai/ai_models.h"
#include "utils/image_codec.h"
#include "utils/image_resample.h"

#include <QCoreApplication>
#include <QImage>
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

using namespace storytools;

namespace {

// The box format requested here, per mille in the order left, top, right, bottom, is the one
// readAnatomyFigures() parses; prompt and reader have to change together.
QString anatomySearchSystemPrompt()
{
    return QStringLiteral(
        "Du findest in Kinderbuch-Illustrationen die Hauptfiguren (Menschen, Tiere, Fantasiewesen im Vordergrund; "
        "keine Deko wie Karussellpferde oder Statuen und keine winzigen Hintergrundfiguren). Gib für jede Figur "
        "einen Rahmen um die GANZE Figur samt Haaren, Händen, Beinen und Füßen bzw. Schuhen an: \"box\": [links, "
        "oben, rechts, unten] in Promille der Bildbreite bzw. -höhe (0–1000); lieber etwas zu groß als zu klein. "
        "Antworte nur mit JSON: {\"figures\": [{\"name\": \"Name oder kurze Beschreibung\", \"box\": [l, o, r, "
        "u]}]}. Schreibe auf Deutsch.");
}

// Describes the two images in the order cropAnatomyFigures() delivers them, whole figure first and
// lower part second; swapping the crops would make the prompt wrong.
QString anatomyFigureSystemPrompt()
{
    return QStringLiteral(
        "Du prüfst eine einzelne Figur einer Kinderbuch-Illustration auf anatomische Fehler. Das erste Bild zeigt "
        "die Figur vergrößert, das zweite ihren unteren Teil (Beine, Füße) noch stärker vergrößert. Zähle sorgfältig "
        "und einzeln jeden sichtbaren Arm, jede Hand, jedes Bein und jeden Fuß bzw. Schuh dieser Figur – auch "
        "einzelne Schuhe, die nur teilweise zu sehen sind. Verfolge jedes Bein vom Körper bis zum Fuß und jeden "
        "Arm von der Schulter bis zur Hand. Ein Fuß, Schuh oder eine Hand, die zu keinem Bein bzw. Arm gehört, "
        "ist ein Fehler – genauso mehr Schuhe als Beine oder mehr Hände als Arme. Hände und Füße anderer Figuren "
        "im Ausschnitt sind kein Fehler, wenn ihr Arm oder Bein sichtbar zu dieser anderen Figur führt; eine "
        "Hand, ein Fuß oder Schuh ohne jeden zugehörigen Arm bzw. Bein (z. B. eine Hand auf der Schulter, die "
        "niemandem gehört) ist ein Fehler. Liste dazu JEDE Hand und JEDEN Fuß bzw. Schuh im Ausschnitt einzeln "
        "mit ihrem Besitzer auf. Prüfe auch Finger, Gelenke und das Gesicht. Melde nur Fehler an DIESER Figur "
        "bzw. Hände und Füße ohne Besitzer, die an ihr liegen; Fehler anderer Figuren und Teile, die am Rand "
        "des Ausschnitts abgeschnitten sind, gehören nicht dazu. Kindgerechte Stilisierung ist KEIN Fehler: vereinfachte "
        "Hände (z. B. einheitlich vier Finger), große Köpfe, Fantasiewesen und Tiere mit ihrer natürlichen Anatomie, "
        "Gliedmaßen, die hinter Gegenständen oder anderen Figuren verdeckt sind. Antworte nur mit JSON: {\"arms\": "
        "n, \"legs\": n, \"hand_list\": [{\"location\": \"…\", \"belongs_to\": \"…\"}], \"foot_or_shoe_list\": "
        "[{\"location\": \"…\", \"belongs_to\": \"…\"}], \"hands\": n, \"feet_or_shoes\": n, \"issues\": [{\"problem\": "
        "\"kurze Beschreibung\", \"location\": \"Stelle an der Figur\"}]}. Passen die Zahlen nicht zusammen (mehr "
        "Hände als Arme, mehr Füße oder Schuhe als Beine), ist das ein Fehler in \"issues\". Schreibe auf Deutsch.");
}

QString anatomyCharacterNote(const QString& characterContext)
{
    const QString context = characterContext.trimmed();
    // Blank context adds nothing, so the heading below is not sent without descriptions under it.
    if (context.isEmpty())
        return {};
    return QStringLiteral("\nSo sehen die Figuren des Buchs aus (so gewollt, kein Fehler):\n") + context;
}

/// PNG goes through the provider's encoder; other types are sent as they are.
QString anatomyImageUrl(const QByteArray& bytes, const QString& mimeType)
{
    if (mimeType == QLatin1String("image/png"))
        return imagecodec::openAiImageDataUrl(bytes);
    return QStringLiteral("data:") + mimeType + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

// The text part comes first and the images follow in list order, which matters because the figure
// prompt refers to them by position.
Json anatomyRequest(const QString& system, const QString& user, const QList<QByteArray>& images,
                    const QString& mimeType, const char* detail)
{
    Json content = Json::array({textPart(user)});
    for (const QByteArray& image : images)
        content.push_back(imagePart(anatomyImageUrl(image, mimeType), detail));
    return Json{{"model", aimodels::kWritingModel},
                {"reasoning_effort", "low"},
                {"response_format", jsonObjectFormat()},
                {"messages", Json::array({Json{{"role", "system"}, {"content", s(system)}},
                                          Json{{"role", "user"}, {"content", content}}})}};
}

// Cuts out a rectangle given in fractions of the image, which may reach beyond 0..1, brings it to
// a size suited to the vision check and returns it as a JPEG.
QByteArray anatomyCut(const QImage& image, double x0, double y0, double x1, double y1)
{
    const int width = image.width();
    const int height = image.height();
    // Left and top stop one pixel before the far edge, and right and bottom begin at least one
    // pixel after them, so the cut keeps a width and height of 1 or more even for a box at the
    // very margin.
    const int left = int(std::round(std::clamp(x0 * width, 0.0, double(width - 1))));
    const int top = int(std::round(std::clamp(y0 * height, 0.0, double(height - 1))));
    const int right = int(std::round(std::clamp(x1 * width, double(left + 1), double(width))));
    const int bottom = int(std::round(std::clamp(y1 * height, double(top + 1), double(height))));
    QImage copy = image.copy(left, top, right - left, bottom - top);
    const int longer = std::max(copy.width(), copy.height());
    double scale = 1.0;
    // A longer side of 400 is doubled to 800, 800 grows by 1.28 to 1024, and 3000 shrinks by 0.512
    // to 1536; from 1024 to 1536 the pixels stay untouched.
    if (longer < 1024)
        scale = std::clamp(1024.0 / longer, 1.0, 2.0);
    else if (longer > 1536)
        scale = 1536.0 / longer;
    if (scale != 1.0) {
        const QImage resized = imageresample::resizeBicubic(copy, int(std::round(copy.width() * scale)),
                                                            int(std::round(copy.height() * scale)));
        // If resizing yields nothing, the cut is still encoded at its own size.
        if (!resized.isNull())
            copy = resized;
    }
    return imagecodec::encodeJpegImage(copy, 90);
}

/// One running check: the figure checks land here in any order.
struct AnatomyRun {
    // One slot per figure, written by index, so the order of the findings does not depend on which
    // answer arrives first.
    QList<QList<AnatomyIssue>> issues;
    // Figure checks still outstanding; the one that brings this to zero calls finish().
    qsizetype pending = 0;
    std::exception_ptr firstError;
    QPromise<QList<AnatomyIssue>> promise;

    // Completes the run with the joined findings, or with the stored failure alone: findings of
    // figures whose checks succeeded are then dropped.
    void finish()
    {
        if (firstError) {
            promise.setException(firstError);
        } else {
            QList<AnatomyIssue> all;
            for (const QList<AnatomyIssue>& figure : std::as_const(issues))
                all << figure;
            promise.addResult(all);
        }
        promise.finish();
    }

    // Completes the run immediately. Only for the stages before the figure checks start, because a
    // later finish() would complete the promise a second time.
    void fail(std::exception_ptr error)
    {
        promise.setException(std::move(error));
        promise.finish();
    }
};

/// Inside a catch block: the caught failure, with a wrongly typed answer
/// field worded for the user.
std::exception_ptr anatomyFailure()
{
    try {
        // A bare throw needs an exception that is being handled; called outside a catch block it
        // would terminate the program.
        throw;
    } catch (const ModelJsonError&) {
        return std::make_exception_ptr(AiAnswerFormatException());
    } catch (...) {
        return std::current_exception();
    }
}

// Turns an exception thrown while a call is being started into a failed future, so that both kinds
// of failure surface in the continuation's result().
template <class T>
QFuture<T> anatomyCall(const std::function<QFuture<T>()>& call)
{
    try {
        return call();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

} // namespace

AnatomyCrops cropAnatomyFigures(const AnatomyCropRequest& request)
{
    const QImage image = QImage::fromData(request.image);
    if (image.isNull())
        return {};
    AnatomyCrops crops;
    for (const AnatomyBox& box : request.boxes) {
        const auto [l, t, r, b] = box;
        const double w = r - l;
        const double h = b - t;
        // The first crop adds 12 % of the box size on every side; the second has the same sides
        // and bottom but starts 45 % down the box. A box from 0.2 to 0.6 in height gives 0.152 to
        // 0.648 and 0.38 to 0.648. Whatever leaves the image is clamped by anatomyCut().
        crops << QList<QByteArray>{anatomyCut(image, l - 0.12 * w, t - 0.12 * h, r + 0.12 * w, b + 0.12 * h),
                                   anatomyCut(image, l - 0.12 * w, t + 0.45 * h, r + 0.12 * w, b + 0.12 * h)};
    }
    return crops;
}

QList<AnatomyFigure> readAnatomyFigures(const QString& content)
{
    QList<AnatomyFigure> figures;
    const auto parsed = json::tryParse(content);
    if (!parsed || !parsed->is_object())
        return figures;
    const Json* list = jsonread::member(*parsed, "figures");
    if (!list || !list->is_array())
        return figures;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        const Json* box = jsonread::member(entry, "box");
        if (!box || !box->is_array() || box->size() != 4)
            continue;
        AnatomyBox values{};
        for (size_t i = 0; i < 4; ++i) {
            const Json& v = (*box)[i];
            // An entry that is not a number counts as 0; 250 becomes 0.25 and 1200 is cut to 1.
            values[i] = std::clamp((v.is_number() ? v.get<double>() : 0.0) / 1000.0, 0.0, 1.0);
        }
        // This also drops boxes with swapped corners, whose difference is negative.
        if (values[2] - values[0] < 0.02 || values[3] - values[1] < 0.02)
            continue;
        // A name of the wrong type throws here and so discards the whole answer, not just this
        // entry.
        figures << AnatomyFigure{jsonread::trimmedText(entry, "name"), values};
    }
    return figures;
}

QString anatomyCharacterContext(const std::vector<Character>& characters)
{
    QStringList lines;
    for (const Character& character : characters) {
        const QString name = character.name.trimmed();
        if (name.isEmpty())
            continue;
        const QString description = character.description.trimmed();
        lines << (description.isEmpty() ? name : name + QStringLiteral(": ") + description);
    }
    return lines.join(QLatin1Char('\n'));
}

AnatomyCheckService::AnatomyCheckService(ChatCall chat, CropCall crop)
    : m_chat(std::move(chat)), m_crop(std::move(crop))
{
}

Json AnatomyCheckService::figureSearchRequest(const QByteArray& image, const QString& characterContext)
{
    // Naming PNG as the type routes the picture through the provider's encoder in
    // anatomyImageUrl(); the JPEG crops of the figure check are sent unchanged.
    return anatomyRequest(anatomySearchSystemPrompt(),
                          QStringLiteral("Finde die Figuren.") + anatomyCharacterNote(characterContext), {image},
                          QStringLiteral("image/png"), "low");
}

Json AnatomyCheckService::figureCheckRequest(const QList<QByteArray>& crops, const QString& name,
                                             const QString& characterContext)
{
    return anatomyRequest(anatomyFigureSystemPrompt(),
                          QStringLiteral("Figur: ") + (name.isEmpty() ? QStringLiteral("unbekannt") : name)
                              + anatomyCharacterNote(characterContext),
                          crops, QStringLiteral("image/jpeg"), "high");
}

QList<AnatomyIssue> AnatomyCheckService::readFigureIssues(const QString& content, const QString& name)
{
    QList<AnatomyIssue> issues = AnatomyIssue::parseList(content);
    for (AnatomyIssue& issue : issues) {
        QStringList parts;
        if (!name.isEmpty())
            parts << name;
        if (!issue.location.isEmpty())
            parts << issue.location;
        // "Fuchs" and "linke Pfote" become "Fuchs, linke Pfote"; if one of them is empty, the
        // other stands alone without a comma.
        issue.location = parts.join(QStringLiteral(", "));
    }
    return issues;
}

// Starts the search and returns; the remaining stages run from the application's event loop. The
// continuations hold copies of both calls and of the shared run but not the service itself, so the
// service object need not outlive the check.
QFuture<QList<AnatomyIssue>> AnatomyCheckService::check(const QByteArray& image,
                                                        const QString& characterContext) const
{
    auto run = std::make_shared<AnatomyRun>();
    run->promise.start();
    QFuture<QList<AnatomyIssue>> result = run->promise.future();
    // Continuations come back to the UI thread: the crops finish on a worker,
    // and the requests must start where the client lives.
    QObject* home = QCoreApplication::instance();
    const ChatCall chat = m_chat;
    const CropCall crop = m_crop;
    const Json search = figureSearchRequest(image, characterContext);
    // The continuation takes the future instead of its value, so it also runs after a failure;
    // result() then rethrows inside the try block.
    anatomyCall<Json>([&] { return chat(search); })
        .then(home, [run, chat, crop, image, characterContext, home](QFuture<Json> answer) {
            QList<AnatomyFigure> figures;
            try {
                // Figures beyond the limit are dropped in the order the answer lists them.
                figures = readAnatomyFigures(answerContent(answer.result())).mid(0, maxFigures);
            } catch (...) {
                run->fail(anatomyFailure());
                return;
            }
            // An answer without a usable figure counts as a picture without findings, not as a
            // failure.
            if (figures.isEmpty()) {
                run->finish();
                return;
            }
            AnatomyCropRequest request{{}, image};
            for (const AnatomyFigure& figure : std::as_const(figures))
                request.boxes << figure.box;
            anatomyCall<AnatomyCrops>([&] { return crop(request); })
                .then(home, [run, chat, figures, characterContext](QFuture<AnatomyCrops> cropped) {
                    AnatomyCrops crops;
                    try {
                        crops = cropped.result();
                    } catch (...) {
                        // No answer fields are read at this stage, so the error is passed on
                        // unchanged.
                        run->fail(std::current_exception());
                        return;
                    }
                    // An undecodable image comes back without crops and ends the run with no
                    // findings. The smaller count also keeps both figures[i] and crops[i] in
                    // range.
                    const qsizetype count = std::min(figures.size(), crops.size());
                    if (count == 0) {
                        run->finish();
                        return;
                    }
                    // Slots and counter have to be complete before the first check starts, since
                    // each continuation writes its slot and counts down.
                    run->issues.resize(count);
                    run->pending = count;
                    for (qsizetype i = 0; i < count; ++i) {
                        const QString name = figures[i].name;
                        const Json body = figureCheckRequest(crops[i], name, characterContext);
                        anatomyCall<Json>([&] { return chat(body); })
                            .then(QCoreApplication::instance(), [run, i, name](QFuture<Json> checked) {
                                // These continuations run one after another on the application's
                                // thread, so slots, error and counter need no lock.
                                try {
                                    run->issues[i] = readFigureIssues(answerContent(checked.result()), name);
                                } catch (...) {
                                    // First means first to arrive, which need not be the first
                                    // figure in the list.
                                    if (!run->firstError)
                                        run->firstError = anatomyFailure();
                                }
                                // Counted down after success and failure alike; leaving it out
                                // after a failure would keep the caller's future unfinished.
                                if (--run->pending == 0)
                                    run->finish();
                            });
                    }
                });
        });
    return result;
}
