/*
 * Puts the designer's covers and special pages behind one tool button, with a count badge on its
 * face and a popup menu that leads to the matching dialogs. The count is taken again on book
 * changes, the menu entries on each click, both from the current project. Each entry carries a
 * string key that travels from specialPageMenuEntries through the menu action to choose, so a new
 * entry needs its key in both places and, for its own icon, in spMenuIcon.
 */
#include "screens/storybook_designer/extra_pages_menu.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "records/tables.h"
#include "screens/storybook_designer/extra_page_dialogs.h"
#include "models/scene_paging.h"
#include "models/dedication.h"
#include "widgets/screen_hooks.h"
#include "widgets/widget_texts.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidgetAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Counts pages rather than kinds, so a scene with a blank on both sides adds two. One such scene
// plus a dedication and an imprint gives 2 + 1 + 1 = 4.
int specialPageCount(const Project& book, const std::vector<Scene>& visibleScenes)
{
    int count = 0;
    for (const Scene& s : visibleScenes)
        count += int(s.blankBefore) + int(s.blankAfter);
    // The blank in front of a dedication on an even page is not counted.
    count += int(dedication::hasDedicationPage(book));
    count += int(book.showAuthorPage) + int(book.showImprint) + int(book.showPublisherPage);
    return count;
}

// The order of the pushes is the order in the menu. The three layout entries never carry a tick.
std::vector<SpecialPageMenuEntry> specialPageMenuEntries(const Project& book, const AppLocalizations& t,
                                                         const BookDesignPeers* bookDesign)
{
    using Layout = BookDesignPeers::Layout;
    // The null test comes first, so without peers no layout is offered and offersLayout is not
    // called.
    const auto offers = [bookDesign](Layout layout) { return bookDesign && bookDesign->offersLayout(layout); };
    const auto addOrAdd = [&t](bool on) { return on ? t.spMenuEdit() : t.spMenuAdd(); };
    std::vector<SpecialPageMenuEntry> out;
    if (offers(Layout::cover))
        out.push_back({QStringLiteral("cover"), t.spMenuCover(), {}, false});
    if (offers(Layout::backCover))
        out.push_back({QStringLiteral("back"), t.spMenuBack(), {}, false});
    if (offers(Layout::spine))
        out.push_back({QStringLiteral("spine"), t.spMenuSpine(), t.spMenuSpineSub(),
                       false});
    // The subtitle follows the trimmed text, so a text of spaces alone still reads as "add"; the
    // tick follows hasDedicationPage instead.
    out.push_back({QStringLiteral("dedication"), t.spMenuDedication(),
                   addOrAdd(!book.dedicationText.trimmed().isEmpty()), dedication::hasDedicationPage(book)});
    out.push_back({QStringLiteral("imprint"), t.spMenuImprint(), addOrAdd(book.showImprint),
                   book.showImprint});
    out.push_back({QStringLiteral("authorPage"), t.spMenuAuthorPage(), addOrAdd(book.showAuthorPage),
                   book.showAuthorPage});
    // Needs only the peers themselves, with no offersLayout question, matching the condition in
    // choose.
    if (bookDesign)
        out.push_back({QStringLiteral("publisherPage"), t.spMenuPublisherPage(),
                       t.spMenuPublisherSub(), book.showPublisherPage});
    return out;
}


