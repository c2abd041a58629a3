/*
 * Shows one scene's picture over a darkened window and runs the picture tools on it. Buttons,
 * shortcuts and the refine bar lead to move(), applyEdit(), cropImage(), reformatAspect() or
 * upscale(); the work itself is done by the book's controllers. Their results come back as book
 * changes, which call refresh(); that derives the visible state from the book and m_index and ends
 * in relayout(). Questions and jobs finish later, so the scene id is fixed when they start, and
 * m_closing or a guarded pointer is checked before the box is used again.
 */
#include "screens/scene_editor/scene_lightbox.h"

#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/editor_common/book_print_size.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_info_badge.h"
#include "widgets/image_lightbox.h"
#include "widgets/image_viewer.h"
#include "widgets/prompt_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kLightboxEdge = 24;
// Counted from the top of the box, not from the inset area: with the 24 pixel edge, the bar starts
// 60 pixels below the top of the tool row.
constexpr int kLightboxBarTop = 84;

QToolButton* lightboxIconButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    // The plain rule would colour disabled buttons white as well, so the second rule is what makes
    // a disabled tool look different.
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 20px; padding: 4px; }"
                                    "QToolButton:disabled { color: rgba(255,255,255,90); }"));
    return b;
}

/// The undismissable wait of the upscale.
QDialog* lightboxProgress(QWidget* parent, const QString& text)
{
    auto* dialog = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setModal(true);
    auto* col = new QHBoxLayout(dialog);
    auto* bar = new QProgressBar(dialog);
    // A range of 0 to 0 makes the bar a busy indicator, since no progress figures arrive from the
    // enlargement.
    bar->setRange(0, 0);
    bar->setMaximumWidth(48);
    col->addWidget(bar);
    col->addWidget(new QLabel(text, dialog));
    dialog->installEventFilter(dialog);
    // show() returns at once, unlike exec(), so the caller can start the job while the dialog is
    // up. The caller also has to end and delete it.
    dialog->show();
    return dialog;
}

} // namespace

// With a history of a, b, c and the instruction b the result is b, a, c. The comparison is exact,
// so entries that differ in case or inner spacing stay separate.
QStringList rememberLightboxDetail(const QStringList& history, const QString& instruction)
{
    QStringList out{instruction};
    for (const QString& entry : history)
        if (entry != instruction)
            out << entry;
    // Cutting from the back drops the oldest entry: 20 stored entries and a new one make 21, and
    // the last one goes.
    while (out.size() > kLightboxDetailHistoryLimit)
        out.removeLast();
    return out;
}

// Blankness is tested on a trimmed copy but the string is kept as stored, in its stored order. The
// length limit is not applied here; a longer list is cut when the next instruction is remembered.
QStringList parseLightboxDetailHistory(const QString& stored)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    QStringList out;
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    for (const QJsonValue& v : doc.array())
        if (v.isString() && !v.toString().trimmed().isEmpty())
            out << v.toString();
    return out;
}

bool isAtPrintQuality(QSize pixels, QSizeF pageMm)
{
    // A default QSize is -1 by -1 and stops here. A size of 0 by 0 is valid for Qt and fails below
    // with 0 dpi.
    if (!pixels.isValid())
        return false;
    const auto dpi = [](int px, double mm) { return mm <= 0 ? 0.0 : px / (mm / 25.4); };
    return dpi(pixels.width(), pageMm.width()) >= 300 && dpi(pixels.height(), pageMm.height()) >= 300;
}

