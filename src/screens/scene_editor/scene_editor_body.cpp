#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_annotations.h"
#include "screens/scene_editor/scene_illustration.h"
#include "screens/scene_editor/scene_image_pane.h"
#include "screens/scene_editor/scene_suggestions.h"
#include "screens/scene_editor/scene_subjects_card.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/settings/layout_prefs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

SceneEditorBody::SceneEditorBody(BookEditorProvider& book, const QString& sceneId, QWidget* parent)
    : SceneEditorBody(book, sceneId, SceneEditorEnv{}, SceneEditorOpening{}, parent)
{
}

SceneEditorBody::SceneEditorBody(BookEditorProvider& book, const QString& sceneId, const SceneEditorEnv& env,
                                 const SceneEditorOpening& opening, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_sceneId(sceneId)
    , m_env(env)
    , m_opening(opening)
{
    m_prefs = m_env.prefs;
    if (!m_prefs) {
        // Without the app's store the editor keeps its preferences in memory.
        m_ownPrefs = std::make_unique<LayoutPrefs>();
        m_prefs = m_ownPrefs.get();
    }
    m_visibility = m_env.visibility;
    if (!m_visibility) {
        m_ownVisibility = std::make_unique<LayoutVisibilityProvider>(*m_prefs);
        m_visibility = m_ownVisibility.get();
    }
    build();
    setupIllustration();
    wireImagePane();
    wireAnnotations();
    setupNarration();
    setupRevision();
    m_textPane->setScene(m_sceneId);
    m_subjects->setScene(m_sceneId);
    m_imagePane->setScene(m_sceneId);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Typing rebuilds nothing; only "Bild erstellen" follows whether there is
    // anything to draw from.
    for (QPlainTextEdit* field : {m_textPane->textEdit(), m_textPane->ideaEdit()})
        connect(field, &QPlainTextEdit::textChanged, this, &SceneEditorBody::refreshPhoneBar);
    onBookChanged(&m_book, this, bookchanges::allBut(BookChange::Status | BookChange::Tray), &SceneEditorBody::refresh);
    connect(m_visibility, &LayoutVisibilityProvider::changed, this, &SceneEditorBody::refresh);
    if (m_env.cloud)
        connect(m_env.cloud, &CloudProvider::changed, this, &SceneEditorBody::refresh);
    // The grammar switch of the settings shows or hides the grammar chip.
    if (m_env.settings)
        connect(m_env.settings, &SettingsProvider::changed, this, &SceneEditorBody::refresh);
    refresh();
}

SceneEditorBody::~SceneEditorBody()
{
    // Saves nothing of its own: the book state holds every edit already.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_ownVisibility)
        disconnect(m_ownVisibility.get(), nullptr, this, nullptr);
    // The children go after this object's own part; their last signals
    // (a document emptied on destruction) must not reach it.
    disconnect(m_textPane->textEdit(), nullptr, this, nullptr);
    disconnect(m_textPane->ideaEdit(), nullptr, this, nullptr);
}

void SceneEditorBody::setSceneMoves(SceneMoves moves)
{
    const bool wasReported = m_moves == SceneMoves::reported;
    m_moves = moves;
    // Embedded, the layout menu offers the scene list.
    if (wasReported != (moves == SceneMoves::reported))
        refresh();
}

void SceneEditorBody::showScene(const QString& sceneId)
{
    if (sceneId == m_sceneId)
        return;
    m_sceneId = sceneId;
    // Refilled without writing back; both histories start empty, so undo
    // never reaches into the previous scene. Its pending edits stay with the
    // book state, which writes them on its own timer.
    m_textPane->setScene(sceneId);
    m_subjects->setScene(sceneId);
    m_imagePane->setScene(sceneId);
    refresh();
    emit sceneShown(sceneId);
}

bool SceneEditorBody::isReviewerMode() const
{
    return m_env.cloud && m_env.cloud->isLektoratSession();
}

bool SceneEditorBody::isReadOnly() const
{
    return m_book.saving().isLocked() || (m_env.cloud && !m_env.cloud->canEdit());
}

bool SceneEditorBody::offers(SceneEditorHost::Screen screen) const
{
    return m_env.host && m_env.host->offers(screen);
}

int SceneEditorBody::currentIndex() const
{
    const std::vector<Scene> scenes = m_book.scenes();
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == m_sceneId)
            return int(i);
    return -1;
}

void SceneEditorBody::goToScene(int index)
{
    const std::vector<Scene> scenes = m_book.scenes();
    if (index < 0 || index >= int(scenes.size()))
        return;
    const QString id = scenes[size_t(index)].id;
    if (id == m_sceneId)
        return;
    switch (m_moves) {
    case SceneMoves::reported:
        emit sceneSelected(id);
        return;
    case SceneMoves::navigated:
        emit navigationRequested(id, stackedScrollOffset());
        return;
    case SceneMoves::shownInPlace:
        break;
    }
    showScene(id);
}

void SceneEditorBody::goToNeighbor(int step)
{
    const int at = currentIndex();
    if (at < 0)
        return;
    goToScene(at + step);
}

double SceneEditorBody::stackedScrollOffset() const
{
    if (m_mode != PaneMode::stacked || !m_stackedScroll)
        return 0;
    return m_stackedScroll->verticalScrollBar()->value();
}

