/*
 * Sends the story tools' requests to the chat endpoint and delivers the answers as futures. A
 * typical call builds a body or prompt pair, passes it through send() and content(), which extract
 * the answer's text, and lets a reader turn that into a value. Proofreading and the figure check
 * need several requests in a row: a shared run object holds their state, its step() sends the next
 * request, and the continuation stores the answer and calls step() again. When nothing is left,
 * step() completes the promise; an error goes to fail(), which hands over the findings gathered so
 * far.
 */
#include "services/openai/story_tools_service.h"

#include "services/openai/ai_models.h"
#include "services/openai/anatomy_check_service.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_facts.h"
#include "services/openai/story_tools_images.h"
#include "services/openai/story_tools_review.h"
#include "services/openai/story_tools_writing.h"
#include "utils/image_codec.h"
#include "utils/worker_task.h"

#include <QPromise>

using namespace storytools;

namespace {

const QString kStoryToolsChatPath = QStringLiteral("/v1/chat/completions");

// Lets an exception thrown before a request is under way reach the caller the same way as a failed
// request.
template <class T>
QFuture<T> storyToolsFailed(std::exception_ptr error)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

/// Proofreading state between its strictly sequential requests.
struct ProofreadingRun : std::enable_shared_from_this<ProofreadingRun> {
    std::function<QFuture<Json>(const Json&)> send;
    // Used at three points: to derive the page labels, to decide on the whole-book request, and to
    // filter the findings at the end.
    QSet<ProofCategory> categories;
    BookLanguage language = BookLanguage::de;
    std::function<void()> onConsistencyStage;
    StoryToolsService::Progress onPage;
    QList<ProofSceneItem> items;
    // Derived from categories before the first step. An empty list skips the page requests
    // altogether.
    QStringList labels;
    // Index of the next page to send, and at the same time the number of pages already started.
    int next = 0;
    // Set before the whole-book request goes out, so that the step after its answer finishes the
    // run instead of sending it again.
    bool consistencyDone = false;
    QList<ProofFinding> findings;
    QPromise<QList<ProofFinding>> promise;

    // Does one piece of work per call: a page request, the whole-book request or the final result.
    // With three scenes and the categories spelling and consistency, calls one to three send
    // pages, the fourth sends the whole book and the fifth completes the promise. At most one
    // request is open at a time, so the state needs no lock.
    void step()
    {
        try {
            if (!labels.isEmpty() && next < items.size()) {
                const ProofSceneItem& item = items[next];
                // Advanced before the progress call, which therefore counts from one: the first of
                // three pages reports 1 and 3.
                ++next;
                if (onPage)
                    onPage(next, static_cast<int>(items.size()));
                request(proofPagePrompt(labels, language, item), item.number);
                return;
            }
            // A contradiction between scenes needs at least two of them, so a single page goes
            // without this request.
            if (!consistencyDone && categories.contains(ProofCategory::consistency) && items.size() >= 2) {
                consistencyDone = true;
                if (onConsistencyStage)
                    onConsistencyStage();
                // No single page belongs to this request, so findings without an index get scene
                // 0.
                request(proofConsistencyPrompt(language, items), 0);
                return;
            }
        } catch (...) {
            // Also receives what the progress callbacks throw, so such an error ends the run
            // through the future and does not escape from a continuation.
            fail(std::current_exception());
            return;
        }
        // The model may name a category the user did not choose, and unknown names are read as
        // other. Such findings are dropped here, once the requests are done.
        QList<ProofFinding> kept;
        for (const ProofFinding& f : std::as_const(findings)) {
            if (categories.contains(f.category))
                kept << f;
        }
        promise.addResult(kept);
        promise.finish();
    }