// Creates the child widgets once; what they show is left to refresh(). Both refresh() and
// relayout() use the child pointers unchecked, so a new child must exist before the calls at the
// end. The book is held by reference and must outlive the box.
SceneLightbox::SceneLightbox(BookEditorProvider& book, const QString& sceneId, LayoutPrefs* prefs,
                             const SettingsProvider* settings, SceneImageHooks hooks, QWidget* window)
    : QWidget(window), m_book(book), m_prefs(prefs), m_settings(settings), m_hooks(std::move(hooks)), m_window(window)
{
    setObjectName(QStringLiteral("sceneLightbox"));
    // close() also deletes the box, which is why callbacks that may run later hold a QPointer to
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    const AppLocalizations& l = uiTexts(this);
    const std::vector<Scene> scenes = m_book.scenes();
    // An id that is not in the book leaves m_index at 0, so the first scene is shown.
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == sceneId)
            m_index = int(i);
    // Without preferences the history starts empty and lasts only as long as this box.
    if (m_prefs)
        m_history = parseLightboxDetailHistory(m_prefs->string(QLatin1String(kLightboxDetailHistoryKey), QStringLiteral("[]")));

    m_picture = new LightboxPicture(this);
    connect(m_picture, &LightboxPicture::clicked, this, &SceneLightbox::closeBox);
    m_empty = new QLabel(l.sceneLbNoImage(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    m_busy = new QWidget(this);
    m_busy->setAttribute(Qt::WA_StyledBackground);
    m_busy->setStyleSheet(QStringLiteral("background: rgba(0,0,0,138);"));
    auto* busyCol = new QVBoxLayout(m_busy);
    busyCol->addStretch(1);
    auto* spin = new QProgressBar(m_busy);
    spin->setRange(0, 0);
    spin->setMaximumWidth(120);
    busyCol->addWidget(spin, 0, Qt::AlignHCenter);
    m_busyText = new QLabel(m_busy);
    // The style sheet of the busy layer has no selector and so reaches its children; without the
    // transparent background the label would darken its own rectangle a second time.
    m_busyText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    busyCol->addWidget(m_busyText, 0, Qt::AlignHCenter);
    busyCol->addStretch(1);

    m_prev = lightboxIconButton(QStringLiteral("‹"), l.sceneLbPrev(), this);
    m_next = lightboxIconButton(QStringLiteral("›"), l.sceneLbNext(), this);
    // This replaces the whole style sheet of the icon button. No disabled colour is needed,
    // because refresh() hides the arrows at the ends instead of disabling them.
    for (QToolButton* b : {m_prev, m_next})
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 56px; }"));
    connect(m_prev, &QToolButton::clicked, this, [this] { move(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { move(1); });

    m_top = new QWidget(this);
    auto* top = new QHBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(m_top);
    // The title is text from the book; as plain text, any tags in it are shown as typed instead of
    // being rendered.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,160); border-radius: 6px;"
                                          " padding: 4px 10px;"));
    top->addWidget(m_title);
    top->addStretch(1);
    m_promptButton = lightboxIconButton(QStringLiteral("📝"), l.imgLightboxShowPrompt(), m_top);
    m_describeButton = lightboxIconButton(QStringLiteral("🔎"), l.imgLightboxDescribe(), m_top);
    m_cropButton = lightboxIconButton(QStringLiteral("✂"), l.imgLightboxCrop(), m_top);
    m_aspectButton = lightboxIconButton(QStringLiteral("⇔"), l.imgViewerReformat(), m_top);
    m_upscaleButton = lightboxIconButton(QStringLiteral("HD"), l.imgViewerUpscale(), m_top);
    m_closeButton = lightboxIconButton(QStringLiteral("✕"), l.sceneLbClose(), m_top);
    for (QToolButton* b :
         {m_promptButton, m_describeButton, m_cropButton, m_aspectButton, m_upscaleButton, m_closeButton})
        top->addWidget(b);
    // The scene is looked up at the click, so the dialog gets the prompt and style of the scene
    // shown now, not of the one the box was opened with.
    connect(m_promptButton, &QToolButton::clicked, this, [this] {
        const std::optional<Scene> s = m_book.sceneById(shownSceneId());
        if (s)
            showImagePromptDialog(this, s->lastImagePrompt.value_or(QString()), m_book.project().stylePrompt);
    });
    connect(m_describeButton, &QToolButton::clicked, this, [this] {
        const std::optional<Scene> s = m_book.sceneById(shownSceneId());
        const std::optional<QString> file = s ? m_book.sceneImage(*s) : std::nullopt;
        if (!file || !m_hooks.lightbox.describeImage)
            return;
        QFile f(*file);
        // The hook receives the whole encoded file as bytes. A file that can't be opened ends the
        // click without a message.
        if (f.open(QIODevice::ReadOnly))
            m_hooks.lightbox.describeImage(this, f.readAll());
    });
    connect(m_cropButton, &QToolButton::clicked, this, &SceneLightbox::cropImage);
    connect(m_aspectButton, &QToolButton::clicked, this, [this] { reformatAspect(); });
    connect(m_upscaleButton, &QToolButton::clicked, this, [this] { upscale(); });
    connect(m_closeButton, &QToolButton::clicked, this, &SceneLightbox::closeBox);

    m_badge = new ImageInfoBadge(this);
    m_bar = new RefineBar({}, RefineBar::PositionToggle | RefineBar::HistoryMenu, m_history, this);
    connect(m_bar, &RefineBar::applyRequested, this, [this] { applyEdit(); });
    // Only the place of the bar changes, so a new layout is enough and the book need not be read
    // again.
    connect(m_bar, &RefineBar::positionToggleRequested, this, [this] {
        m_barAtTop = !m_barAtTop;
        relayout();
    });
    // A picked entry is only put into the field with the cursor at its end, so it can be changed
    // before it is applied.
    connect(m_bar, &RefineBar::historyPicked, this, [this](const QString& entry) {
        m_bar->setText(entry);
        m_bar->field()->setCursorPosition(int(entry.size()));
    });

    m_keys = new LightboxShortcuts(this);
    connect(m_keys, &LightboxShortcuts::previousRequested, this, [this] { move(-1); });
    connect(m_keys, &LightboxShortcuts::nextRequested, this, [this] { move(1); });
    connect(m_keys, &LightboxShortcuts::closeRequested, this, [this] { closeBox(); });
    if (m_window) {
        // The box is a child outside any layout of the window, so it has to watch the window's
        // resizes itself to keep covering it.
        m_window->installEventFilter(this);
        setGeometry(m_window->rect());
    }
    // Jobs are among the watched changes because the busy layer and the disabled tools depend on
    // them. The first refresh() is called by hand, as nothing has changed yet.
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Pictures | BookChange::Jobs | BookChange::ImageSets, &SceneLightbox::refresh);
    refresh();
}

