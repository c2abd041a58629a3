/*
 * Shows one scene of the open book on a page of its own and builds the list for jumping to another
 * scene. The page sets an app bar above the editor body and renews its title and saving message
 * whenever the book reports a change. A move to another scene reaches the page as a request from
 * the body; it hands a fresh page to whoever listens, or refills itself when nobody does. A page
 * handed over this way is marked as replaced, and that mark tells the destructor to leave pending
 * text alone.
 */
#include "screens/scene_editor/scene_editor_screen.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "widgets/modal_screen.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The picker row's text: the title, else the page text on one line, else "Ohne Text".
QString scenePickerRowText(const Scene& scene, const AppLocalizations& t)
{
    // A title made only of blanks counts as none, so the row falls back to the page text.
    const QString title = scene.title.trimmed();
    if (!title.isEmpty())
        return title;
    QString text = scene.sceneText.trimmed();
    // Each break character becomes one blank, which keeps the row on a single line: "Es
    // war\neinmal" gives "Es war einmal".
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.isEmpty() ? t.sceneEdNoText() : text;
}

} // namespace

// The sheet deletes itself when it closes. open() returns at once, so the choice arrives later, in
// the click handler.
void SceneEditorBody::openScenePicker()
{
    const AppLocalizations& t = uiTexts(this);
    const std::vector<Scene> scenes = m_book.scenes();
    const int current = currentIndex();
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("scenePicker"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(t.sceneEdPickerTitle());
    auto* col = new QVBoxLayout(sheet);
    col->addWidget(dialogHeading(t.sceneEdPickerTitle(), sheet));
    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("scenePickerList"));
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformItemSizes(true);
    for (size_t i = 0; i < scenes.size(); ++i) {
        const Scene& s = scenes[i];
        // The number is filled in first and the row text last, so a "%1" typed into a title is not
        // taken for a placeholder.
        QString line = QStringLiteral("%1   %2").arg(i + 1).arg(scenePickerRowText(s, t));
        if (s.reviewed)
            line += QStringLiteral("   ✔");
        if (!s.imageFile || s.imageFile->isEmpty())
            line += QStringLiteral("   ▨");
        auto* item = new QListWidgetItem(line, list);
        // The row keeps the zero-based position that goToScene expects, while its label counts
        // from 1.
        item->setData(Qt::UserRole, int(i));
    }
    if (current >= 0)
        list->setCurrentRow(current);
    col->addWidget(list);
    const QWidget* w = window();
    // The width is the window's less 40 pixels, held between 320 and 520: a window of 500 gives
    // 460, one of 300 gives 320. The height is 70 percent of the window, but at least 200.
    sheet->resize(std::min(520, std::max(320, w->width() - 40)), std::max(200, int(w->height() * 0.7)));
    sheet->setMaximumHeight(std::max(200, int(w->height() * 0.7)));
    QPointer<SceneEditorBody> self(this);
    connect(list, &QListWidget::itemClicked, sheet, [self, sheet](QListWidgetItem* item) {
        // The index is read before the sheet closes, because the item belongs to the list inside
        // it.
        const int index = item->data(Qt::UserRole).toInt();
        sheet->accept();
        if (self)
            self->goToScene(index);
    });
    sheet->open();
}

