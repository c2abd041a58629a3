/*
 * Shows and edits the picture of one scene: an illustration card with set tabs, picture panel and
 * format box, a history card below it and an optional subjects card. refresh() is the hub: book
 * and visibility changes, the setters and finished preview lookups lead there, and it reads the
 * book again and hands fresh inputs to the panels. Panel buttons come back as string keys;
 * sceneImageOfferedKeys() decides which are offered and runPanelAction() carries them out. Work
 * that takes time runs as futures, guarded by a QPointer because the pane may be gone at their
 * end. Choosing a set's tab changes the view; activatePreviewedSet() switches the book.
 */
#include "screens/scene_editor/scene_image_pane.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/camera/camera_capture_screen.h"
#include "utils/async.h"
#include "screens/image_edit/image_edit_screen.h"
#include "widgets/flow_layout.h"
#include "screens/scene_editor/scene_lightbox.h"
#include "widgets/describe_image_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_file_actions.h"
#include "widgets/image_info_badge.h"
#include "widgets/image_panel.h"
#include "widgets/image_timeline.h"
#include "widgets/resizable_views.h"
#include "widgets/shared_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_viewer.h"
#include "widgets/prompt_dialog.h"
#include "providers/cloud_provider.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QPainter>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Window width in pixels from which refresh() puts the wide gap between the cards: a window of 600
// gets 20, one of 599 gets 8.
constexpr int kPaneWideWindow = 600;

QLabel* paneCardTitle(const QString& icon, const QString& title, QWidget* parent)
{
    auto* label = new EmojiLabel(icon + QStringLiteral("  ") + title, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(15);
    label->setFont(f);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A thin rounded frame, painted: a sheet of its own would send the whole
// pane through the style sheet machinery.
class PaneCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        // The pen is one pixel wide and centred on the path, so the path is moved in by half a
        // pixel: a 100 pixel wide card is framed from 0.5 to 99.5, which keeps the whole stroke
        // inside the widget and on full pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

QWidget* paneCard(QWidget* parent)
{
    auto* card = new PaneCard(parent);
    card->setObjectName(QStringLiteral("sceneImageCard"));
    return card;
}

// The delete question, answered once it closes: 0 cancel (also Escape),
// 1 remove only, 2 move into the tray first. The dialog goes with `context`;
// the answer is then dropped (the future is cancelled).
QFuture<int> paneAskDelete(QWidget* context)
{
    const AppLocalizations& l = uiTexts(context);
    auto* dialog = new QDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l.sceneImgDeleteTitle());
    auto* col = new QVBoxLayout(dialog);
    col->addWidget(paneCardTitle(QStringLiteral("🗑"), l.sceneImgDeleteTitle(), dialog));
    auto* text = new QLabel(l.sceneImgDeleteText(), dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    col->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l.sharedCancel(), QDialogButtonBox::RejectRole);
    QPushButton* remove = buttons->addButton(l.sceneImgDeleteOnly(), QDialogButtonBox::ActionRole);
    QPushButton* tray = buttons->addButton(QStringLiteral("📥 ") + l.sceneImgDeleteToTray(), QDialogButtonBox::AcceptRole);
    tray->setObjectName(QStringLiteral("primaryButton"));
    // Enter takes the tray button, the answer that keeps a copy of the picture.
    tray->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // An ActionRole button does not close a dialog by itself, so the click ends it with its own
    // result code.
    QObject::connect(remove, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    // The code is set by hand because the button box's accepted signal is not connected. Wiring it
    // to accept() would end the dialog with QDialog::Accepted, which is 1 and would be read as
    // "remove only".
    QObject::connect(tray, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
    col->addWidget(buttons);
    return dialogFinished<int>(dialog, [](QDialog& d) {
        // reject() leaves 0, and so do Escape and the window's close button. Folding every other
        // value into 0 means that an unexpected result counts as cancel and deletes nothing.
        const int result = d.result();
        return result == 1 || result == 2 ? result : 0;
    });
}

// Waits for `run` and hands its value to `onDone`, or shows the failure as an error message; both
// happen only while `context` lives. The failure is swallowed here, so the returned future ends
// normally either way and callers cannot tell from it whether the work succeeded.
template <class T>
QFuture<void> paneReport(QFuture<T> run, QWidget* context, std::function<void(const T&)> onDone)
{
    QPointer<QWidget> caller(context);
    // Taking the QFuture rather than the plain value lets a failed run enter this lambda too;
    // result() then throws the stored exception inside the try block.
    return run.then(qApp, [caller, onDone](QFuture<T> done) {
        try {
            const T value = done.result();
            if (caller && onDone)
                onDone(value);
        } catch (...) {
            if (caller)
                showErrorSnackBar(caller, std::current_exception());
        }
    });
}

// The same report for work without a value. `onDone` may be left out when success needs no
// message, as with a picked or dropped file, where the book's change already redraws the pane.
QFuture<void> paneReportVoid(QFuture<void> run, QWidget* context, std::function<void()> onDone = {})
{
    QPointer<QWidget> caller(context);
    return run.then(qApp, [caller, onDone](QFuture<void> done) {
        try {
            // The future is already finished here, so this does not block; it is called because it
            // throws the stored exception, if there is one.
            done.waitForFinished();
            if (caller && onDone)
                onDone();
        } catch (...) {
            if (caller)
                showErrorSnackBar(caller, std::current_exception());
        }
    });
}

/// Gives the Tab stops of `later`, made after the window's order was set,
/// the turns right after those of `earlier`, where they were before it was
/// made on first need.
void followInTabOrder(QWidget* earlier, QWidget* later)
{
    // The focus chain is a ring through the whole window. One full turn finds the last Tab stop of
    // `earlier` and collects those of `later` in their present order. Moving waits until the turn
    // is over, because setTabOrder() rewires the ring being walked.
    QWidget* top = earlier->window();
    QWidget* last = nullptr;
    QList<QWidget*> moved;
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w == earlier || earlier->isAncestorOf(w))
            last = w;
        else if (w == later || later->isAncestorOf(w))
            moved << w;
    }
    // Each stop goes behind the one placed before it, which keeps their order: with A2 as the last
    // stop of `earlier` and B1, B2 to move, the result is A2, B1, B2. Putting both directly behind
    // A2 would give A2, B2, B1.
    for (QWidget* w : moved) {
        // Without a Tab stop in `earlier` there is no place to attach to: the first moved widget
        // stays where it is and the others line up behind it.
        if (last)
            QWidget::setTabOrder(last, w);
        last = w;
    }
}

} // namespace