SceneLightbox::~SceneLightbox() = default;

// The parent is the context's top-level window, so the box covers all of it and not just the
// calling pane. With no context the box has no parent and opens as a window of its own. It deletes
// itself on closing, so the returned pointer is valid only until then.
SceneLightbox* SceneLightbox::open(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                                   LayoutPrefs* prefs, const SettingsProvider* settings, const SceneImageHooks& hooks)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new SceneLightbox(book, sceneId, prefs, settings, hooks, window);
    box->show();
    box->raise();
    box->setFocus(Qt::OtherFocusReason);
    return box;
}

QString SceneLightbox::shownSceneId() const
{
    const std::vector<Scene> scenes = m_book.scenes();
    if (scenes.empty())
        return {};
    // Scenes can disappear before refresh() has corrected m_index, so it is clamped here too:
    // index 5 with three scenes gives the scene at index 2.
    return scenes[std::size_t(std::clamp(m_index, 0, int(scenes.size()) - 1))].id;
}

bool SceneLightbox::aiAvailable() const
{
    // When an access object is given it decides alone; the settings are asked only without one,
    // and no settings means no AI.
    if (m_hooks.access)
        return m_hooks.access->aiAvailable();
    return m_settings && m_settings->aiAvailable();
}

bool SceneLightbox::quickGenerate() const { return m_settings && m_settings->quickGenerate(); }

QSizeF SceneLightbox::pageMm() const
{
    const PageSizeMm page = bookPrintSizeMm(m_book);
    return QSizeF(page.width, page.height);
}

// A size that is still unknown counts as below print quality, so the upscale button stays usable
// until the file has been measured.
bool SceneLightbox::atPrintQuality() const { return m_size && isAtPrintQuality(*m_size, pageMm()); }

void SceneLightbox::move(int delta)
{
    const int to = m_index + delta;
    // Paging stops at both ends instead of wrapping round. An empty book has a count of 0 and also
    // returns here.
    if (to < 0 || to >= int(m_book.scenes().size()))
        return;
    m_index = to;
    refresh();
}

// Measures a file once per path. The path is noted before the read, so the refresh() that follows
// a measurement returns at the first test instead of looping, and an unreadable file is not tried
// again at each refresh.
void SceneLightbox::ensureImageSize(const std::optional<QString>& file)
{
    const QString path = file.value_or(QString());
    if (path == m_measuredPath)
        return;
    m_measuredPath = path;
    // The size of the previous picture must not decide the print quality of the new one.
    m_size.reset();
    if (path.isEmpty())
        return;
    QPointer<SceneLightbox> self(this);
    // The zero timer puts the file access after the current refresh. By then the user may have
    // paged on, so a result for a path that is no longer the measured one is dropped.
    QTimer::singleShot(0, this, [self, path] {
        if (!self || self->m_closing || self->m_measuredPath != path)
            return;
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!size.isValid())
            return; // Unreadable: the size stays unknown.
        self->m_size = size;
        self->refresh();
    });
}

