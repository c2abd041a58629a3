/*
 * Runs the AI picture flow of a scene, for the editor and for the scene list, and hooks it into
 * the scene editor. A run picks the idea text, composes a prompt from it and the book's data, lets
 * the user edit that prompt unless quick generation is on, and sends the request through a guard.
 * The image path is read before the request and again after it; only a changed path leads to the
 * celebration and, in the editor, the optional anatomy check. The steps are chained futures whose
 * continuations watch the illustrator through a QPointer, because it is a child of its view and
 * can vanish while a dialog or request is still open. A small foldable tile for showing a prompt
 * lives here too.
 */
#include "screens/scene_editor/scene_illustration.h"

#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/editor_common/book_print_size.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_suggestions.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/openai/image_generator.h"
#include "widgets/dialog_answer.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/confetti.h"
#include "widgets/shared_icons.h"
#include "widgets/widget_texts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <variant>

// Sorts an exception into a failed service call (true) or a fault in the program (false) by
// rethrowing it and seeing which handler takes it. The listed standard types count as program
// faults; everything else, such as a std::runtime_error or a thrown value outside std::exception,
// counts as a service failure. Null gives false.
bool isServiceFailure(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::bad_cast&) {
        // The bad_* types here and below derive from std::exception, not from std::logic_error, so
        // without handlers of their own they would fall through to the last one and count as
        // service failures.
        return false;
    } catch (const std::bad_function_call&) {
        return false;
    } catch (const std::bad_optional_access&) {
        return false;
    } catch (const std::bad_variant_access&) {
        return false;
    } catch (...) {
        return true;
    }
}

// Adapts a call without a value to the bool version of the guard: success becomes a placeholder
// true, which the follow-up step ignores.
QFuture<void> guardAiCall(QWidget* context, std::function<QFuture<void>()> action, std::function<QFuture<void>()> onDone)
{
    // A void call answers a placeholder, so the one guard covers both.
    std::function<QFuture<bool>()> wrapped = [action] {
        return action().then(QCoreApplication::instance(), [](QFuture<void> done) {
            // Rethrows a failure stored in the finished future, so the guard sees it. Without this
            // line a failed call would turn into true and onDone would run.
            done.waitForFinished();
            return true;
        });
    };
    // Stays empty when onDone is empty. Wrapping it regardless would give a callable that throws
    // std::bad_function_call once invoked.
    std::function<QFuture<void>(bool)> next;
    if (onDone)
        next = [onDone](bool) { return onDone(); };
    return guardAiCall<bool>(context, std::move(wrapped), std::move(next));
}

namespace {

QFuture<void> sceneIllustrationDone()
{
    return QtFuture::makeReadyFuture();
}

/// The prompt phrase of a chosen block, empty when unset.
template <class E>
QString sceneIllustrationPhrase(const std::optional<E>& value)
{
    return value ? promptPhrase(*value) : QString();
}

} // namespace

// The view becomes the QObject parent, so the illustrator is destroyed with it. The book is held
// by reference and has to outlive both.
SceneIllustrator::SceneIllustrator(BookEditorProvider& book, QWidget* view)
    : QObject(view)
    , m_book(book)
    , m_view(view)
{
}

SceneIllustrator::~SceneIllustrator() = default;

void SceneIllustrator::setEnv(SceneIllustratorEnv env)
{
    m_env = std::move(env);
}

// An access object given in the environment wins; otherwise the lookup starts at the view, or at
// the illustrator itself once the view is gone.
const AiAccess& SceneIllustrator::access() const
{
    return m_env.access ? *m_env.access : aiAccessOf(m_view ? static_cast<QObject*>(m_view) : this);
}

// Reads a settings switch by name. Without settings the two switches that trigger extra behaviour
// are off while "playful_effects" is on; an unknown name gives false, so a misspelt one silently
// disables its feature.
bool SceneIllustrator::flag(const char* which) const
{
    const SettingsProvider* s = m_env.settings;
    const QByteArray key(which);
    if (key == "quick_generate")
        return s && s->quickGenerate();
    if (key == "auto_anatomy_check")
        return s && s->autoAnatomyCheck();
    if (key == "playful_effects")
        return !s || s->playfulEffects();
    return false;
}