// ---- the program's answers ------------------------------------------------

bool StandardSceneImageQuestions::cameraAvailable()
{
    // The system's camera list is read once for the whole run: reading it
    // goes through the multimedia back end, which cost every page open about
    // as much as building a card.
    static const bool systemCamera = CameraCapture::isCameraAvailable();
    return systemCamera;
}

QFuture<std::optional<QString>> StandardSceneImageQuestions::capturePhoto(QWidget* context)
{
    // The camera screen reports through a callback; answerLater() turns that into the future which
    // capture() waits for.
    return answerLater<std::optional<QString>>(
        [&](auto done) { CameraCapture::capturePhoto(context, std::move(done)); });
}

QString StandardSceneImageQuestions::pickImageFile(QWidget* context, const QString& title)
{
    return askOpenFileName(context, title, QStringLiteral("Bilder (*.png *.jpg *.jpeg *.webp *.tif *.tiff)"));
}

QString StandardSceneImageQuestions::chooseExportPath(QWidget* context, const QString& title,
                                                      const QString& suggested)
{
    return askSaveFileName(context, title, suggested, QStringLiteral("PNG (*.png)"));
}

QFuture<int> StandardSceneImageQuestions::askDelete(QWidget* context) { return paneAskDelete(context); }

// A clipboard without a picture gives a null QImage, not an error.
QImage StandardSceneImageQuestions::readClipboard() { return QGuiApplication::clipboard()->image(); }

QFuture<bool> StandardSceneImageQuestions::confirmColoring(QWidget* context)
{
    const AppLocalizations& l = uiTexts(context);
    ConfirmOptions options;
    options.confirmLabel = l.imgAiColoringCreate();
    options.destructive = false;
    return confirmLater(context, nullptr, l.sceneImgColoringText(), l.imgAiColoringTitle(), options);
}

QFuture<std::optional<QString>> StandardSceneImageQuestions::confirmDetailPrompt(QWidget* context,
                                                                                 BookEditorProvider& book,
                                                                                 const CloudProvider* cloud,
                                                                                 const QString& prompt)
{
    const AppLocalizations& l = uiTexts(context);
    PromptDialogOptions options;
    options.confirmLabel = l.editInstructionApply();
    // The switch for direct calls is passed to the dialog for administrators alone; without a
    // cloud provider nobody counts as one.
    if (cloud && cloud->isAdminProfile()) {
        // The callback lives in the dialog's options and may be called much later, so it holds the
        // book by shared pointer rather than by the reference passed in.
        auto keep = book.shared_from_this();
        options.onDirectCallChanged = [keep](bool direct) { keep->imageJobs().setImageForceDirect(direct); };
    }
    return answerLater<std::optional<QString>>([&](auto give) {
        openPromptDialog(context, prompt, l.sceneLbDetailTitle(), std::move(options), context, give);
    });
}

QFuture<std::optional<std::pair<int, int>>> StandardSceneImageQuestions::chooseAspect(QWidget* context,
                                                                                      BookEditorProvider& book,
                                                                                      LayoutPrefs* prefs)
{
    using Ratio = std::optional<std::pair<int, int>>;
    // Turns the dialog's own ratio type into a plain pair of width and height. An empty answer
    // stays empty, so callers can tell "nothing chosen" from a ratio.
    return askAspectRatio(context, book.project(), prefs, context).then([](std::optional<AspectRatio> r) {
        return r ? Ratio(std::make_pair(r->width, r->height)) : Ratio();
    });
}

// Lists the action keys a picture panel may offer. The first seven are there under all conditions,
// even while the book is locked; refresh() hides the actions of a locked book through showActions
// instead. Example: a locked book with camera, AI and describer gets those seven plus "camera" and
// "describe", while "coloring" drops out because it needs an unlocked book. A new key also needs
// its branch in runPanelAction().
QStringList sceneImageOfferedKeys(const SceneImageKeyInputs& in)
{
    QStringList keys{QStringLiteral("pick"), QStringLiteral("paste"), QStringLiteral("copy"), QStringLiteral("undo"),
                     QStringLiteral("styleRef"), QStringLiteral("export"), QStringLiteral("delete")};
    if (in.cameraAvailable)
        keys << QStringLiteral("camera");
    if (!in.locked && in.hasTrayPicker)
        keys << QStringLiteral("ablage");
    if (!in.preview && in.hasDraftRedraw)
        keys << QStringLiteral("draftRedraw");
    if (!in.locked && in.hasSketch)
        keys << QStringLiteral("annotate");
    if (in.aiAvailable && !in.locked && in.hasHideCharacter)
        keys << QStringLiteral("hideCharacter");
    // The figure check is the one entry that asks for aiButtonsEnabled as well; for the other AI
    // entries aiAvailable is enough.
    if (in.aiAvailable && in.aiButtonsEnabled && !in.locked && in.hasAnatomyCheck)
        keys << QStringLiteral("anatomy");
    if (in.aiAvailable && !in.locked)
        keys << QStringLiteral("coloring");
    if (in.aiAvailable && in.hasStyleAnalyzer)
        keys << QStringLiteral("analyzeStyle");
    if (in.aiAvailable && in.hasDescriber)
        keys << QStringLiteral("describe");
    return keys;
}

// The scene's title without outer spaces, or a numbered name when nothing is left: a title of two
// spaces at position 3 gives "Szene 3". `position` counts from 1, as SceneImagePane::position()
// does.
QString sceneImageItemName(const QString& title, int position)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Szene %1").arg(position) : trimmed;
}

QString sceneImageExportName(const QString& title, int position)
{
    const QString name = sceneImageItemName(title, position);
    static const QString kept = QStringLiteral("_äöüÄÖÜß -");
    QString out;
    for (const QChar c : name) {
        // isLetterOrNumber() is also true for letters of other scripts and for accented ones, so
        // the ASCII limit has to stand beside it; the German letters come in through `kept`.
        // "Élan" therefore gives "lan".
        const bool ascii = c.unicode() < 128 && (c.isLetterOrNumber());
        if (ascii || kept.contains(c))
            out += c;
    }
    // Dropping characters can bring spaces to the ends again: "! Ende" leaves " Ende", which must
    // not start the file name.
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("szene") : out;
}