// Brings the widgets in line with the book. Missing pictures, a locked book or unavailable AI hide
// a tool; a running job or a reached print quality only disables it, so the row keeps its shape.
void SceneLightbox::refresh()
{
    const std::vector<Scene> scenes = m_book.scenes();
    const AppLocalizations& l = uiTexts(this);
    const bool any = !scenes.empty();
    // With no scenes only the dark backdrop remains. Otherwise all of these are shown first and
    // narrowed down one by one below.
    for (QWidget* w : std::initializer_list<QWidget*>{m_picture, m_empty, m_busy, m_prev, m_next, m_top, m_badge, m_bar})
        w->setVisible(any);
    if (!any)
        return;
    // After the last scenes were removed the view moves to the new last one: index 4 with three
    // scenes left becomes 2.
    if (m_index >= int(scenes.size()))
        m_index = int(scenes.size()) - 1;
    const Scene& scene = scenes[std::size_t(m_index)];
    const std::optional<QString> file = m_book.sceneImage(scene);
    const bool generating = m_book.imageJobs().isGeneratingScene(scene.id);
    const bool ai = aiAvailable();
    const bool locked = m_book.saving().isLocked();
    // Must come before atPrintQuality(): it clears m_size when the picture has changed, and the
    // old size would otherwise be judged.
    ensureImageSize(file);
    const bool printOk = atPrintQuality();

    m_picture->setVisible(file.has_value());
    if (file)
        m_picture->setImage(*file, m_book.imageEpoch());
    m_empty->setVisible(!file);
    m_busy->setVisible(generating);
    m_busyText->setText(m_book.imageJobs().isRetryingAfterTimeout() ? l.sceneLbRetrying() : l.sceneLbEditing());
    m_prev->setVisible(m_index >= 1);
    m_next->setVisible(m_index < int(scenes.size()) - 1);
    const int count = int(scenes.size());
    m_title->setText(scene.title.trimmed().isEmpty()
                         ? l.sceneEditorSceneOf(m_index + 1, count)
                         : l.sceneEditorSceneTitleProgress(scene.title, m_index + 1, count));
    const bool img = file.has_value();
    m_promptButton->setVisible(img && !scene.lastImagePrompt.value_or(QString()).trimmed().isEmpty());
    m_describeButton->setVisible(img && bool(m_hooks.lightbox.describeImage));
    m_cropButton->setVisible(img && !locked);
    m_cropButton->setEnabled(!generating);
    m_aspectButton->setVisible(img && ai && !locked);
    m_aspectButton->setEnabled(!generating);
    m_upscaleButton->setVisible(img && !locked);
    m_upscaleButton->setEnabled(!generating && !printOk);
    // The tooltip gives the reason why the button is disabled.
    m_upscaleButton->setToolTip(printOk ? l.sceneLbAlreadyPrint() : l.imgViewerUpscale());
    m_badge->setVisible(img);
    m_badge->setFile(file, m_book.imageEpoch());
    const QSizeF page = pageMm();
    m_badge->setPageSize(page.width(), page.height());
    m_bar->setVisible(img && ai && !locked);
    m_bar->setBusy(generating);
    // The new title and badge contents can change the size hints that the layout is computed from.
    relayout();
}

// Places the children by hand because they overlap, which a box layout can't do. A box of 1000 by
// 700 gives an inset area of 952 by 652.
void SceneLightbox::relayout()
{
    const QRect area = rect().adjusted(kLightboxEdge, kLightboxEdge, -kLightboxEdge, -kLightboxEdge);
    m_picture->setGeometry(area);
    m_empty->setGeometry(area);
    m_busy->setGeometry(area);
    const QSize chevron(64, 96);
    // The arrow is centred vertically: in a box 700 high the area's centre is at 349, so the 96
    // pixel button starts at 301.
    m_prev->setGeometry(area.left(), area.center().y() - chevron.height() / 2, chevron.width(), chevron.height());
    m_next->setGeometry(area.right() - chevron.width(), area.center().y() - chevron.height() / 2, chevron.width(),
                        chevron.height());
    m_top->setGeometry(area.left(), area.top(), area.width(), m_top->sizeHint().height());
    const QSize badge = m_badge->sizeHint();
    m_badge->setGeometry(area.left(), m_top->geometry().bottom() + 8, badge.width(), badge.height());
    const int barH = m_bar->sizeHint().height();
    const int barY = m_barAtTop ? kLightboxBarTop : area.bottom() - barH;
    m_bar->setGeometry(area.left(), barY, area.width(), barH);
    // The busy layer goes over the picture, and the controls raised after it stay above, so paging
    // and closing still work during an edit. The order of the calls is the stacking order, with
    // the bar on top.
    m_busy->raise();
    m_prev->raise();
    m_next->raise();
    m_top->raise();
    m_badge->raise();
    m_bar->raise();
}