// The text a picture is drawn from: the idea, or the page text when the idea is blank, trimmed
// either way. Texts shown in the editor replace both stored ones together, even when empty. With
// the stored idea "A fox", a cleared idea field and " The fox runs. " on the page, the result is
// "The fox runs.", not the old idea.
QString SceneIllustrator::baseText(const Scene& scene) const
{
    QString idea = scene.illustrationIdea;
    QString text = scene.sceneText;
    if (m_env.fieldTexts) {
        if (const auto shown = m_env.fieldTexts(scene.id)) {
            idea = shown->first;
            text = shown->second;
        }
    }
    idea = idea.trimmed();
    return idea.isEmpty() ? text.trimmed() : idea;
}

// Mixes two sources: the text flags come from the scene passed in, while cast, places, elements,
// setting and style reference are read from the book at each call. Recomposing in an open dialog
// therefore picks up changes to the book, but not to the scene copy.
QString SceneIllustrator::composePrompt(const Scene& scene, const QString& idea, const PromptChoices& choices) const
{
    ScenePromptInput in;
    in.idea = idea;
    in.characters = m_book.sceneList().sceneCharacterContext(scene.id);
    in.places = m_book.sceneList().scenePlacesContext(scene.id);
    in.elements = m_book.sceneList().sceneElementsContext(scene.id);
    in.absent = m_book.sceneList().sceneAbsentContext(scene.id);
    in.setting = m_book.project().setting;
    // A style chosen for this picture replaces the book's style; the two are not combined.
    in.style = choices.style ? *choices.style : m_book.project().stylePrompt;
    in.colorMode = m_book.colorMode();
    in.perspective = choices.perspective;
    in.containsText = scene.containsText;
    in.textContent = scene.textContent;
    in.withStyleReference = m_book.references().hasStyleReference();
    in.blocks.mood = sceneIllustrationPhrase(choices.mood);
    in.blocks.shotSize = sceneIllustrationPhrase(choices.shotSize);
    in.blocks.dayTime = sceneIllustrationPhrase(choices.dayTime);
    in.blocks.weather = sceneIllustrationPhrase(choices.weather);
    in.blocks.expression = sceneIllustrationPhrase(choices.expression);
    in.blocks.textSpace = sceneIllustrationPhrase(choices.textSpace);
    // Built once, on first use, and shared by later calls; it serves when the book has no prompt
    // builder of its own.
    static const PromptBuilder fallbackBuilder;
    const PromptBuilder* builder = m_book.promptBuilder();
    return (builder ? *builder : fallbackBuilder).generationPrompt(in);
}

bool SceneIllustrator::allIllustrated() const
{
    return m_book.imageJobs().allScenesIllustrated();
}

// Hidden scenes are skipped, and a book without a visible scene gives false, so an empty book
// never counts as complete. Only the stored file name is tested, not whether the file exists.
bool SceneIllustrator::allVisibleIllustrated() const
{
    bool any = false;
    for (const Scene& s : m_book.scenes()) {
        if (s.hidden)
            continue;
        any = true;
        if (!s.imageFile || s.imageFile->trimmed().isEmpty())
            return false;
    }
    return any;
}

// Empty for an unknown scene. generateWith and finishRun compare two of these paths to tell
// whether a picture arrived.
std::optional<QString> SceneIllustrator::currentImagePath(const QString& sceneId) const
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (!scene)
        return std::nullopt;
    return m_book.sceneImage(*scene);
}