// The picture sets worth a tab for this scene: the active one and those known to hold a picture of
// it, in the book's order. Fewer than two tabs offer no choice, so the answer is then empty and
// the tab row hides. Example: A active, B with a picture, C not yet known gives A and B.
std::vector<ImageSet> scenePreviewTabs(const BookEditorProvider& book, const QString& sceneId)
{
    const std::vector<ImageSet> sets = book.sets().imageSets();
    if (sets.size() < 2)
        return {};
    // When no active set is stored, or the stored id names a set that is no longer there, the
    // first set counts as active. previewSet() and rebuildTabs() follow the same rule and must
    // stay in step with it.
    QString active = book.sets().activeImageSetId().value_or(QString());
    if (std::none_of(sets.begin(), sets.end(), [&](const ImageSet& s) { return s.id == active; }))
        active = sets.front().id;
    std::vector<ImageSet> tabs;
    for (const ImageSet& set : sets) {
        // An empty answer means the membership has not been read yet. It counts as "no picture"
        // here, so a tab may appear later, after refreshSetImageCounts() has run.
        if (set.id == active || book.tray().sceneHasImageInSet(sceneId, set).value_or(false))
            tabs.push_back(set);
    }
    if (tabs.size() < 2)
        return {};
    return tabs;
}

// Makes the widgets but shows no scene yet; setScene() chooses one and its refresh() fills them.
// `book` is kept by reference and must outlive the pane. `hooks.questions` must be set, because
// refresh() asks it for the camera.
SceneImagePane::SceneImagePane(BookEditorProvider& book, LayoutPrefs* prefs, LayoutVisibilityProvider* visibility,
                               const SettingsProvider* settings, SceneImageHooks hooks, QWidget* subjectsCard,
                               TimerSource* timers, QWidget* parent)
    : QWidget(parent), m_book(book), m_prefs(prefs), m_visibility(visibility), m_settings(settings),
      m_hooks(std::move(hooks)), m_timers(timers), m_timelineController(std::make_unique<ImageTimelineController>()),
      m_subjects(subjectsCard)
{
    fillLightboxDefaults();
    build();
}

// The new hooks replace the old ones as a whole, filled-in defaults included, so the lightbox gaps
// have to be filled again before refresh() works out the actions on offer.
void SceneImagePane::setHooks(SceneImageHooks hooks)
{
    m_hooks = std::move(hooks);
    fillLightboxDefaults();
    refresh();
}

// Fills the lightbox entries the caller left empty and keeps those already given. Without a
// describer, describeImage stays empty too.
void SceneImagePane::fillLightboxDefaults()
{
    LightboxHooks& lb = m_hooks.lightbox;
    if (!lb.openEditor)
        lb.openEditor = [](QWidget* parent, const QString& file, const QString& saveLabel, const QString& savedMessage,
                           std::function<QFuture<void>(const QByteArray&)> save) {
            ImageEditOptions options;
            options.file = file;
            options.saveLabel = saveLabel;
            options.savedMessage = savedMessage;
            options.onSave = std::move(save);
            showImageEditScreen(parent, std::move(options));
        };
    if (!lb.describeImage && m_hooks.describer) {
        // The pointer is copied out, so the lambda does not reach back into m_hooks, which
        // setHooks() may replace. The describer itself must live as long as the lambda can be
        // called.
        const ImageDescriber* describer = m_hooks.describer;
        lb.describeImage = [describer](QWidget* parent, const QByteArray& bytes) {
            showDescribeImageDialog(parent, *describer, bytes);
        };
    }
}

SceneImagePane::~SceneImagePane()
{
    // The strips hold the controller, which goes with this object's fields:
    // every child widget goes first, wherever a card has put it.
    delete m_history;
    // Direct children are enough, as each takes its own subtree along. A recursive list would also
    // hold grandchildren that are already deleted by the time their turn comes.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// An access object in the hooks decides alone when there is one; otherwise the settings are asked,
// and without settings there is no AI.
bool SceneImagePane::aiAvailable() const
{
    if (m_hooks.access)
        return m_hooks.access->aiAvailable();
    return m_settings && m_settings->aiAvailable();
}

// Asks once per pane and keeps the answer, a "no" included, because refresh() needs it after each
// book change. The kept answer also outlasts setHooks(), even if that brings other questions.
bool SceneImagePane::cameraAvailable()
{
    if (!m_camera) {
        m_camera = m_hooks.questions->cameraAvailable();
    }
    return *m_camera;
}

void SceneImagePane::build()
{
    const AppLocalizations& l = uiTexts(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_illustration = paneCard(this);
    auto* col = new QVBoxLayout(m_illustration);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(paneCardTitle(QStringLiteral("🖼"), l.sceneImgIllustration(), m_illustration));
    header->addStretch(1);
    m_resolution = new ImageResolutionText(m_illustration);
    header->addWidget(m_resolution);
    col->addLayout(header);

    m_tabs = new QWidget(m_illustration);
    new FlowLayout(m_tabs, 6);
    m_tabs->setToolTip(l.sceneImgSetTabsTip());
    // The row stays hidden until rebuildTabs() has at least two sets to show.
    m_tabs->hide();
    col->addWidget(m_tabs);
    // The line of a previewed set, its loading and empty states, are made
    // when a set is first previewed (buildPreviewParts).
    m_panel = new ImagePanel({}, m_prefs, m_timers, m_illustration);
    connectPanel(m_panel);
    col->addWidget(m_panel);
    // The other set's picture panel is made when a set is first previewed
    // (previewPanelForFile), below the main one.
    auto* format = new QHBoxLayout;
    format->addWidget(new QLabel(QStringLiteral("▭  ") + l.sceneImgFormat(), m_illustration));
    m_format = new QComboBox(m_illustration);
    // Narrow windows: the drop-down shortens rather than widening the column.
    m_format->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_format->setMinimumContentsLength(6);
    // Each entry carries its enum value as item data. Saving and refresh() both go through that
    // value, so the order of the entries in the box does not matter.
    for (ImageAspect aspect : enumValues<ImageAspect>())
        m_format->addItem(ImageAspectL10n::displayLabel(aspect, l), int(aspect));
    // `activated` is sent for a choice by the user, not for setCurrentIndex(). That keeps
    // refresh(), which sets the index from the book, from writing the same format back as if it
    // had been edited.
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        if (m_book.sceneById(m_sceneId))
            m_book.texts().setSceneImageAspect(m_sceneId, ImageAspect(m_format->itemData(index).toInt()));
    });
    format->addWidget(m_format, 1);
    col->addLayout(format);
    m_column->addWidget(m_illustration);

    m_historyHost = new QWidget(this);
    auto* hcol = new QVBoxLayout(m_historyHost);
    hcol->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_historyHost);
    // The subjects card is made by the caller, but from here on it is a child of the pane and is
    // deleted with it.
    if (m_subjects) {
        m_subjects->setParent(this);
        m_column->addWidget(m_subjects);
    }
    m_column->addStretch(1);
    // Book changes of the kinds Status and Tray alone do not redraw the pane; the other kinds lead
    // to a full refresh().
    onBookChanged(&m_book, this, bookchanges::allBut(BookChange::Status | BookChange::Tray), &SceneImagePane::refresh);
    if (m_visibility)
        connect(m_visibility, &LayoutVisibilityProvider::changed, this, &SceneImagePane::refresh);
}