void SceneLightbox::closeBox()
{
    if (m_closing)
        return;
    // Set before the signal, so a listener that calls closeBox() again returns at once. Pending
    // answers read the same flag and start no job. closed() is sent before close(), while the box
    // is still fully usable.
    m_closing = true;
    emit closed();
    close();
}

void SceneLightbox::rememberDetail(const QString& instruction)
{
    // The list is written out after each instruction as the compact JSON array that
    // parseLightboxDetailHistory() reads back.
    m_history = rememberLightboxDetail(m_history, instruction);
    if (m_prefs)
        m_prefs->setString(QLatin1String(kLightboxDetailHistoryKey),
                           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(m_history)).toJson(QJsonDocument::Compact)));
}

QFuture<void> SceneLightbox::applyEdit()
{
    const QString instruction = m_bar->text().trimmed();
    // The scene is fixed before the question is asked, so paging while it is open doesn't send the
    // edit to another picture.
    const QString sceneId = shownSceneId();
    if (instruction.isEmpty() || sceneId.isEmpty())
        return QtFuture::makeReadyFuture();
    const PromptBuilder* builder = m_book.promptBuilder();
    // Without a prompt builder the typed instruction itself is the prompt.
    QString prompt = builder ? builder->editInstructionPrompt(instruction) : instruction;
    // Runs only once the prompt is settled, so a cancelled question leaves the typed text in the
    // bar and the history as it was. The history gets the instruction, not the longer prompt built
    // from it.
    const auto go = [this, instruction, sceneId](const QString& chosen) {
        rememberDetail(instruction);
        m_bar->setText(QString());
        return runEdit(sceneId, chosen);
    };
    if (quickGenerate())
        return go(prompt);
    // With quick generation off, m_hooks.questions is used unchecked and must be set.
    const QFuture<std::optional<QString>> asked =
        m_hooks.questions->confirmDetailPrompt(this, m_book, m_hooks.lightbox.cloud, prompt);
    // The lightbox may be closing by the time the prompt is confirmed.
    return afterAnswer(asked, this, [this, go](const std::optional<QString>& chosen) {
        return chosen && !m_closing ? go(*chosen) : QtFuture::makeReadyFuture();
    });
}

QFuture<void> SceneLightbox::runEdit(const QString& sceneId, const QString& prompt)
{
    QPointer<SceneLightbox> self(this);
    // The job can outlast the box and its editor; this shared pointer keeps the book alive until
    // the continuation has run.
    auto book = m_book.shared_from_this();
    return m_book.imageJobs().editSceneImage(sceneId, prompt).then(qApp, [self, book, sceneId, prompt](QFuture<void> done) {
        try {
            // The future is already finished here, so this doesn't block; it rethrows a failure of
            // the job. The exception ends in this handler, and the returned future completes
            // normally even after an error.
            done.waitForFinished();
        } catch (...) {
            // The message goes to the window, where it survives the closing of the box. Retry
            // repeats the same scene and prompt and checks the box again, since the message can
            // stay longer than the box.
            if (self)
                showErrorSnackBar(self->m_window ? self->m_window.data() : self.data(), std::current_exception(),
                                  [self, sceneId, prompt] {
                                      if (self)
                                          self->runEdit(sceneId, prompt);
                                  });
        }
    });
}

void SceneLightbox::cropImage()
{
    const QString sceneId = shownSceneId();
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    const std::optional<QString> file = scene ? m_book.sceneImage(*scene) : std::nullopt;
    if (!file || !m_hooks.lightbox.openEditor)
        return;
    // The save callback holds the book and the scene id but not the box, so an editor that saves
    // after the box has closed still writes to the right scene.
    auto book = m_book.shared_from_this();
    const AppLocalizations& l = uiTexts(this);
    m_hooks.lightbox.openEditor(this, *file, l.imgLightboxCropSave(), l.imgLightboxCropSaved(),
                                [book, sceneId](const QByteArray& bytes) {
                                    return book->sceneImages().setSceneImageFromBytes(sceneId, bytes, QStringLiteral("crop"));
                                });
}