// The big burst and the message are for the run that completes the book. wasAllIllustrated has to
// be measured before the request, with the same visibleOnly rule as here. Going from 4 of 5
// pictures to 5 of 5 gives the big burst; redrawing one when all 5 exist gives the small one. With
// playful effects off, the message is left out too.
void SceneIllustrator::celebrateGeneration(bool wasAllIllustrated, bool visibleOnly)
{
    if (!flag("playful_effects") || !m_view)
        return;
    auto burst = [this](bool big) {
        if (m_env.celebrate)
            m_env.celebrate(m_view, big);
        else
            celebrate(m_view, big);
    };
    const bool allNow = visibleOnly ? allVisibleIllustrated() : allIllustrated();
    if (!wasAllIllustrated && allNow) {
        burst(true);
        showSnack(m_view, uiTexts(m_view).sceneIllAllIllustrated());
    } else {
        burst(false);
    }
}

// Starts the editor flow for callers that don't wait for it. The continuation takes the future
// itself, so it also runs after a failure, and both handlers keep the exception from escaping into
// the event loop.
void SceneIllustrator::generate(const QString& sceneId)
{
    run(sceneId).then(QCoreApplication::instance(), [](QFuture<void> done) {
        // A program fault was passed on; it is reported where it happened.
        try {
            done.waitForFinished();
        } catch (const std::exception& e) {
            qWarning("scene illustration: %s", e.what());
        } catch (...) {
            qWarning("scene illustration failed");
        }
    });
}

QFuture<void> SceneIllustrator::run(const QString& sceneId)
{
    return runFlow(sceneId, false);
}

QFuture<void> SceneIllustrator::runFromList(const QString& sceneId)
{
    return runFlow(sceneId, true);
}