    void request(const PromptPair& prompt, qint64 defaultScene)
    {
        // The continuation holds this pointer and so keeps the run alive until the answer arrives;
        // once proofreadBook has returned, nothing else owns it.
        auto self = shared_from_this();
        // Takes the future and not its value, so that it runs after a failed request too. With a
        // plain Json parameter Qt would skip it, and fail() would not be reached. If the answer is
        // already there, it runs at once inside this call.
        send(findingsRequest(prompt)).then([self, defaultScene](QFuture<Json> answer) {
            try {
                // result() rethrows the error of a failed request, so transport errors and
                // malformed answers meet in the same handler.
                self->findings << readFindings(answerContent(answer.result()), defaultScene);
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            self->step();
        });
    }

    // Ends the run for good, as no step() follows. The exception carries the original cause and
    // the findings collected up to then, so earlier pages are not lost to the caller.
    void fail(std::exception_ptr cause)
    {
        promise.setException(std::make_exception_ptr(ProofreadingInterrupted(messageOf(cause), detailOf(cause), cause, findings)));
        promise.finish();
    }

    /// The German text of the failure; a technical one keeps its text for the log only.
    static QString messageOf(const std::exception_ptr& cause)
    {
        // Rethrowing is the way to learn the type behind an exception_ptr.
        try {
            std::rethrow_exception(cause);
        } catch (const UserError& e) {
            return e.userMessage();
        } catch (...) {
            return QString::fromUtf8(AiAnswerFormatException::defaultMessage());
        }
    }
    // Handlers are tried in order, so a UserError supplies its own detail, other standard
    // exceptions their what() text, and anything else an empty string.
    static QString detailOf(const std::exception_ptr& cause)
    {
        try {
            std::rethrow_exception(cause);
        } catch (const UserError& e) {
            return e.detail();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return {};
        }
    }
};

/// Consistency check state between its strictly sequential requests.
struct ConsistencyRun : std::enable_shared_from_this<ConsistencyRun> {
    std::function<QFuture<Json>(const Json&)> send;
    std::function<QString(const QByteArray&)> dataUrl;
    // Built once before the first step and shared by the requests, since the figure and the rules
    // stay the same from scene to scene.
    QString system;
    QString name;
    StoryToolsService::Progress onProgress;
    QByteArray reference;
    QList<SceneIllustration> illustrations;
    int next = 0;
    QList<CharacterConsistencyFinding> findings;
    QPromise<QList<CharacterConsistencyFinding>> promise;