QFuture<void> SceneLightbox::reformatAspect()
{
    const QString sceneId = shownSceneId();
    if (sceneId.isEmpty())
        return QtFuture::makeReadyFuture();
    using Ratio = std::optional<std::pair<int, int>>;
    const QFuture<Ratio> asked = m_hooks.questions->chooseAspect(this, m_book, m_prefs);
    return afterAnswer(asked, this, [this, sceneId](const Ratio& ratio) {
        // No chosen ratio, or a box that began closing meanwhile, gives a finished future and no
        // job.
        return ratio && !m_closing ? runAspect(sceneId, ratio->first, ratio->second) : QtFuture::makeReadyFuture();
    });
}

// The two numbers go into both the prompt and the requested size string. Without a prompt builder
// the prompt is empty and only the size carries the wish.
QFuture<void> SceneLightbox::runAspect(const QString& sceneId, int width, int height)
{
    const PromptBuilder* builder = m_book.promptBuilder();
    const QString prompt = builder ? builder->aspectChangePrompt(width, height) : QString();
    QPointer<SceneLightbox> self(this);
    return m_book.imageJobs().editSceneImage(sceneId, prompt, true, apiSizeString(width, height))
        .then(qApp, [self, sceneId, width, height](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                if (self)
                    showErrorSnackBar(self->m_window ? self->m_window.data() : self.data(), std::current_exception(),
                                      [self, sceneId, width, height] {
                                          if (self)
                                              self->runAspect(sceneId, width, height);
                                      });
            }
        });
}

QFuture<void> SceneLightbox::upscale()
{
    const QString sceneId = shownSceneId();
    if (sceneId.isEmpty())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(this);
    ConfirmOptions options;
    options.confirmLabel = l.sceneLbUpscaleConfirm();
    options.destructive = false;
    // Names this question for the option not to be asked again, which goes with the preferences
    // handed to confirmLater().
    options.dontAskAgainKey = QStringLiteral("upscaleImage");
    return afterAnswer(confirmLater(this, m_prefs, l.sceneLbUpscaleText(), l.sceneLbUpscaleTitle(), options), this,
                       [this, sceneId](bool yes) {
                           return yes && !m_closing ? startUpscale(sceneId) : QtFuture::makeReadyFuture();
                       });
}

QFuture<void> SceneLightbox::startUpscale(const QString& sceneId)
{
    const AppLocalizations& l = uiTexts(this);
    const QSizeF page = pageMm();
    // The dialog is a child of the box and is destroyed with it, hence the guarded pointer.
    QPointer<QDialog> progress = lightboxProgress(this, l.sceneLbUpscaleProgress());
    // The result is reported on the window where there is one, so it is still seen when the box
    // was closed during the enlargement.
    QPointer<QWidget> reportTo = m_window ? m_window.data() : static_cast<QWidget*>(this);
    QFuture<std::optional<UpscaleResult>> run;
    try {
        run = m_book.print().upscaleSceneImage(sceneId, page.width(), page.height());
    } catch (...) {
        // An exception thrown before a future exists becomes a failed future, so the one
        // continuation below closes the dialog and reports in this case too.
        run = QtFuture::makeExceptionalFuture<std::optional<UpscaleResult>>(std::current_exception());
    }
    return run.then(qApp, [progress, reportTo](QFuture<std::optional<UpscaleResult>> done) {
        // The dialog goes first, before the result is read, so it is closed on success, on failure
        // and on an empty result alike.
        if (progress) {
            progress->done(QDialog::Rejected);
            progress->deleteLater();
        }
        std::optional<UpscaleResult> result;
        try {
            result = done.result();
        } catch (...) {
            // A failed enlargement is said, not swallowed.
            if (reportTo)
                showErrorSnackBar(reportTo, std::current_exception());
            return;
        }
        // An empty result is no error and ends without a message.
        if (!result || !reportTo)
            return;
        const AppLocalizations& t = uiTexts(reportTo);
        if (result->upscaled)
            showSnack(reportTo, t.sceneLbUpscaled(result->width, result->height), SnackKind::success);
        else
            showSnack(reportTo, t.sceneLbAlreadyPrint(), SnackKind::info);
    });
}

void SceneLightbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An alpha of 222 out of 255 is about 87 percent black, so the window stays faintly visible
    // behind the picture.
    p.fillRect(rect(), QColor(0, 0, 0, 222));
}

void SceneLightbox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool SceneLightbox::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and passed on, so the window still handles its own resize. The
    // new geometry leads to resizeEvent() and from there to relayout().
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    return QWidget::eventFilter(watched, event);
}

#include "moc_scene_lightbox.cpp"