// Moves the pane to another scene and drops the preview of the old one. Calling it with the scene
// already shown does nothing, so it also keeps a running preview.
void SceneImagePane::setScene(const QString& sceneId)
{
    if (sceneId == m_sceneId)
        return;
    m_sceneId = sceneId;
    m_previewId.reset();
    // A preview lookup for the old scene may still be under way. With its key gone, its answer no
    // longer matches and is dropped in refreshPreview().
    m_previewKey.clear();
    m_previewFile.reset();
    // placeHistoryCard() keeps the card when its title fits the new scene too, for instance when
    // both have three versions. The timeline inside would then still show the old scene, so it is
    // told directly.
    if (m_history)
        if (auto* timeline = m_history->body() ? m_history->body()->findChild<ImageTimeline*>() : nullptr)
            timeline->setSceneId(sceneId);
    refresh();
}

void SceneImagePane::setCanGenerate(bool canGenerate)
{
    if (canGenerate == m_canGenerate)
        return;
    m_canGenerate = canGenerate;
    refresh();
}

// Empty both for a scene without a picture and for an id the book no longer knows.
std::optional<QString> SceneImagePane::currentImage() const
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    return scene ? m_book.sceneImage(*scene) : std::nullopt;
}

// Place of the scene in the book, counted from 1 as readers see it; 0 when the book does not have
// the scene.
int SceneImagePane::position() const
{
    const std::vector<Scene> scenes = m_book.scenes();
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == m_sceneId)
            return int(i) + 1;
    return 0;
}

// The set being looked at instead of the active one. It is empty when none is chosen, when the
// chosen set has been removed and when the chosen set is the active one, so callers can take "has
// a value" to mean that the picture on show is not the scene's current one.
std::optional<ImageSet> SceneImagePane::previewSet() const
{
    if (!m_previewId)
        return std::nullopt;
    const std::vector<ImageSet> sets = m_book.sets().imageSets();
    QString active = m_book.sets().activeImageSetId().value_or(QString());
    if (std::none_of(sets.begin(), sets.end(), [&](const ImageSet& s) { return s.id == active; }) && !sets.empty())
        active = sets.front().id;
    if (*m_previewId == active)
        return std::nullopt;
    for (const ImageSet& s : sets)
        if (s.id == *m_previewId)
            return s;
    return std::nullopt;
}

void SceneImagePane::choosePreview(const std::optional<QString>& setId)
{
    m_previewId = setId;
    // The id is stored first because previewSet() judges the stored one. A click on the active
    // set's tab, or on one that has gone, thus ends the preview.
    if (!previewSet())
        m_previewId.reset();
    refresh();
}

QFuture<void> SceneImagePane::activatePreviewedSet()
{
    const std::optional<ImageSet> set = previewSet();
    if (!set || m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    QPointer<SceneImagePane> self(this);
    // The preview id is cleared after the switch although previewSet() is empty by then: left in
    // place, it would open the preview again as soon as another set became active. If the switch
    // fails, the error is shown and the preview stays.
    return paneReportVoid(m_book.sets().switchImageSet(set->id), self, [self] {
        if (self)
            self->choosePreview(std::nullopt);
    });
}

QStringList SceneImagePane::tabLabels() const
{
    QStringList out;
    // isVisibleTo() tells whether the row would show inside the pane, so the labels are right even
    // while the pane itself is not on screen.
    if (!m_tabs->isVisibleTo(this))
        return out;
    for (auto* b : m_tabs->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        out << b->text();
    return out;
}

QString SceneImagePane::historyTitle() const
{
    return m_historyTitle;
}

// Brings the tab row in line with the book's sets. It runs on each refresh() and therefore builds
// new buttons only when the key made below has changed.
void SceneImagePane::rebuildTabs()
{
    const AppLocalizations& l = uiTexts(this);
    // The last test asks whether the membership is known at all, not whether the scene has a
    // picture there: a known "no" is a filled optional and starts no reading.
    if (m_book.sets().imageSets().size() >= 2 && !m_membershipAsked && !m_book.sets().imageSets().empty() &&
        !m_book.tray().sceneHasImageInSet(m_sceneId, m_book.sets().imageSets().front())) {
        // The membership of the sets is read once per editor, after this frame.
        m_membershipAsked = true;
        auto keep = m_book.shared_from_this();
        // Posted to the application rather than to the pane, so the reading still takes place when
        // the pane closes first; `keep` holds the book until then.
        QTimer::singleShot(0, qApp, [keep] { keep->sets().refreshSetImageCounts(); });
    }
    const std::vector<ImageSet> tabs = scenePreviewTabs(m_book, m_sceneId);
    if (m_previewId && std::none_of(tabs.begin(), tabs.end(), [&](const ImageSet& s) { return s.id == *m_previewId; })) {
        QPointer<SceneImagePane> self(this);
        // choosePreview() calls refresh(), which would enter this method again halfway through.
        // Ending the preview waits for the event loop, and the lambda looks again whether one is
        // still set.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_previewId)
                self->choosePreview(std::nullopt);
        });
    }
    const std::optional<ImageSet> preview = previewSet();
    QString active = m_book.sets().activeImageSetId().value_or(QString());
    // The key holds the previewed set and the id and name of each tab: previewing b among "Tag"
    // and "Nacht" gives "b|a=Tag|b=Nacht". A renamed set changes it and so gets a new label.
    QString key = preview ? preview->id : QString();
    for (const ImageSet& s : tabs)
        key += QStringLiteral("|") + s.id + QStringLiteral("=") + s.name;
    if (key == m_tabsKey)
        return;
    m_tabsKey = key;
    QLayout* flow = m_tabs->layout();
    // takeAt() only takes the entry out of the layout, so the button and the layout item both have
    // to be deleted by hand.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tabs->setVisible(!tabs.empty());
    const std::vector<ImageSet> sets = m_book.sets().imageSets();
    if (std::none_of(sets.begin(), sets.end(), [&](const ImageSet& s) { return s.id == active; }) && !sets.empty())
        active = sets.front().id;
    for (const ImageSet& s : tabs) {
        const QString name = s.name.isEmpty() ? l.sceneImgSetFallback() : s.name;
        auto* chip = new QPushButton((s.id == active ? QStringLiteral("✎ ") : QString()) + name, m_tabs);
        chip->setCheckable(true);
        // Two different marks: the pencil in the label stands for the active set, the checked
        // state for the set on view. They fall on the same button when nothing is previewed.
        chip->setChecked(preview ? s.id == preview->id : s.id == active);
        chip->setToolTip(l.sceneImgSetTabsTip());
        const QString id = s.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { choosePreview(id); });
        flow->addWidget(chip);
    }
}