// Holding m_keepBook keeps a shared book alive as long as the page; for a book not owned by a
// shared pointer it stays null, and the caller must let the book outlive the page.
SceneEditorScreen::SceneEditorScreen(BookEditorProvider& book, const QString& sceneId, const SceneEditorEnv& env,
                                     const SceneEditorOpening& opening, QWidget* parent)
    : QWidget(parent)
    , m_keepBook(book.weak_from_this().lock())
    , m_book(book)
    , m_sceneId(sceneId)
    , m_env(env)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("←"));
    back->setToolTip(t.bookEditorScreenBack());
    back->setAccessibleName(t.bookEditorScreenBack());
    back->setAutoRaise(true);
    QFont bf = back->font();
    bf.setPixelSize(20);
    back->setFont(bf);
    connect(back, &QToolButton::clicked, this, &SceneEditorScreen::closeRequested);
    m_back = back;
    barRow->addWidget(back);
    m_title = new QLabel(bar);
    m_title->setTextFormat(Qt::PlainText);
    QFont tf = m_title->font();
    tf = uifont::grown(tf, 3);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    barRow->addWidget(m_title, 1);
    m_menu = new QMenu(this);
    using Screen = SceneEditorHost::Screen;
    // The actions use the host without a check: they exist only when it is set, and m_env shares
    // its ownership.
    if (m_env.host && m_env.host->offers(Screen::accountStatus)) {
        QAction* a = m_menu->addAction(QStringLiteral("👤  ") + t.sceneEdAccount());
        a->setData(QStringLiteral("account"));
        connect(a, &QAction::triggered, this, [this] { m_env.host->showAccountStatus(this); });
    }
    if (m_env.host && m_env.host->offers(Screen::settings)) {
        QAction* a = m_menu->addAction(QStringLiteral("⚙  ") + t.sceneEdSettings());
        a->setData(QStringLiteral("settings"));
        connect(a, &QAction::triggered, this, [this] { m_env.host->showSettings(this); });
    }
    // With no entry offered the button is left out, but m_menu still exists, so appMenu() returns
    // an empty menu and not null.
    if (!m_menu->isEmpty()) {
        auto* more = new QToolButton(bar);
        more->setText(QStringLiteral("⋮"));
        more->setToolTip(t.sceneEdMenu());
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setMenu(m_menu);
        barRow->addWidget(more);
    }
    layout->addWidget(bar);

    m_body = new SceneEditorBody(book, sceneId, env, opening);
    m_body->setSceneMoves(SceneEditorBody::SceneMoves::navigated);
    connect(m_body, &SceneEditorBody::navigationRequested, this, [this](const QString& next, double scrollOffset) {
        // The new page has no parent, as the receiver takes it over. It gets the scroll position
        // but no passage to highlight.
        auto* page = new SceneEditorScreen(m_book, next, m_env, SceneEditorOpening{std::nullopt, {}, scrollOffset});
        if (!isSignalConnected(QMetaMethod::fromSignal(&SceneEditorScreen::replaceRequested))) {
            // Nobody can swap the page: show the scene in place.
            delete page;
            m_body->showScene(next);
            m_sceneId = next;
            refresh();
            return;
        }
        // Set before the signal, since the receiver may delete this page while handling it and the
        // destructor reads the flag.
        m_replaced = true;
        emit replaceRequested(page);
    });
    auto* centred = new ContentWidth(m_body, 1100);
    m_overlay = new BusyOverlay(centred, this);
    layout->addWidget(m_overlay, 1);
    onBookChanged(&m_book, this, bookchanges::all(), &SceneEditorScreen::refresh);
    refresh();
}

SceneEditorScreen::~SceneEditorScreen()
{
    // A page replaced by its neighbour leaves the writing to the book's timer;
    // a page that closes starts writing at once, without waiting.
    if (m_replaced || m_book.isDisposed())
        return;
    // The application is the context and the handler captures nothing, because the page is already
    // gone when the writing ends.
    m_book.saving().flushPendingSaves().then(QCoreApplication::instance(), [](QFuture<void> done) {
        try {
            // The future has finished here, so this does not block; it rethrows a failure of the
            // save for the handler below.
            done.waitForFinished();
        } catch (...) {
            qWarning() << "Szenentexte konnten beim Schließen nicht gespeichert werden.";
        }
    });
}

QString SceneEditorScreen::titleText() const
{
    return m_title->text();
}

void SceneEditorScreen::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const std::vector<Scene> scenes = m_book.scenes();
    int at = -1;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == m_sceneId)
            at = int(i);
    // The third scene has index 2 and shows as number 3. If the id is no longer in the book, the
    // title falls back to the plain word.
    m_title->setText(at >= 0 ? t.sceneEditorSceneNumber(at + 1) : t.sceneEdScene());
    m_overlay->setMessage(m_book.saving().isSaving() ? t.sceneEdSaving() : QString());
}

#include "moc_scene_editor_screen.cpp"