// The common flow. From the list it uses stored texts and empty choices, and offers no reference,
// page size or direct call options; from the editor it uses the shown texts and the scene's saved
// choices. A missing view, refused AI access or an unknown scene ends it early with a finished
// future.
QFuture<void> SceneIllustrator::runFlow(QString sceneId, bool fromList)
{
    QWidget* view = m_view;
    if (!view)
        return sceneIllustrationDone();
    const AppLocalizations& t = uiTexts(view);
    // The list only shows a short message when AI is unavailable; the editor leaves the answer to
    // the user to ensureAiAllowed.
    if (fromList) {
        if (!access().aiAvailable()) {
            showSnack(view, t.aiNeedsApiKey());
            return sceneIllustrationDone();
        }
    } else if (!ensureAiAllowed(view, &access())) {
        return sceneIllustrationDone();
    }
    const std::optional<Scene> found = m_book.sceneById(sceneId);
    if (!found)
        return sceneIllustrationDone();
    // A copy, because the compose callback keeps using the scene after this method has returned.
    const Scene scene = *found;

    const QString idea = fromList ? [&] {
        const QString own = scene.illustrationIdea.trimmed();
        return own.isEmpty() ? scene.sceneText.trimmed() : own;
    }()
                                  : baseText(scene);
    // The list starts from empty choices; the editor from the scene's own.
    const PromptChoices stored =
        fromList ? PromptChoices{} : PromptChoices::tryDecode(scene.promptBlocks).value_or(PromptChoices{});
    // Remembers the choices behind the latest composed prompt. The dialog hands back only text, so
    // generateWith gets the choices to store from here.
    auto lastComposed = std::make_shared<PromptChoices>(stored);
    QPointer<SceneIllustrator> self(this);
    auto compose = [self, scene, idea, lastComposed](const PromptChoices& choices) {
        *lastComposed = choices;
        return self ? self->composePrompt(scene, idea, choices) : QString();
    };
    // This first call also sets lastComposed to the stored choices, which is what quick generation
    // then saves again.
    const QString initial = compose(stored);
    // Shared with the open dialog, which switches references off in it.
    auto excluded = std::make_shared<QSet<QString>>();

    QFuture<std::optional<QString>> asked;
    if (flag("quick_generate")) {
        asked = QtFuture::makeReadyFuture(std::optional<QString>(initial));
    } else {
        PromptDialogOptions o;
        PromptComposer composer;
        composer.compose = compose;
        composer.initialChoices = stored;
        composer.visibleBlocks = {PromptBlock::perspective, PromptBlock::shotSize, PromptBlock::mood,
                                  PromptBlock::expression,  PromptBlock::dayTime,  PromptBlock::weather,
                                  PromptBlock::style};
        o.composer = composer;
        o.blockGuides = m_env.blockGuides;
        o.resolution = enumFromName<ImageResolution>(m_book.project().imageResolution);
        o.aspect = m_book.sceneAspect(scene);
        BookEditorProvider* book = &m_book;
        // Resolution and aspect are written to the book as soon as the dialog reports them,
        // without waiting for the prompt to be confirmed.
        o.onResolutionChanged = [book](ImageResolution r) {
            BookDetailsUpdate u;
            u.imageResolution = r;
            book->details().updateBookDetails(u).then(QCoreApplication::instance(), [](QFuture<void> done) {
                try {
                    done.waitForFinished();
                } catch (...) {
                    // The book state reports failed writes itself.
                }
            });
        };
        o.onAspectChanged = [book, sceneId](ImageAspect a) { book->texts().setSceneImageAspect(sceneId, a); };
        o.prefs = m_env.prefs;
        o.cloud = m_env.cloud;
        o.book = &m_book;
        o.usage = m_env.usage;
        if (!fromList) {
            o.references = m_book.references().referenceInfos(scene);
            // A raw pointer into the shared set. It stays valid after this method returns because
            // the continuation `go` below holds a share of that set.
            o.excludedReferences = excluded.get();
            const PageSizeMm page = bookPrintSizeMm(m_book);
            o.pageSizeMm = QSizeF(page.width, page.height);
            o.directCall = m_book.imageService() && m_book.imageService()->forceDirect();
            // The callback is set only for an admin profile; other profiles still get the current
            // value in directCall.
            if (m_env.cloud && m_env.cloud->isAdminProfile())
                o.onDirectCallChanged = [book](bool on) { book->imageJobs().setImageForceDirect(on); };
        }
        const QString title = fromList
                                  ? t.bookEditorGenerateImageTitle(scene.title.trimmed().isEmpty()
                                                                       ? t.sceneIllSceneFallback()
                                                                       : scene.title.trimmed())
                                  : t.sceneEdGenerate();
        // An injected dialog answers at once with its return value. The built-in one answers later
        // through `give`; the lambda around it captures locals by reference, so it must run before
        // this method returns.
        if (m_env.promptDialog)
            asked = QtFuture::makeReadyFuture(m_env.promptDialog(view, initial, title, std::move(o)));
        else
            asked = answerLater<std::optional<QString>>(
                [&](auto give) { openPromptDialog(view, initial, title, std::move(o), this, give); });
    }
    auto go = [self, sceneId, fromList, lastComposed, excluded](const std::optional<QString>& prompt) {
        return self ? self->generateWith(sceneId, fromList, *lastComposed, *excluded, prompt) : sceneIllustrationDone();
    };
    return afterAnswer(asked, this, go);
}

// The step after the prompt dialog. No prompt means it was cancelled, and a blank one is treated
// the same: nothing is stored and nothing is sent.
QFuture<void> SceneIllustrator::generateWith(const QString& sceneId, bool fromList, const PromptChoices& composed,
                                             const QSet<QString>& excluded, const std::optional<QString>& prompt)
{
    QPointer<SceneIllustrator> self(this);
    if (!m_view || !prompt || prompt->trimmed().isEmpty())
        return sceneIllustrationDone();
    // Stored before the request, so the choices outlive a failed one; the
    // composed choices win over a hand edit of the text.
    if (!fromList)
        m_book.texts().setScenePromptBlocks(sceneId, composed.encode());
    // Both values must be read before the request starts, since finishRun compares them with the
    // state afterwards. The list counts visible scenes only, the editor asks the image jobs.
    const bool wasAll = fromList ? allVisibleIllustrated() : allIllustrated();
    const std::optional<QString> before = currentImagePath(sceneId);
    const QString chosen = *prompt;
    // The request captures the book and copies of its arguments, not the illustrator, so it does
    // not depend on the view staying open. Only the follow-up does, and it is skipped once the
    // illustrator is gone.
    return guardAiCall(
        m_view, [book = &m_book, sceneId, chosen, excluded] { return book->imageJobs().generateSceneImage(sceneId, chosen, excluded); },
        [self, sceneId, before, wasAll, fromList]() {
            return self ? self->finishRun(sceneId, before, wasAll, fromList) : sceneIllustrationDone();
        });
}