// Makes the preview line and the two placeholder labels, once, from refreshPreview(). Their places
// are worked out from the main panel's index in the card's layout, so m_panel has to be in there
// already.
void SceneImagePane::buildPreviewParts()
{
    const AppLocalizations& l = uiTexts(this);
    // The cast holds because build() gives the illustration card a QVBoxLayout.
    auto* col = static_cast<QVBoxLayout*>(m_illustration->layout());
    m_previewLine = new QWidget(m_illustration);
    auto* line = new QHBoxLayout(m_previewLine);
    line->setContentsMargins(0, 0, 0, 0);
    m_previewHint = new QLabel(m_previewLine);
    m_previewHint->setWordWrap(true);
    m_previewHint->setTextFormat(Qt::PlainText);
    line->addWidget(m_previewHint, 1);
    m_activate = new QPushButton(l.sceneImgActivateSet(), m_previewLine);
    connect(m_activate, &QPushButton::clicked, this, [this] { activatePreviewedSet(); });
    line->addWidget(m_activate);
    // Above the main picture panel, under the set tabs.
    col->insertWidget(col->indexOf(m_panel), m_previewLine);
    // Below the main picture panel (and the previewed set's, once made).
    int below = col->indexOf(m_previewPanel ? m_previewPanel : m_panel) + 1;
    m_previewEmpty = new QLabel(l.sceneImgPreviewEmpty(), m_illustration);
    m_previewEmpty->setObjectName(QStringLiteral("scenePreviewEmpty"));
    m_previewEmpty->setAlignment(Qt::AlignCenter);
    m_previewEmpty->setWordWrap(true);
    m_previewEmpty->setFixedHeight(160);
    // The selector names the object, so the border stays on this label and does not spread to
    // other widgets.
    m_previewEmpty->setStyleSheet(
        QStringLiteral("#scenePreviewEmpty { border: 1px solid palette(mid); border-radius: 12px; }"));
    m_previewEmpty->hide();
    col->insertWidget(below++, m_previewEmpty);
    m_previewLoading = new QLabel(QStringLiteral("…"), m_illustration);
    m_previewLoading->setFixedHeight(160);
    static_cast<QLabel*>(m_previewLoading)->setAlignment(Qt::AlignCenter);
    m_previewLoading->hide();
    col->insertWidget(below, m_previewLoading);
}

// Brings the preview line, placeholders and second panel in line with the chosen set. Finding the
// picture takes time, so the first call starts a lookup and shows the loading label; the answer
// calls refresh(), which comes through here again with the result.
void SceneImagePane::refreshPreview()
{
    const std::optional<ImageSet> preview = previewSet();
    // With no preview now and none before, there are no parts to hide, so a pane that is never
    // used for previews does not build them.
    if (!preview && !m_previewLine)
        return;
    if (!m_previewLine)
        buildPreviewParts();
    const AppLocalizations& l = uiTexts(this);
    m_previewLine->setVisible(preview.has_value());
    if (!preview) {
        if (m_previewPanel)
            m_previewPanel->hide();
        m_previewEmpty->hide();
        m_previewLoading->hide();
        m_previewKey.clear();
        m_previewFile.reset();
        return;
    }
    const std::optional<ImageSet> activeSet = m_book.sets().activeImageSet();
    std::vector<ImageSet> sets = m_book.sets().imageSets();
    QString activeName = activeSet ? activeSet->name : (sets.empty() ? QString() : sets.front().name);
    if (activeName.isEmpty())
        activeName = l.sceneImgSetFallback();
    m_previewHint->setText(QStringLiteral("👁  ") +
                           l.sceneEditorSetPreviewHint(preview->name.isEmpty() ? l.sceneImgSetFallback() : preview->name,
                                                       activeName));
    m_activate->setVisible(!m_book.saving().isLocked());
    const QString key = QStringLiteral("preview-") + m_sceneId + QStringLiteral("-") + preview->id;
    // The key names scene and set, so one lookup is started for each new pair. Without this test
    // the refresh() at the end of a lookup would start the next one, without end.
    if (key != m_previewKey) {
        m_previewKey = key;
        m_previewFile.reset();
        QPointer<SceneImagePane> self(this);
        // The answer may come after the pane has gone or moved to another scene or set; the
        // QPointer and the key carried along let the lambda notice both.
        m_book.tray().sceneImageForSet(m_sceneId, *preview).then(qApp, [self, key](QFuture<std::optional<QString>> done) {
            std::optional<QString> file;
            try {
                file = done.result();
            } catch (...) {
            }
            // A failed lookup has left `file` empty and goes on as "no picture". An answer for a
            // pair no longer on view is dropped, so a slow lookup cannot overwrite a newer one.
            if (!self || self->m_previewKey != key)
                return;
            if (file && !QFile::exists(*file)) {
                // A stored name may be bare; the book knows where its files are.
                file = self->m_book.fileForName(*file);
                if (file && !QFile::exists(*file))
                    file.reset();
            }
            self->m_previewFile = file;
            self->refresh();
        });
    }
    // m_previewFile is an optional inside an optional with three states: outer empty means the
    // lookup is still running, inner empty means the set has no picture of this scene, and a path
    // means there is one. Loading label, empty label and panel each belong to one state.
    m_previewLoading->setVisible(!m_previewFile.has_value());
    const bool hasFile = m_previewFile && m_previewFile->has_value();
    m_previewEmpty->setVisible(m_previewFile.has_value() && !hasFile);
    if (hasFile && !m_previewPanel) {
        auto* col = static_cast<QVBoxLayout*>(m_illustration->layout());
        m_previewPanel = new ImagePanel({}, m_prefs, m_timers, m_illustration);
        connectPanel(m_previewPanel);
        m_previewPanel->hide();
        col->insertWidget(col->indexOf(m_panel) + 1, m_previewPanel);
        followInTabOrder(m_panel, m_previewPanel);
    }
    if (m_previewPanel)
        m_previewPanel->setVisible(hasFile);
}