    // Sends one illustration per call, paired with the same reference picture, and completes the
    // promise when none is left. With an empty list of illustrations the first call already
    // delivers an empty result.
    void step()
    {
        if (next >= illustrations.size()) {
            promise.addResult(findings);
            promise.finish();
            return;
        }
        // A copy, because the continuation needs the scene's number and title after this call has
        // returned.
        const SceneIllustration scene = illustrations[next];
        ++next;
        try {
            if (onProgress)
                onProgress(next, static_cast<int>(illustrations.size()));
            auto self = shared_from_this();
            send(consistencyRequest(system, name, dataUrl(reference), dataUrl(scene.image), scene.number))
                .then([self, scene](QFuture<Json> answer) {
                    try {
                        // An answer that readConsistency cannot use leaves out this scene and the
                        // run goes on. A failed request throws from result() and ends it.
                        if (auto finding = readConsistency(answerContent(answer.result()), scene))
                            self->findings << *finding;
                    } catch (...) {
                        self->fail(std::current_exception());
                        return;
                    }
                    self->step();
                });
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Borrows the message helpers of ProofreadingRun, so both jobs describe the same cause in the
    // same words.
    void fail(std::exception_ptr cause)
    {
        promise.setException(std::make_exception_ptr(
            ConsistencyCheckInterrupted(ProofreadingRun::messageOf(cause), ProofreadingRun::detailOf(cause), cause, findings)));
        promise.finish();
    }
};

} // namespace

// An empty function selects the standard image encoder, so m_imageDataUrl can be called later
// without a check.
StoryToolsService::StoryToolsService(OpenAiClient& client, ImageDataUrl imageDataUrl)
    : m_client(client), m_imageDataUrl(imageDataUrl ? std::move(imageDataUrl) : ImageDataUrl(imagecodec::openAiImageDataUrl))
{
}

// Converts an exception thrown by postJson itself into a failed future, so callers have one path
// for errors instead of two.
QFuture<Json> StoryToolsService::send(const Json& body) const
{
    try {
        return m_client.postJson(kStoryToolsChatPath, body);
    } catch (...) {
        return storyToolsFailed<Json>(std::current_exception());
    }
}

// The continuation takes the value, so a failed request skips it and passes its error on. What
// answerContent throws becomes the error of the returned future.
QFuture<QString> StoryToolsService::content(const Json& body) const
{
    return send(body).then([](const Json& answer) { return answerContent(answer); });
}

QString StoryToolsService::dataUrl(const QByteArray& image) const { return m_imageDataUrl(image); }

// A null model selects kChatModel. The answer is trimmed here, so methods built on it need not do
// so.
QFuture<QString> StoryToolsService::chat(const QString& system, const QString& user, const char* model) const
{
    return content(chatBody(model ? model : aimodels::kChatModel, system, user)).then([](const QString& text) {
        return text.trimmed();
    });
}

// The caller receives ownership of the stream. Unlike chat(), nothing is trimmed or collected
// here.
std::unique_ptr<OpenAiChatStream> StoryToolsService::streamText(const QString& system, const QString& user) const
{
    return m_client.postJsonStream(chatBody(aimodels::kWritingModel, system, user));
}

QFuture<QString> StoryToolsService::developStory(const QString& idea, BookLanguage language,
                                                 std::optional<int> maxWords, std::optional<int> minWords,
                                                 const QString& setting) const
{
    const PromptPair p = developPrompt(idea, language, maxWords, minWords, setting);
    // Developing, revising, rhyming and translating a text name the writing model explicitly;
    // callers of chat() that leave the model out get the general one.
    return chat(p.system, p.user, aimodels::kWritingModel);
}

QFuture<QString> StoryToolsService::reviseText(const QString& instruction, BookLanguage language,
                                               const QString& text) const
{
    const PromptPair p = revisePrompt(instruction, language, text);
    return chat(p.system, p.user, aimodels::kWritingModel);
}

QFuture<QString> StoryToolsService::rhymeText(BookLanguage language, const QString& text, bool playful) const
{
    const PromptPair p = rhymePrompt(language, text, playful);
    return chat(p.system, p.user, aimodels::kWritingModel);
}

QFuture<QString> StoryToolsService::simplerWord(const QString& context, BookLanguage language,
                                                const QString& word) const
{
    const PromptPair p = simplerWordPrompt(context, language, word);
    return chat(p.system, p.user);
}

QFuture<QString> StoryToolsService::translateText(bool keepMarkdown, const QString& targetLanguage,
                                                  const QString& text) const
{
    // A blank text comes back unchanged, whitespace included, and costs no request.
    if (text.trimmed().isEmpty())
        return QtFuture::makeReadyFuture(text);
    const PromptPair p = translatePrompt(keepMarkdown, targetLanguage, text);
    return chat(p.system, p.user, aimodels::kWritingModel);
}

QFuture<ExtractedSubjects> StoryToolsService::extractSubjects(BookLanguage language, const QString& story) const
{
    return content(extractSubjectsRequest(language, story)).then([](const QString& c) { return readSubjects(c); });
}

QFuture<StoryBible> StoryToolsService::generateStoryBible(const QString& characters, BookLanguage language,
                                                          const QString& story) const
{
    return content(storyBibleRequest(characters, language, story)).then([](const QString& c) {
        return readStoryBible(c);
    });
}

QFuture<QStringList> StoryToolsService::checkBibleContradictions(const StoryBible& bible, BookLanguage language,
                                                                 const QString& story) const
{
    // With an empty bible there is nothing the story could contradict, so the result is ready at
    // once without a request.
    if (bible.isEmpty())
        return QtFuture::makeReadyFuture(QStringList());
    return content(bibleContradictionsRequest(bible, language, story)).then([](const QString& c) {
        return readContradictions(c);
    });
}

QFuture<QList<NameProposal>> StoryToolsService::generateNames(const QString& context, const QString& wish,
                                                              const QString& kind, BookLanguage language) const
{
    return content(namesRequest(context, wish, kind, language)).then([](const QString& c) { return readNames(c); });
}

QFuture<QString> StoryToolsService::describeImage(const QByteArray& image, const QString& knownSubjects,
                                                  BookLanguage language, DescribeMode mode) const
{
    // The picture is encoded while the arguments are evaluated, before send() runs. An exception
    // from the encoder therefore leaves this method directly and is not stored in the future; the
    // same holds for the other single-picture methods that call dataUrl().
    return content(describeImageRequest(dataUrl(image), knownSubjects, language, mode)).then([](const QString& c) {
        return c.trimmed();
    });
}

QFuture<StyleAnalysis> StoryToolsService::analyzeStyle(const QByteArray& image) const
{
    return content(analyzeStyleRequest(dataUrl(image))).then([](const QString& c) { return readStyle(c); });
}

QFuture<QString> StoryToolsService::altText(const QByteArray& image, BookLanguage language) const
{
    return content(altTextRequest(dataUrl(image), language)).then([](const QString& c) { return c.trimmed(); });
}

QFuture<QStringList> StoryToolsService::readImageTexts(const QByteArray& image) const
{
    return content(readImageTextsRequest(dataUrl(image))).then([](const QString& c) { return answerLines(c); });
}

QFuture<QStringList> StoryToolsService::extractIsbns(const QByteArray& image) const
{
    return content(extractIsbnsRequest(dataUrl(image))).then([](const QString& c) { return answerLines(c); });
}

QFuture<PromptCoaching> StoryToolsService::coachImagePrompt(const QString& bibleContext, const QString& characters,
                                                            const QString& idea, BookLanguage language,
                                                            const QString& sceneText) const
{
    return content(coachImagePromptRequest(bibleContext, characters, idea, language, sceneText))
        .then([](const QString& c) { return readCoaching(c); });
}

QFuture<QString> StoryToolsService::suggestIllustrationIdea(const QString& characters, const QString& objects,
                                                            BookLanguage language, const QString& places,
                                                            const QString& sceneText, const QString& setting,
                                                            const QString& absent, const QString& bible) const
{
    const PromptPair p =
        illustrationIdeaPrompt(characters, objects, language, places, sceneText, setting, absent, bible);
    return chat(p.system, p.user);
}

QFuture<QString> StoryToolsService::suggestCoverPrompt(ColorMode colorMode, BookLanguage language,
                                                       const QString& story, const QString& stylePrompt,
                                                       bool hasStyleReferences) const
{
    const PromptPair p = coverPrompt(colorMode, language, story, stylePrompt, hasStyleReferences);
    return chat(p.system, p.user);
}

QFuture<QString> StoryToolsService::suggestBackCoverPrompt(ColorMode colorMode, BookLanguage language,
                                                           const QString& story, const QString& stylePrompt,
                                                           bool hasStyleReferences) const
{
    const PromptPair p = backCoverPrompt(colorMode, language, story, stylePrompt, hasStyleReferences);
    return chat(p.system, p.user);
}

QFuture<QString> StoryToolsService::summarizeBlurb(BookLanguage language, const QString& story,
                                                   const QString& title) const
{
    const PromptPair p = blurbPrompt(language, story, title);
    return chat(p.system, p.user);
}

QFuture<ReadabilityReport> StoryToolsService::analyzeReadability(BookLanguage language,
                                                                 const QList<ReadabilityPage>& pages,
                                                                 const QString& wholeText,
                                                                 const QString& targetAge) const
{
    // The target age is captured by value, since the continuation may run after the caller's
    // string is gone. The reader needs it to complete the report.
    return content(readabilityRequest(language, pages, wholeText, targetAge)).then([targetAge](const QString& c) {
        return readReadability(c, targetAge);
    });
}

QFuture<QList<TitleProposal>> StoryToolsService::suggestTitles(const QString& characters, BookLanguage language,
                                                               const QString& story, const QString& summary) const
{
    return content(titlesRequest(characters, language, story, summary)).then([](const QString& c) {
        // An answer without a single title is no answer: the caller says so.
        QList<TitleProposal> titles = readTitles(c);
        if (titles.isEmpty())
            throw AiAnswerFormatException();
        return titles;
    });
}

QFuture<QStringList> StoryToolsService::suggestSceneTitles(BookLanguage language, const QString& sceneText) const
{
    // Unlike suggestTitles, an empty list counts as a valid result here, so the caller has to
    // expect one.
    return content(sceneTitlesRequest(language, sceneText)).then([](const QString& c) { return readSceneTitles(c); });
}

// Both callbacks may be empty functions. If no chosen category leads to a request, the future is
// finished with an empty list before this method returns.
QFuture<QList<ProofFinding>> StoryToolsService::proofreadBook(const QSet<ProofCategory>& categories,
                                                              BookLanguage language,
                                                              std::function<void()> onConsistencyStage,
                                                              Progress onPage,
                                                              const QList<ProofSceneItem>& items) const
{
    auto run = std::make_shared<ProofreadingRun>();
    // Captures the service itself, and later steps call it from continuations, so the service must
    // outlive the run.
    run->send = [this](const Json& body) { return send(body); };
    run->categories = categories;
    run->language = language;
    run->onConsistencyStage = std::move(onConsistencyStage);
    run->onPage = std::move(onPage);
    run->items = items;
    run->labels = proofPageLabels(categories);
    run->promise.start();
    QFuture<QList<ProofFinding>> result = run->promise.future();
    // The first step runs in the caller's thread, so onPage can be called for the first page
    // before the caller holds the future. Later steps run wherever the previous answer is
    // delivered.
    run->step();
    return result;
}

// The result can hold fewer findings than there are illustrations, since unusable answers are
// skipped; match them by scene number and not by position.
QFuture<QList<CharacterConsistencyFinding>> StoryToolsService::checkCharacterConsistency(
    const QString& description, const QString& name, BookLanguage language, Progress onProgress,
    const QByteArray& referenceImage, const QList<SceneIllustration>& illustrations) const
{
    auto run = std::make_shared<ConsistencyRun>();
    run->send = [this](const Json& body) { return send(body); };
    run->dataUrl = m_imageDataUrl;
    run->system = consistencySystemPrompt(description, name, language);
    run->name = name;
    run->onProgress = std::move(onProgress);
    run->reference = referenceImage;
    run->illustrations = illustrations;
    run->promise.start();
    QFuture<QList<CharacterConsistencyFinding>> result = run->promise.future();
    run->step();
    return result;
}

QFuture<QList<AnatomyIssue>> StoryToolsService::checkAnatomy(const QByteArray& image,
                                                             const QString& characterContext) const
{
    const AnatomyCheckService service([this](const Json& body) { return send(body); },
                                      [](const AnatomyCropRequest& request) {
                                          // The worker task gets its own copy of the request,
                                          // because it may run after the reference passed to this
                                          // lambda has become invalid.
                                          return runWorkerTask([request] { return cropAnatomyFigures(request); });
                                      });
    return service.check(image, characterContext);
}

QFuture<MarketingKit> StoryToolsService::generateMarketingKit(const MarketingBook& book, bool kdp,
                                                              BookLanguage language, MarketingPlatform platform,
                                                              MarketingTone tone) const
{
    // An unreadable answer arrives as an empty kit in a successful future; the future fails only
    // if the request or the extraction of its text does.
    return content(marketingKitRequest(book, kdp, language, platform, tone)).then([](const QString& c) {
        return readMarketingKit(c);
    });
}

QFuture<QStringList> StoryToolsService::marketingItems(const QString& characters, const QString& instruction,
                                                       BookLanguage language, const QString& story,
                                                       const QString& summary, const QString& title) const
{
    return content(marketingItemsRequest(characters, instruction, language, story, summary, title))
        .then([](const QString& c) { return readMarketingItems(c); });
}

QFuture<QString> StoryToolsService::marketingText(const QString& author, const QString& characters,
                                                  const QString& instruction, BookLanguage language,
                                                  const QString& story, const QString& summary,
                                                  const QString& title) const
{
    // Author and figures lead the argument list here and in the prompt function. As these are
    // plain strings, a swapped pair would compile without complaint.
    const PromptPair p = marketingTextPrompt(author, characters, instruction, language, story, summary, title);
    return chat(p.system, p.user);
}