// An unchanged path is taken as no new picture, so nothing is celebrated or checked. This relies
// on a new picture getting a new path: overwriting the same file would go unnoticed.
QFuture<void> SceneIllustrator::finishRun(const QString& sceneId, const std::optional<QString>& pathBefore,
                                          bool wasAll, bool fromList)
{
    if (!m_view || currentImagePath(sceneId) == pathBefore)
        return sceneIllustrationDone();
    celebrateGeneration(wasAll, fromList);
    if (fromList || !flag("auto_anatomy_check") || !m_env.checkAnatomy)
        return sceneIllustrationDone();
    return checkAnatomy(sceneId, true);
}

// Assembles the check from callbacks: one loads the picture, one sends a fix instruction as an
// image edit. The characters are copied once at the start, unlike the picture. Does nothing
// without a view or a check function.
QFuture<void> SceneIllustrator::checkAnatomy(const QString& sceneId, bool automatic)
{
    if (!m_view || !m_env.checkAnatomy)
        return sceneIllustrationDone();
    AnatomyCheckRun check;
    check.check = m_env.checkAnatomy;
    check.automatic = automatic;
    check.characters = m_book.characters();
    QPointer<SceneIllustrator> self(this);
    // Every pass reads the newest picture: a fix stores a new version.
    check.loadImage = [self, sceneId] {
        return loadImageFileBytes(self ? self->currentImagePath(sceneId) : std::nullopt);
    };
    BookEditorProvider* book = &m_book;
    check.applyFix = [book, sceneId](const QString& instruction) { return book->imageJobs().editSceneImage(sceneId, instruction); };
    if (m_env.runAnatomy)
        return m_env.runAnatomy(m_view, std::move(check));
    return runAnatomyCheck(m_view, std::move(check), &access());
}

// Lets `pick` choose a file and makes it the scene's picture. No choice, or an illustrator that is
// gone by then, ends quietly without touching the scene.
QFuture<void> SceneIllustrator::pickFromTray(const QString& sceneId,
                                             std::function<QFuture<std::optional<QString>>(QWidget*)> pick)
{
    if (!m_view || !pick)
        return sceneIllustrationDone();
    QPointer<SceneIllustrator> self(this);
    return pick(m_view)
        .then(QCoreApplication::instance(),
              [self, sceneId](QFuture<std::optional<QString>> done) -> QFuture<void> {
                  // Rethrows when picking failed, so the failure reaches the caller through the
                  // returned future.
                  const std::optional<QString> file = done.result();
                  if (!self || !file)
                      return sceneIllustrationDone();
                  return self->m_book.sceneImages().setSceneImageFromFile(sceneId, *file);
              })
        .unwrap();
}