// Collects what the hooks, the book and the AI access allow right now and turns it into action
// keys. refresh() calls it each time, so a lock or a change of access shows at the next refresh.
ImagePanelActions SceneImagePane::panelActions()
{
    ImagePanelActions a;
    SceneImageKeyInputs in;
    in.locked = m_book.saving().isLocked();
    in.aiAvailable = aiAvailable();
    // Without an access object in the hooks, the overload taking the widget answers instead.
    in.aiButtonsEnabled = m_hooks.access ? aiButtonsEnabled(*m_hooks.access) : aiButtonsEnabled(this);
    in.cameraAvailable = cameraAvailable();
    in.hasTrayPicker = m_hooks.offers(SceneEditorHost::Screen::trayPicker);
    in.hasDraftRedraw = bool(m_hooks.draftRedraw);
    in.hasAnatomyCheck = bool(m_hooks.checkAnatomy);
    in.hasHideCharacter = m_hooks.offers(SceneEditorHost::Screen::hideCharacter);
    in.hasSketch = m_hooks.offers(SceneEditorHost::Screen::sketch);
    in.hasStyleAnalyzer = bool(m_hooks.analyzeStyle);
    in.hasDescriber = m_hooks.describer != nullptr;
    for (const QString& key : sceneImageOfferedKeys(in))
        a.keyed.insert(key);
    a.open = true;
    return a;
}

// Wires up a panel; the main and the preview panel share these handlers. The lambdas read m_hooks
// and m_sceneId when the signal comes, so new hooks or another scene need no new connections.
void SceneImagePane::connectPanel(ImagePanel* panel)
{
    connect(panel, &ImagePanel::generateRequested, this, [this] {
        if (m_hooks.generate)
            m_hooks.generate(this, m_sceneId);
    });
    connect(panel, &ImagePanel::openRequested, this, [this] { openLightbox(); });
    connect(panel, &ImagePanel::imageDropped, this, [this](const QString& path) {
        paneReportVoid(m_book.sceneImages().setSceneImageFromFile(m_sceneId, path), this);
    });
    connect(panel, &ImagePanel::setUpAiRequested, this, [this] {
        if (m_hooks.offers(SceneEditorHost::Screen::settings))
            m_hooks.host->showSettings(this);
    });
    connect(panel, &ImagePanel::cancelRequested, this,
            [this] { m_book.imageJobs().cancelSceneGeneration(m_sceneId); });
    connect(panel, &ImagePanel::actionRequested, this, &SceneImagePane::runPanelAction);
}

// Carries out one action key of a panel; an unknown key does nothing. draftRedraw and checkAnatomy
// are called without a test because sceneImageOfferedKeys() lists their keys only when the hook is
// there, so the conditions there and the calls here belong together.
void SceneImagePane::runPanelAction(const QString& key)
{
    // The scene is read now: an action may show another scene's picture next.
    const QString sceneId = m_sceneId;
    if (key == QLatin1String("pick"))
        pickFile();
    else if (key == QLatin1String("paste"))
        pasteImage();
    else if (key == QLatin1String("copy"))
        copyImage();
    else if (key == QLatin1String("camera"))
        capture();
    else if (key == QLatin1String("ablage"))
        imageFromTray();
    else if (key == QLatin1String("draftRedraw"))
        m_hooks.draftRedraw(this, sceneId);
    else if (key == QLatin1String("undo"))
        undo();
    else if (key == QLatin1String("annotate"))
        sceneimagetools::annotate(this, m_book, sceneId, m_hooks);
    else if (key == QLatin1String("hideCharacter"))
        sceneimagetools::hideCharacter(this, m_book, sceneId, m_hooks);
    else if (key == QLatin1String("anatomy"))
        m_hooks.checkAnatomy(this, sceneId);
    else if (key == QLatin1String("coloring"))
        sceneimagetools::createColoringPage(this, m_book, sceneId, m_hooks);
    else if (key == QLatin1String("analyzeStyle"))
        sceneimagetools::analyzeStyle(this, m_book, sceneId, m_hooks);
    else if (key == QLatin1String("styleRef"))
        paneReportVoid(m_book.references().setAsStyleReference(sceneId), this);
    else if (key == QLatin1String("describe"))
        sceneimagetools::describeImage(this, m_book, sceneId, m_hooks);
    else if (key == QLatin1String("export"))
        exportImage();
    else if (key == QLatin1String("delete"))
        deleteImage();
}