void SceneEditorBody::saveNow()
{
    // The application as context: the editor may be gone before the save ends.
    m_book.saving().saveNow().then(QCoreApplication::instance(), [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            // The book state reports failed writes itself and keeps them dirty.
        }
    });
}

bool SceneEditorBody::isEditorKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_S:
        case Qt::Key_L:
        case Qt::Key_Z:
        case Qt::Key_Y:
            return true;
        default:
            return false;
        }
    }
    return mods == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Z;
}

bool SceneEditorBody::handleEditorKey(const QKeyEvent& key)
{
    if (!isEditorKey(key) || !m_book.sceneById(m_sceneId))
        return false;
    const bool shift = key.modifiers().testFlag(Qt::ShiftModifier);
    switch (key.key()) {
    case Qt::Key_Left:
        goToNeighbor(-1);
        return true;
    case Qt::Key_Right:
        goToNeighbor(1);
        return true;
    case Qt::Key_S:
        saveNow();
        return true;
    case Qt::Key_L:
        if (!offers(SceneEditorHost::Screen::annotationList))
            return false;
        m_env.host->openAnnotationList(this, m_book);
        return true;
    case Qt::Key_Z:
        if (shift)
            m_textPane->redoPageText();
        else
            m_textPane->undoPageText();
        return true;
    case Qt::Key_Y:
        m_textPane->redoPageText();
        return true;
    default:
        return false;
    }
}

namespace {
/// Whether the editor takes the key at the shortcut-override stage: its own
/// keys with the exact modifiers, while it shows a scene (Ctrl+L only with an opener).
bool sceneEditorTakesKey(const QKeyEvent& key, bool hasScene, bool hasAnnotationList)
{
    if (!hasScene || !SceneEditorBody::isEditorKey(key))
        return false;
    return key.key() != Qt::Key_L || hasAnnotationList;
}
} // namespace

bool SceneEditorBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panesHost && event->type() == QEvent::Resize) {
        relayoutPanes();
        return false;
    }
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    // The editor watches the whole application's keys (installed after the
    // pages around it, so it sees them first) and takes its own while the
    // receiver is inside it: before window-wide shortcuts and the key
    // bindings of the book editor, and before the text fields, which would
    // claim Ctrl+Z for their own histories and Ctrl+Left/Right for the caret.
    auto* target = static_cast<QWidget*>(watched);
    if (!isVisible() || (target != this && !isAncestorOf(target)))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!sceneEditorTakesKey(*key, m_book.sceneById(m_sceneId).has_value(), offers(SceneEditorHost::Screen::annotationList)))
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::KeyPress)
        handleEditorKey(*key);
    event->accept();
    return true;
}

void SceneEditorBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
    refreshRevisionRow();
}

void SceneEditorBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    if (!m_openingApplied) {
        m_openingApplied = true;
        // After the first frame, when the fields and lists have their sizes.
        QTimer::singleShot(0, this, &SceneEditorBody::applyOpening);
    }
}

void SceneEditorBody::applyOpening()
{
    const QString quote = m_opening.highlightQuote.trimmed();
    if (m_opening.highlightOffset || !quote.isEmpty()) {
        const QString text = m_textPane->textEdit()->toPlainText();
        const qsizetype found = quote.isEmpty() ? -1 : text.indexOf(quote);
        if (found >= 0)
            m_textPane->jumpTo(int(found), int(quote.size()));
        else if (m_opening.highlightOffset)
            m_textPane->jumpTo(*m_opening.highlightOffset, 0);
    }
    if (m_opening.scrollOffset > 0 && m_mode == PaneMode::stacked && m_stackedScroll) {
        QScrollBar* bar = m_stackedScroll->verticalScrollBar();
        bar->setValue(std::clamp(int(m_opening.scrollOffset), 0, bar->maximum()));
    }
}

int SceneEditorBody::windowWidth() const
{
    const QWidget* w = window();
    return w ? w->width() : width();
}

void SceneEditorBody::wireImagePane()
{
    // The picture column's generation keys run the editor's own flows unless
    // the host supplied others.
    SceneImageHooks hooks = m_imagePane->hooks();
    QPointer<SceneEditorBody> self(this);
    if (!hooks.generate && m_illustrator)
        hooks.generate = [self](QWidget*, const QString& sceneId) {
            if (self && self->m_illustrator)
                self->m_illustrator->generate(sceneId);
        };
    if (!hooks.draftRedraw && m_suggestions)
        hooks.draftRedraw = [self](QWidget*, const QString& sceneId) {
            if (self && self->m_suggestions)
                self->m_suggestions->draftRedraw(sceneId, false);
        };
    if (!hooks.checkAnatomy && m_illustrator && m_illustrator->offersAnatomyCheck())
        hooks.checkAnatomy = [self](QWidget*, const QString& sceneId) {
            if (self && self->m_illustrator)
                self->m_illustrator->checkAnatomy(sceneId, false);
        };
    m_imagePane->setHooks(std::move(hooks));
}

void SceneEditorBody::wireAnnotations()
{
    SceneAnnotationsEnv notes;
    notes.ai = m_env.textAi;
    notes.host = m_env.host;
    m_textPane->setAnnotationsEnv(std::move(notes));
}