// Builds the tile folded: the header shows the down arrow and the box is hidden. Both have to
// match the initial m_expanded, or the first setExpanded call could return early without
// correcting them.
LastPromptTile::LastPromptTile(const QString& title, const QString& prompt, QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_header = new EmojiToolButton(this);
    m_header->setObjectName(QStringLiteral("lastPromptHeader"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setAutoRaise(true);
    m_header->setText(QStringLiteral("🕘  ") + title + QStringLiteral("  ▾"));
    // Keeps the bare title, so setExpanded can rebuild the header text without taking the icon and
    // arrow apart.
    m_header->setProperty("title", title);
    col->addWidget(m_header);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("lastPromptBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the background and rounding don't spread to the label inside;
    // it has to match the object name set above.
    m_box->setStyleSheet(QStringLiteral("#lastPromptBox { background: rgba(103, 80, 164, 0.08);"
                                        " border-radius: 8px; }"));
    auto* inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(10, 8, 10, 8);
    m_text = new QLabel(prompt, m_box);
    // Shows the prompt literally; otherwise the label might interpret parts that look like markup
    // as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    inner->addWidget(m_text);
    col->addWidget(m_box);
    m_box->hide();
    connect(m_header, &QToolButton::clicked, this, &LastPromptTile::toggle);
}

void LastPromptTile::setPrompt(const QString& prompt)
{
    m_text->setText(prompt);
}

QString LastPromptTile::prompt() const
{
    return m_text->text();
}

// Repeating the current state changes nothing. Otherwise the box and the arrow switch together, so
// the header keeps matching what is visible.
void LastPromptTile::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_box->setVisible(expanded);
    const QString title = m_header->property("title").toString();
    m_header->setText(QStringLiteral("🕘  ") + title + (expanded ? QStringLiteral("  ▴") : QStringLiteral("  ▾")));
}

// The editor's hook-up of the flows: the editor's fields count while it
// shows the scene asked for, and only then does a suggestion refill them.
void SceneEditorBody::setupIllustration()
{
    m_illustrator = new SceneIllustrator(m_book, this);
    // The environment is filled with copies, so m_env and m_prefs must be set before this method
    // runs; later changes to them don't reach the illustrator by themselves.
    SceneIllustratorEnv ill;
    ill.settings = m_env.settings;
    ill.cloud = m_env.cloud;
    ill.prefs = m_prefs;
    ill.blockGuides = m_env.blockGuides;
    ill.usage = m_env.usage;
    ill.checkAnatomy = m_env.checkAnatomy;
    QPointer<SceneEditorBody> self(this);
    ill.fieldTexts = [self](const QString& sceneId) -> std::optional<std::pair<QString, QString>> {
        // No value makes baseText fall back to the stored texts, so a run for another scene never
        // picks up the fields of the one on screen.
        if (!self || self->m_sceneId != sceneId)
            return std::nullopt;
        return std::make_pair(self->m_textPane->ideaEdit()->toPlainText(),
                              self->m_textPane->textEdit()->toPlainText());
    };
    m_illustrator->setEnv(std::move(ill));

    m_suggestions = new SceneSuggestions(m_book, this);
    SceneSuggestionsEnv sug;
    sug.ai = m_env.textAi;
    sug.prefs = m_prefs;
    sug.pageText = [self](const QString& sceneId) -> std::optional<QString> {
        if (!self || self->m_sceneId != sceneId)
            return std::nullopt;
        return self->m_textPane->textEdit()->toPlainText();
    };
    sug.applied = [self](const QString& sceneId) {
        // The user may have moved to another scene while the suggestion was pending; refreshing
        // then would reload fields the suggestion has nothing to do with.
        if (self && self->m_sceneId == sceneId)
            self->refresh();
    };
    m_suggestions->setEnv(std::move(sug));

    // These handlers read m_sceneId when the signal arrives, so they act on the scene shown at
    // that moment and need no reconnecting when the scene changes.
    connect(m_textPane, &SceneTextPane::titleSuggestRequested, this, [this] { m_suggestions->suggestTitle(m_sceneId); });
    connect(m_textPane, &SceneTextPane::ideaSuggestRequested, this, [this] { m_suggestions->suggestIdea(m_sceneId); });
    connect(m_textPane, &SceneTextPane::redrawRequested, this,
            [this] { m_suggestions->draftRedraw(m_sceneId, true); });
    connect(m_textPane, &SceneTextPane::coachRequested, this, [this] {
        // Asked again at the click, before m_env.host is used, rather than relying on the
        // availability passed to the pane during setup.
        if (offers(SceneEditorHost::Screen::coach))
            m_env.host->openCoach(this, m_book, m_sceneId);
    });
    m_textPane->setCoachAvailable(offers(SceneEditorHost::Screen::coach));
}

#include "moc_scene_illustration.cpp"