// Rereads the book and updates what is on show. Hidden cards are skipped, so their content is
// brought up to date by the refresh() that follows a change of visibility. Without a visibility
// provider both cards show.
void SceneImagePane::refresh()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const int ww = window() ? window()->width() : width();
    const int gap = ww >= kPaneWideWindow ? 20 : 8;
    m_column->setSpacing(gap);
    const bool showIllustration = !m_visibility || m_visibility->showIllustration();
    const bool showHistory = !m_visibility || m_visibility->showIterations();
    m_illustration->setVisible(scene && showIllustration);
    m_historyHost->setVisible(scene && showHistory);
    // An empty or removed scene ends here, with both cards hidden and their old content untouched.
    if (!scene)
        return;
    const std::optional<QString> image = m_book.sceneImage(*scene);
    const bool locked = m_book.saving().isLocked();
    const bool ai = aiAvailable();
    if (showIllustration) {
        rebuildTabs();
        const bool previewing = previewSet().has_value();
        m_resolution->setVisible(!previewing);
        m_resolution->setFile(image, m_book.imageEpoch());
        ImagePanelInputs in;
        in.image = image;
        in.imageRevision = m_book.imageEpoch();
        in.heroTag = QStringLiteral("sceneimg-") + m_sceneId;
        in.canGenerate = m_canGenerate;
        in.showActions = !locked;
        in.aiEnabled = m_hooks.access ? aiButtonsEnabled(*m_hooks.access) : aiButtonsEnabled(this);
        in.cameraAvailable = cameraAvailable();
        in.isStyleReference = m_book.references().isStyleReference(scene->imageFile);
        in.generating = m_book.imageJobs().isGeneratingScene(m_sceneId);
        in.retrying = m_book.imageJobs().isRetryingAfterTimeout();
        in.showAnnotate = !m_settings || m_settings->useAnnotateImage();
        in.showHideCharacter = !m_settings || m_settings->useFindGame();
        in.showColoringPage = !m_settings || m_settings->useColoringPage();
        m_panel->setActions(panelActions());
        m_panel->setInputs(in);
        m_panel->setVisible(!previewing);
        // This has to run before the block below: it makes m_previewPanel once a file is known and
        // resets m_previewFile when scene or set have changed. The block relies on both.
        refreshPreview();
        if (previewing && m_previewFile && m_previewFile->has_value()) {
            ImagePanelInputs pin = in;
            pin.image = **m_previewFile;
            // Both panels exist at the same time for one scene, so the preview's tag has to differ
            // from the main one. Actions and the generating state are switched off as well, since
            // they concern the scene's own picture.
            pin.heroTag += QStringLiteral("-preview");
            pin.showActions = false;
            pin.generating = false;
            m_previewPanel->setActions(panelActions());
            m_previewPanel->setInputs(pin);
        }
        const int at = m_format->findData(int(m_book.sceneAspect(*scene)));
        // findData() gives -1 for a format the box does not list; the box then keeps its entry
        // instead of going blank.
        if (at >= 0 && m_format->currentIndex() != at)
            m_format->setCurrentIndex(at);
        m_format->setEnabled(!locked);
        Q_UNUSED(ai);
    }
    if (showHistory)
        rebuildHistory();
}

void SceneImagePane::rebuildHistory()
{
    // Building the card loads the versions, and a changed count asks for a
    // rebuild from inside: it waits for the card under construction and then
    // replaces it, so only one card is ever up.
    if (m_buildingHistory) {
        m_historyStale = true;
        return;
    }
    // The rollback clears the flag on each way out, exceptions included. A flag left standing
    // would turn every later rebuild into a mere note.
    const QScopedValueRollback building(m_buildingHistory, true);
    // Example: the card is built for a count of 0, loading then finds 3 versions, and the nested
    // call only sets m_historyStale. The second round builds the card for 3. The loop ends once
    // the title and arrows fit, as placeHistoryCard() then returns without building.
    do {
        m_historyStale = false;
        placeHistoryCard();
    } while (m_historyStale);
}

// Puts up the history card for the present version count, or keeps the standing one if title and
// arrows would be the same. Keeping it saves loading the versions again on each refresh().
void SceneImagePane::placeHistoryCard()
{
    const AppLocalizations& l = uiTexts(this);
    const int count = m_book.sceneImages().sceneVersionCount(m_sceneId);
    const QString title = count == 0 ? l.sceneImgHistory() : l.sceneEditorImageHistoryCount(count);
    // Stepping back and forth needs at least two versions.
    const bool arrows = count >= 2;
    const QString key = title + (arrows ? QStringLiteral("/a") : QStringLiteral("/-"));
    if (m_history && key == m_historyTitle + (m_history->property("arrows").toBool() ? QStringLiteral("/a")
                                                                                      : QStringLiteral("/-")))
        return;
    m_historyTitle = title;
    // One controller for the pane's life: the strip and the header arrows
    // both hold it. Every earlier card goes, not only the last one known.
    delete m_history;
    qDeleteAll(m_historyHost->findChildren<CollapsibleCard*>(QString(), Qt::FindDirectChildrenOnly));
    TimelineArrows* trailing = nullptr;
    if (arrows) {
        ImageTimelineController* c = m_timelineController.get();
        trailing = new TimelineArrows;
        // The arrows are the context of their own connections, which end with them. The bare
        // controller pointer is good for as long, because the pane's destructor deletes its child
        // widgets before the controller goes.
        connect(trailing, &TimelineArrows::previousRequested, trailing, [c] { c->previous(); });
        connect(trailing, &TimelineArrows::nextRequested, trailing, [c] { c->next(); });
    }
    QPointer<SceneImagePane> self(this);
    m_history = new CollapsibleCard(
        QStringLiteral("🕘"), title, QStringLiteral("collapse.iterations"), m_prefs,
        CollapsibleCard::HostedBodyBuilder([self](QWidget* host) -> QWidget* {
            if (!self)
                return new QWidget(host);
            return new ImageTimeline(self->m_book, self->m_sceneId, self->m_timelineController.get(), self->m_prefs,
                                     self->m_hooks.lightbox, ImageTimelineSeams::standard(), host);
        }),
        true, {}, trailing, m_historyHost);
    // Kept on the card so that the next call can compare it; m_historyTitle holds just the title.
    m_history->setProperty("arrows", arrows);
    m_historyHost->layout()->addWidget(m_history);
}

// ---- actions --------------------------------------------------------------

QFuture<void> SceneImagePane::deleteImage()
{
    if (!m_book.sceneById(m_sceneId))
        return QtFuture::makeReadyFuture();
    QPointer<SceneImagePane> self(this);
    const QString sceneId = m_sceneId;
    QFuture<int> asked = m_hooks.questions->askDelete(this);
    return asked
        .then(qApp,
              [self, sceneId](int answer) {
                  // The question was about one scene. If the pane shows another by the time it is
                  // answered, nothing is deleted.
                  if (answer == 0 || !self || self->m_sceneId != sceneId)
                      return QtFuture::makeReadyFuture();
                  return self->removeImage(sceneId, answer == 2);
              })
        .unwrap();
}