SpecialPagesMenuButton::SpecialPagesMenuButton(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent)
    : QToolButton(parent), m_book(book), m_env(env)
{
    setObjectName(QStringLiteral("specialPagesMenuButton"));
    setToolTip(uiTexts(parent ? static_cast<QObject*>(parent) : this).spMenuTooltip());
    setText(QStringLiteral("📖"));
    setAutoRaise(true);
    setFixedSize(40, 36);
    setStyleSheet(QStringLiteral("QToolButton{font-size:18px;}"));
    // The menu is built anew for each click so that it shows the book as it is now, and is deleted
    // on closing because it would otherwise stay behind as a child of the button.
    connect(this, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    // Only these kinds of change refresh the badge; a count that comes to depend on another kind
    // needs that kind added here.
    onBookChanged(&m_book, this, BookChange::Covers | BookChange::Details | BookChange::Jobs | BookChange::Pictures, &SpecialPagesMenuButton::refresh);
    refresh();
}

// Keeps the count in a member so that painting does not have to walk the scenes.
void SpecialPagesMenuButton::refresh()
{
    m_count = specialPageCount(m_book.project(), m_book.bookScenes());
    update();
}

void SpecialPagesMenuButton::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the badge lies on top of the button's icon text.
    QToolButton::paintEvent(event);
    if (m_count <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    const QString text = QString::number(m_count);
    // Four pixels of room on either side of the number, but at least 16 wide: an advance of 6
    // gives 14 and is raised to 16, a full circle with the corner radius of 8, while 12 gives a
    // pill of 20.
    const double w = std::max(16.0, QFontMetricsF(f).horizontalAdvance(text) + 8);
    const QRectF badge(width() - w - 1, 1, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x43, 0xA0, 0x47));
    p.drawRoundedRect(badge, 8, 8);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

namespace {

// Keys without a case of their own, "publisherPage" among them, get the stack of books.
QString spMenuIcon(const QString& value)
{
    if (value == QLatin1String("cover"))
        return QStringLiteral("📘");
    if (value == QLatin1String("back"))
        return QStringLiteral("🔄");
    if (value == QLatin1String("spine"))
        return QStringLiteral("↕");
    if (value == QLatin1String("dedication"))
        return QStringLiteral("♡");
    if (value == QLatin1String("imprint"))
        return QStringLiteral("ℹ");
    if (value == QLatin1String("authorPage"))
        return QStringLiteral("👤");
    return QStringLiteral("📚");
}

} // namespace

QMenu* SpecialPagesMenuButton::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("specialPagesMenu"));
    for (const SpecialPageMenuEntry& e : specialPageMenuEntries(m_book.project(), uiTexts(this), m_env.bookDesign)) {
        auto* action = new QWidgetAction(menu);
        auto* row = new QWidget(menu);
        row->setObjectName(QStringLiteral("specialPageEntry_") + e.value);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 6, 12, 6);
        h->setSpacing(12);
        auto* icon = new QLabel(spMenuIcon(e.value), row);
        icon->setFixedWidth(22);
        icon->setStyleSheet(QStringLiteral("font-size:16px;"));
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(new QLabel(e.title, row));
        if (!e.subtitle.isEmpty()) {
            auto* sub = new QLabel(e.subtitle, row);
            sub->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(uicolor::muted(row).name()));
            texts->addWidget(sub);
        }
        // The stretch lets the texts take the spare width, which pushes the tick to the right
        // edge.
        h->addLayout(texts, 1);
        if (e.checked) {
            auto* check = new QLabel(QStringLiteral("✔"), row);
            check->setObjectName(QStringLiteral("specialPageCheck"));
            check->setStyleSheet(QStringLiteral("color:#43A047;font-size:16px;"));
            h->addWidget(check);
        }
        // The action takes ownership of the row and is itself a child of the menu, so deleting the
        // menu frees both.
        action->setDefaultWidget(row);
        action->setData(e.value);
        menu->addAction(action);
    }
    // Only a copy of the key goes into the deferred call, since the menu and its action may be
    // gone by the time it runs.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        // The menu does not wait for the dialogs: they open once it has closed.
        const QString value = action->data().toString();
        QPointer<SpecialPagesMenuButton> self(this);
        QTimer::singleShot(0, this, [self, value] {
            if (self)
                self->choose(value);
        });
    });
    return menu;
}

// Dialogs get the top-level window as parent, not the small button. An unknown key does nothing.
void SpecialPagesMenuButton::choose(const QString& value)
{
    using Layout = BookDesignPeers::Layout;
    BookDesignPeers* design = m_env.bookDesign;
    QWidget* parent = window();
    // Asks offersLayout again at the moment of opening, so the key alone is not enough to reach
    // editLayout.
    const auto editLayout = [&](Layout layout) {
        if (design && design->offersLayout(layout))
            design->editLayout(parent, m_book, layout);
    };
    if (value == QLatin1String("cover"))
        editLayout(Layout::cover);
    else if (value == QLatin1String("back"))
        editLayout(Layout::backCover);
    else if (value == QLatin1String("spine"))
        editLayout(Layout::spine);
    else if (value == QLatin1String("dedication"))
        editDedication(parent, m_book, m_env);
    else if (value == QLatin1String("imprint"))
        editImprint(parent, m_book, m_env);
    else if (value == QLatin1String("authorPage"))
        editAuthorPage(parent, m_book, m_env);
    else if (value == QLatin1String("publisherPage") && design) {
        const Project& p = m_book.project();
        PublisherProgrammeArgs args;
        args.pageAspect = paging::pageAspectOf(p);
        args.showOnThisBook = p.showPublisherPage;
        // The callback holds the provider and not the button, so it does not depend on the button
        // still existing; the provider must outlive it.
        BookEditorProvider* book = &m_book;
        args.onShowOnThisBook = [book](bool on) {
            BookDetailsUpdate update;
            update.showPublisherPage = on;
            book->details().updateBookDetails(update);
        };
        args.bookTitle = p.title;
        args.editor = &m_book;
        design->showPublisherProgramme(parent, args);
    }
}

#include "moc_extra_pages_menu.cpp"