QFuture<void> SceneImagePane::removeImage(const QString& sceneId, bool intoTray)
{
    // Read again once the question closed: the book may have changed meanwhile.
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (!scene)
        return QtFuture::makeReadyFuture();
    const std::optional<QString> file = m_book.sceneImage(*scene);
    QPointer<SceneImagePane> self(this);
    // Asked to keep a picture that no longer exists, it falls back to plain removal, and the
    // message says "removed" instead of "moved".
    const bool toTray = intoTray && file;
    // Both steps work on the book through this shared pointer, so a removal already begun is
    // finished even if the pane closes; only the message is then left out.
    auto book = m_book.shared_from_this();
    QFuture<void> first = QtFuture::makeReadyFuture();
    if (toTray) {
        const QString name = sceneImageItemName(scene->title, position());
        first = m_book.tray().addAssetImageFromFile(*file, true, name, uiTexts(this).sceneEditorIllustrationAssetTitle(name));
    }
    QFuture<void> run = first.then(qApp, [book, sceneId](QFuture<void> done) {
                                 // Throws the error of a failed tray copy, which skips the line
                                 // below. The order matters: the scene loses its picture only
                                 // after the copy has succeeded.
                                 done.waitForFinished();
                                 return book->sceneImages().clearSceneImage(sceneId);
                             })
                            .unwrap();
    return paneReportVoid(run, self, [self, toTray] {
        const AppLocalizations& l = uiTexts(self);
        showSnack(self, toTray ? l.sceneImgMovedToTray() : l.sceneImgRemoved(), SnackKind::success);
    });
}

void SceneImagePane::exportImage()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const std::optional<QString> file = scene ? m_book.sceneImage(*scene) : std::nullopt;
    // A file implies a scene, so `scene` can be used further down without another test.
    if (!file)
        return;
    const QString title = uiTexts(this).sceneImgExportTitle();
    // The callback holds its own share of the questions, so it does not depend on m_hooks, which
    // setHooks() may replace in the meantime.
    std::shared_ptr<SceneImageQuestions> questions = m_hooks.questions;
    // The shared writer keeps PNG files byte for byte and encodes any other
    // stored format as PNG, so the ".png" file is what its name says.
    saveImageFileAsPng(this, file, sceneImageExportName(scene->title, position()),
                       [questions, title](QWidget* context, const QString& suggested) {
                           return questions->chooseExportPath(context, title, suggested);
                       });
}

void SceneImagePane::copyImage()
{
    const std::optional<QString> file = currentImage();
    if (!file)
        return;
    const AppLocalizations& l = uiTexts(this);
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) {
        showSnack(this, l.sceneEditorError(f.errorString()), SnackKind::error);
        return;
    }
    // The stored file's bytes are handed over as they are; a false answer means they could not be
    // put on the clipboard, and that is reported apart from a file that would not open.
    if (writeClipboardImage(f.readAll()))
        showSnack(this, l.sceneImgCopied(), SnackKind::success);
    else
        showSnack(this, l.sceneEditorError(l.sceneImgCopyFailed()), SnackKind::error);
}

QFuture<void> SceneImagePane::pasteImage()
{
    // Book and scene id are fixed now, so the picture goes to the scene that was on view when
    // pasting began, even if the pane has moved on.
    auto book = m_book.shared_from_this();
    const QString sceneId = m_sceneId;
    return pasteImageInto(
        this, [book, sceneId](const QByteArray& bytes) { return book->sceneImages().setSceneImageFromBytes(sceneId, bytes); },
        uiTexts(this).sceneImgPasteWhat(), [questions = m_hooks.questions] { return questions->readClipboard(); });
}

QFuture<void> SceneImagePane::undo()
{
    QPointer<SceneImagePane> self(this);
    return paneReport<bool>(m_book.sceneImages().undoSceneImage(m_sceneId), self, [self](const bool& did) {
        const AppLocalizations& l = uiTexts(self);
        // "Nothing to undo" is an ordinary answer, told as information; real failures go through
        // paneReport() as errors.
        showSnack(self, did ? l.sceneImgUndoDone() : l.sceneImgUndoNone(), did ? SnackKind::success : SnackKind::info);
    });
}

QFuture<void> SceneImagePane::capture()
{
    // The photo goes to the scene it was taken for.
    QPointer<SceneImagePane> self(this);
    QFuture<std::optional<QString>> photo = m_hooks.questions->capturePhoto(this);
    return photo
        .then(this,
              [self, sceneId = m_sceneId](const std::optional<QString>& path) {
                  // No path means no photo was taken: the scene keeps its picture and no message
                  // appears.
                  if (!self || !path)
                      return QtFuture::makeReadyFuture();
                  return paneReportVoid(self->m_book.sceneImages().setSceneImageFromFile(sceneId, *path), self);
              })
        .unwrap();
}

QFuture<void> SceneImagePane::pickFile()
{
    const QString title = uiTexts(this).sceneImgPickTitle();
    const QString path = m_hooks.questions->pickImageFile(this, title);
    // An empty path stands for a closed dialog, which is no error.
    if (path.isEmpty())
        return QtFuture::makeReadyFuture();
    return paneReportVoid(m_book.sceneImages().setSceneImageFromFile(m_sceneId, path), this);
}

QFuture<void> SceneImagePane::imageFromTray()
{
    if (!m_hooks.offers(SceneEditorHost::Screen::trayPicker))
        return QtFuture::makeReadyFuture();
    // The picker stays open while the book changes; the answer goes to the
    // scene it was asked for, and only while the pane lives.
    QPointer<SceneImagePane> self(this);
    const QString sceneId = m_sceneId;
    return m_hooks.host->pickTrayImage(this, m_book)
        .then(qApp,
              [self, sceneId](std::optional<QString> path) {
                  if (!self || !path)
                      return QtFuture::makeReadyFuture();
                  return paneReportVoid(self->m_book.sceneImages().setSceneImageFromFile(sceneId, *path), self);
              })
        .unwrap();
}

void SceneImagePane::openLightbox()
{
    // Without a picture there is nothing to enlarge, so the request is ignored.
    if (!currentImage())
        return;
    SceneLightbox::open(this, m_book, m_sceneId, m_prefs, m_settings, m_hooks);
}

#include "moc_scene_image_pane.cpp"
