/*
 * Builds the designer's window, with title bar, view switcher, status bar, list controls and one
 * body view at a time, at the bottom of a stack that further pages can be pushed onto. build()
 * makes the widgets once, and refresh() writes book, filters, lock and width into them on the
 * context's signals and on a resize. A filter control copies the context's filters, alters its
 * part and hands the set back; filtersChanged then leads to refresh(), which sets the controls
 * with their signals blocked so that no loop arises. showStorybookDesigner() puts the screen into
 * a modal and holds the book while it is open.
 */
#include "screens/storybook_designer/designer_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "screens/storybook_designer/batch_changes.h"
#include "screens/storybook_designer/designer_appearance.h"
#include "screens/storybook_designer/designer_list_view.h"
#include "screens/storybook_designer/grid_view.h"
#include "screens/storybook_designer/extra_pages_menu.h"
#include "screens/storybook_designer/spreads_view.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace designer {

DesignerView viewFromName(const QString& name)
{
    if (name == QLatin1String("list"))
        return DesignerView::list;
    if (name == QLatin1String("grid"))
        return DesignerView::grid;
    return DesignerView::spreads;
}

// These names are what setView() stores and viewFromName() reads back; with one of them changed, a
// stored choice would open as the spreads.
QString viewName(DesignerView view)
{
    switch (view) {
    case DesignerView::list: return QStringLiteral("list");
    case DesignerView::spreads: return QStringLiteral("spreads");
    case DesignerView::grid: return QStringLiteral("grid");
    }
    return QStringLiteral("spreads");
}

// The search text that leads to a scene when the designer opens on it. Without a title the first
// five words serve: "The little fox runs over the hill" gives "The little fox runs over".
QString searchSeed(const Scene& scene)
{
    const QString title = scene.title.trimmed();
    if (!title.isEmpty())
        return title;
    const QStringList words = scene.sceneText.trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
                                                               Qt::SkipEmptyParts);
    // Fewer than five words are all taken, and an empty text gives an empty seed, which the
    // constructor leaves unused.
    return words.mid(0, 5).join(QLatin1Char(' '));
}

// A run of spaces or line breaks parts two words once, and a scene without text adds 0.
int wordCount(const std::vector<Scene>& scenes)
{
    int n = 0;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const Scene& s : scenes)
        n += int(s.sceneText.trimmed().split(space, Qt::SkipEmptyParts).size());
    return n;
}

QString readTimeText(const AppLocalizations& texts, int words)
{
    // Counts 110 words to the minute and rounds halves up: 109 words are under a minute, 110 give
    // 1, 165 give 2 (1.5 rounded).
    const double minutes = words / 110.0;
    if (minutes < 1)
        return texts.designerTimeUnderMinute();
    return texts.designerTimeMinutes(qint64(std::floor(minutes + 0.5)));
}

QString sceneListFileName(const AppLocalizations& texts, const QString& title)
{
    QString name = title;
    static const QRegularExpression unsafe(QStringLiteral("[<>:\"/\\\\|?*]"));
    // Characters that Windows forbids in file names become underscores: "A/B: C?" turns into "A_B_
    // C_".
    name.replace(unsafe, QStringLiteral("_"));
    name = name.trimmed();
    if (name.isEmpty())
        name = texts.designerSceneListFallback();
    return texts.bookEditorSceneListFileSuffix(name);
}

// The two side-by-side layouts share a name; layoutIcon() is what tells them apart.
QString layoutIconName(SceneLayout layout)
{
    switch (layout) {
    case SceneLayout::imageTopTextBottom: return QStringLiteral("vertical_align_top");
    case SceneLayout::imageBottomTextTop: return QStringLiteral("vertical_align_bottom");
    case SceneLayout::imageLeftTextRight: return QStringLiteral("view_sidebar");
    case SceneLayout::imageRightTextLeft: return QStringLiteral("view_sidebar");
    case SceneLayout::imageFloatLeft: return QStringLiteral("format_indent_increase");
    case SceneLayout::imageFloatRight: return QStringLiteral("format_indent_decrease");
    case SceneLayout::textOverlay: return QStringLiteral("subtitles");
    case SceneLayout::imageOnly: return QStringLiteral("image");
    case SceneLayout::textOnly: return QStringLiteral("notes");
    }
    return QStringLiteral("image");
}

QString alignIconName(SceneTextAlign align)
{
    switch (align) {
    case SceneTextAlign::left: return QStringLiteral("format_align_left");
    case SceneTextAlign::center: return QStringLiteral("format_align_center");
    case SceneTextAlign::right: return QStringLiteral("format_align_right");
    case SceneTextAlign::justify: return QStringLiteral("format_align_justify");
    }
    return QStringLiteral("format_align_left");
}

} // namespace designer

// The parent must not be null, since its palette gives the icon colour. That colour is read once,
// so a later palette change does not reach the icon.
QToolButton* designer::iconToolButton(const QString& icon, const QString& fallback, int size, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIconSize(QSize(size, size));
    const QIcon i = materialicons::icon(icon, parent->palette().color(QPalette::WindowText), size);
    // Without an icon the button shows the fallback text instead of standing empty.
    if (i.isNull())
        b->setText(fallback);
    else
        b->setIcon(i);
    return b;
}

QIcon StorybookDesignerScreen::layoutIcon(SceneLayout layout)
{
    // The icon font has one style only: the two side-bar layouts tell
    // themselves apart by the side the bar stands on.
    return materialicons::icon(designer::layoutIconName(layout), QColor(0x42, 0x42, 0x42), 18,
                               layout == SceneLayout::imageLeftTextRight);
}

namespace {

QToolButton* screenIconButton(const QString& icon, const QString& fallback, const QString& tooltip,
                              const QString& objectName, QWidget* parent)
{
    QToolButton* b = designer::iconToolButton(icon, fallback, 22, parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    return b;
}

// The checked colours come from the palette, so a chip that is on follows the theme.
QPushButton* screenChip(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* chip = new QPushButton(text, parent);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(127,127,127,0.5); border-radius: 8px; "
                                       "padding: 4px 10px; } QPushButton:checked { background: palette(highlight); "
                                       "color: palette(highlighted-text); border-color: palette(highlight); }"));
    return chip;
}

} // namespace

// The widgets build() makes and refresh() writes to. Their parent widgets own them, so these
// pointers delete nothing; they are null until build() has run, and refresh() does not check them.
struct StorybookDesignerScreen::Parts {
    QVBoxLayout* root = nullptr;
    // Title bar.
    QToolButton* close = nullptr;
    QToolButton* batch = nullptr;
    QToolButton* specialPages = nullptr;
    QToolButton* appearance = nullptr;
    QToolButton* cinema = nullptr;
    QToolButton* sceneList = nullptr;
    QPushButton* pdf = nullptr;
    QHBoxLayout* titleRight = nullptr;
    // Body.
    QStackedWidget* stack = nullptr;
    // Shown in place of `main` while the book has no scenes.
    EmptyState* empty = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QButtonGroup* views = nullptr;
    QList<QToolButton*> viewButtons;
    QLabel* pagesText = nullptr;
    QLabel* imagesText = nullptr;
    QLabel* readText = nullptr;
    QFrame* issues = nullptr;
    QLabel* issuesText = nullptr;
    QPushButton* issuesButton = nullptr;
    QWidget* listControls = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* chipNoImage = nullptr;
    QPushButton* chipFindGame = nullptr;
    QPushButton* chipSound = nullptr;
    QPushButton* chipParticle = nullptr;
    QToolButton* clearFilters = nullptr;
    QToolButton* compact = nullptr;
    // Keeps the place of the body view, which showBody() deletes and makes anew.
    QWidget* bodyHost = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
};

// View and search text are settled before build(), because build() already creates the body view
// and fills the search field from them.
StorybookDesignerScreen::StorybookDesignerScreen(BookEditorProvider& book, DesignerEnv env,
                                                 const std::optional<QString>& initialSceneId, QWidget* parent)
    : QWidget(parent)
    , m_context(new DesignerContext(book, std::move(env), initialSceneId, this))
    , m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("storybookDesigner"));
    // env has been moved into the context, so it is read from there.
    if (LayoutPrefs* prefs = m_context->prefs())
        m_view = designer::viewFromName(prefs->string(QStringLiteral("designer.view"), QStringLiteral("spreads")));
    // An id the book does not hold, or a scene with neither title nor text, leaves the filters as
    // they are.
    if (initialSceneId) {
        for (const Scene& s : book.scenes()) {
            if (s.id != *initialSceneId)
                continue;
            const QString seed = designer::searchSeed(s);
            if (!seed.isEmpty()) {
                DesignerFilters f = m_context->filters();
                f.searchText = seed;
                m_context->setFilters(f);
            }
            break;
        }
    }
    build();
    // Connected after build(), since refresh() needs the widgets in place. The filters set above
    // therefore cause no early call.
    connect(m_context, &DesignerContext::changed, this, &StorybookDesignerScreen::refresh);
    connect(m_context, &DesignerContext::filtersChanged, this, &StorybookDesignerScreen::refresh);
    connect(m_context, &DesignerContext::compactChanged, this, &StorybookDesignerScreen::refresh);
    refresh();
}

// Defined in this file because deleting m_parts needs the full definition of Parts.
StorybookDesignerScreen::~StorybookDesignerScreen() = default;

void StorybookDesignerScreen::build()
{
    Parts& p = *m_parts;
    const AppLocalizations& t = uiTexts(this);
    const DesignerEnv& env = m_context->env();
    BookEditorProvider& book = m_context->book();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The designer itself is page 0 and stays; pages from pushPage() lie above it.
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    // The content keeps at most 1100 in the middle of a wider screen.
    auto* centre = new QWidget;
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(centre);
    column->setMaximumWidth(1100);
    centreLayout->addWidget(column, 1);
    m_pages->addWidget(centre);
    p.root = new QVBoxLayout(column);
    p.root->setContentsMargins(8, 8, 8, 8);
    p.root->setSpacing(8);

    // Title bar.
    auto* titleBar = new QHBoxLayout;
    p.close = screenIconButton(QStringLiteral("close"), QStringLiteral("✕"), t.designerClose(),
                               QStringLiteral("designerClose"), column);
    // The screen does not close itself; showStorybookDesigner() answers the signal by finishing
    // the modal.
    connect(p.close, &QToolButton::clicked, this, &StorybookDesignerScreen::closeRequested);
    markModalCloseButton(p.close);
    titleBar->addWidget(p.close);
    auto* title = new QLabel(t.designerTitle(), column);
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.3);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    titleBar->addWidget(title, 1);
    p.titleRight = new QHBoxLayout;
    p.titleRight->setSpacing(4);
    p.batch = designer::buildBatchMenu(column, book);
    p.titleRight->addWidget(p.batch);
    p.specialPages = new SpecialPagesMenuButton(book, m_context->specialPages(), column);
    p.specialPages->setObjectName(QStringLiteral("designerSpecialPages"));
    p.titleRight->addWidget(p.specialPages);
    p.appearance = screenIconButton(QStringLiteral("format_list_numbered"), QStringLiteral("#"),
                                    t.designerAppearanceTooltip(), QStringLiteral("designerAppearance"), column);
    connect(p.appearance, &QToolButton::clicked, this,
            [this] { editDesignerAppearance(this, m_context->book(), m_context->specialPages()); });
    p.titleRight->addWidget(p.appearance);
    p.cinema = screenIconButton(QStringLiteral("movie"), QStringLiteral("▶"), t.designerCinemaTooltip(),
                                QStringLiteral("designerCinema"), column);
    // The host is asked twice: here to hide a button it has no use for, and on the click, where
    // offers() also proves that the host pointer is not null. The scene list and PDF buttons work
    // the same way.
    p.cinema->setVisible(env.offers(DesignerHost::Offer::cinema));
    connect(p.cinema, &QToolButton::clicked, this, [this] {
        if (m_context->env().offers(DesignerHost::Offer::cinema))
            m_context->env().host->openCinema(this, m_context->book(), std::nullopt);
    });
    p.titleRight->addWidget(p.cinema);
    p.sceneList = screenIconButton(QStringLiteral("list_alt"), QStringLiteral("≡"), t.designerSceneListTooltip(),
                                   QStringLiteral("designerSceneList"), column);
    p.sceneList->setVisible(env.offers(DesignerHost::Offer::sceneListPdf));
    connect(p.sceneList, &QToolButton::clicked, this, [this] {
        if (m_context->env().offers(DesignerHost::Offer::sceneListPdf))
            m_context->env().host->sceneListPdf(this, m_context->book());
    });
    p.titleRight->addWidget(p.sceneList);
    p.pdf = new QPushButton(t.designerPdfButton(), column);
    p.pdf->setObjectName(QStringLiteral("designerPdf"));
    p.pdf->setVisible(env.offers(DesignerHost::Offer::printPdf));
    connect(p.pdf, &QPushButton::clicked, this, [this] {
        if (m_context->env().offers(DesignerHost::Offer::printPdf))
            m_context->env().host->exportPdf(this, m_context->book());
    });
    p.titleRight->addWidget(p.pdf);
    p.titleRight->addSpacing(12);
    titleBar->addLayout(p.titleRight);
    p.root->addLayout(titleBar);

    p.stack = new QStackedWidget(column);
    p.root->addWidget(p.stack, 1);
    p.empty = new EmptyState(QStringLiteral("📐"), t.designerEmptyTitle(), t.designerEmptyText(),
                             QStringLiteral("assets/ui/leer-designer.webp"), p.stack);
    p.stack->addWidget(p.empty);
    p.main = new QWidget(p.stack);
    p.stack->addWidget(p.main);
    p.mainLayout = new QVBoxLayout(p.main);
    p.mainLayout->setContentsMargins(0, 0, 0, 0);
    p.mainLayout->setSpacing(8);

    // View switcher.
    auto* switcher = new QHBoxLayout;
    switcher->setSpacing(0);
    p.views = new QButtonGroup(this);
    p.views->setExclusive(true);
    struct ViewEntry {
        DesignerView view;
        QString label;
        const char* icon;
    };
    const ViewEntry entries[] = {{DesignerView::list, t.designerViewList(), "view_agenda"},
                                 {DesignerView::spreads, t.designerViewSpreads(), "menu_book"},
                                 {DesignerView::grid, t.designerViewGrid(), "grid_view"}};
    for (const ViewEntry& e : entries) {
        auto* b = new QToolButton(p.main);
        b->setObjectName(QStringLiteral("designerView_") + designer::viewName(e.view));
        b->setCheckable(true);
        b->setText(e.label);
        // The icon follows the label's colour: on-primary while chosen.
        const auto paintIcon = [this, b, icon = QString::fromLatin1(e.icon)](bool chosen) {
            b->setIcon(materialicons::icon(
                icon, palette().color(chosen ? QPalette::HighlightedText : QPalette::WindowText), 18));
        };
        // toggled fires only on a change, so the unchosen state has to be painted once by hand.
        paintIcon(false);
        connect(b, &QToolButton::toggled, b, paintIcon);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The chosen view is filled with the theme's primary colour.
        b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; padding: 5px 14px; } "
                                        "QToolButton:checked { background: %2; color: %3; border-color: %2; }")
                             .arg(uicolor::outlineVariant(this).name(), uicolor::primary(this).name(),
                                  palette().color(QPalette::HighlightedText).name()));
        // The id is the enum value, which lets refresh() find the button for m_view.
        p.views->addButton(b, int(e.view));
        p.viewButtons << b;
        switcher->addWidget(b);
        const DesignerView v = e.view;
        // clicked, not toggled: refresh() checks a button by code, and that must not come back as
        // a choice of view.
        connect(b, &QToolButton::clicked, this, [this, v] { setView(v); });
    }
    switcher->addStretch(1);
    p.mainLayout->addLayout(switcher);

    // Status bar.
    auto* status = new QWidget(p.main);
    auto* statusLayout = new FlowLayout(status, 16);
    // Takes the address of a Parts field, so each call leaves its text label where refresh() can
    // reach it.
    auto statusItem = [&](const char* icon, QLabel** text) {
        auto* item = new QWidget(status);
        auto* l = new QHBoxLayout(item);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        auto* symbol = new QLabel(item);
        symbol->setPixmap(materialicons::pixmap(QString::fromLatin1(icon), uicolor::muted(this), 16));
        l->addWidget(symbol);
        *text = new QLabel(item);
        (*text)->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        l->addWidget(*text);
        statusLayout->addWidget(item);
    };
    statusItem("auto_stories", &p.pagesText);
    statusItem("image", &p.imagesText);
    statusItem("schedule", &p.readText);
    p.pagesText->setObjectName(QStringLiteral("designerStatusPages"));
    p.imagesText->setObjectName(QStringLiteral("designerStatusImages"));
    p.readText->setObjectName(QStringLiteral("designerStatusReadTime"));
    p.mainLayout->addWidget(status);

    // Issues summary (list only).
    p.issues = new QFrame(p.main);
    p.issues->setObjectName(QStringLiteral("designerIssues"));
    // The object name in the selector keeps the background off the labels inside the frame.
    p.issues->setStyleSheet(QStringLiteral("#designerIssues { background: rgba(255, 216, 228, 0.55); "
                                           "border-radius: 10px; }"));
    auto* issuesLayout = new QHBoxLayout(p.issues);
    issuesLayout->setContentsMargins(10, 4, 6, 4);
    auto* warn = new QLabel(p.issues);
    warn->setPixmap(materialicons::pixmap(QStringLiteral("warning"), QColor(0x8C, 0x1D, 0x18), 18));
    issuesLayout->addWidget(warn);
    p.issuesText = new QLabel(p.issues);
    QFont bf = p.issuesText->font();
    bf.setBold(true);
    p.issuesText->setFont(bf);
    issuesLayout->addWidget(p.issuesText, 1);
    p.issuesButton = new QPushButton(p.issues);
    p.issuesButton->setObjectName(QStringLiteral("designerIssuesToggle"));
    p.issuesButton->setFlat(true);
    issuesLayout->addWidget(p.issuesButton);
    // Flips the flag in the context and not in the button, whose label refresh() then sets.
    auto toggleIssues = [this] {
        DesignerFilters f = m_context->filters();
        f.issuesOnly = !f.issuesOnly;
        m_context->setFilters(f);
    };
    connect(p.issuesButton, &QPushButton::clicked, this, toggleIssues);
    p.mainLayout->addWidget(p.issues);

    // List controls.
    p.listControls = new QWidget(p.main);
    auto* controls = new QHBoxLayout(p.listControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    p.search = new QLineEdit(p.listControls);
    p.search->setObjectName(QStringLiteral("designerSearch"));
    p.search->setPlaceholderText(t.designerSearchHint());
    p.search->setClearButtonEnabled(true);
    p.search->addAction(materialicons::icon(QStringLiteral("search"), uicolor::muted(this), 18),
                        QLineEdit::LeadingPosition);
    // Set before the connection below, so the text from the constructor is not sent back to the
    // context.
    p.search->setText(m_context->filters().searchText);
    connect(p.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The whole set is copied and handed back, so the chips and the issues toggle keep their
        // values while the text changes.
        DesignerFilters f = m_context->filters();
        f.searchText = text;
        m_context->setFilters(f);
    });
    controls->addWidget(p.search);
    auto* chips = new QWidget(p.listControls);
    auto* chipsLayout = new QHBoxLayout(chips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(6);
    p.chipNoImage = screenChip(t.designerFilterNoImage(), QStringLiteral("designerChipNoImage"), chips);
    p.chipFindGame = screenChip(t.designerFilterFindGame(), QStringLiteral("designerChipFindGame"), chips);
    p.chipSound = screenChip(t.designerFilterSound(), QStringLiteral("designerChipSound"), chips);
    p.chipParticle = screenChip(t.designerFilterParticle(), QStringLiteral("designerChipParticle"), chips);
    for (QPushButton* c : {p.chipNoImage, p.chipFindGame, p.chipSound, p.chipParticle})
        chipsLayout->addWidget(c);
    chipsLayout->addStretch(1);
    // Makes one handler per chip from the field it stands for: the pointer to member picks the
    // flag, so four chips share one piece of code.
    auto chipToggled = [this](bool DesignerFilters::*field) {
        return [this, field](bool on) {
            DesignerFilters f = m_context->filters();
            f.*field = on;
            m_context->setFilters(f);
        };
    };
    connect(p.chipNoImage, &QPushButton::toggled, this, chipToggled(&DesignerFilters::withoutImage));
    connect(p.chipFindGame, &QPushButton::toggled, this, chipToggled(&DesignerFilters::findGame));
    connect(p.chipSound, &QPushButton::toggled, this, chipToggled(&DesignerFilters::soundEffect));
    connect(p.chipParticle, &QPushButton::toggled, this, chipToggled(&DesignerFilters::particleEffect));
    controls->addWidget(chips, 1);
    p.clearFilters = screenIconButton(QStringLiteral("filter_alt_off"), QStringLiteral("✕"), t.designerClearFilters(),
                                      QStringLiteral("designerClearFilters"), p.listControls);
    connect(p.clearFilters, &QToolButton::clicked, this, [this] {
        // Clears the four chips; search text and issuesOnly stay, matching anyChip(), which
        // decides whether this button shows.
        DesignerFilters f = m_context->filters();
        f.withoutImage = f.findGame = f.soundEffect = f.particleEffect = false;
        m_context->setFilters(f);
    });
    controls->addWidget(p.clearFilters);
    p.compact = screenIconButton(QStringLiteral("density_small"), QStringLiteral("☰"), {},
                                 QStringLiteral("designerCompact"), p.listControls);
    p.compact->setCheckable(true);
    // The click has already flipped the checkable button, so the new value comes from the context
    // and refresh() brings the button in line with it.
    connect(p.compact, &QToolButton::clicked, this, [this] { setCompact(!m_context->compact()); });
    controls->addWidget(p.compact);
    p.mainLayout->addWidget(p.listControls);

    p.bodyHost = new QWidget(p.main);
    p.bodyLayout = new QVBoxLayout(p.bodyHost);
    p.bodyLayout->setContentsMargins(0, 0, 0, 0);
    p.mainLayout->addWidget(p.bodyHost, 1);
    showBody();
}

// Lets a widget deep inside find the screen it belongs to: the walk starts at the widget itself
// and climbs through parents, past dialogs too. Null when there is none, or when `inside` is null.
StorybookDesignerScreen* StorybookDesignerScreen::of(const QWidget* inside)
{
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (auto* screen = qobject_cast<const StorybookDesignerScreen*>(w))
            return const_cast<StorybookDesignerScreen*>(screen);
    return nullptr;
}

void StorybookDesignerScreen::pushPage(QWidget* page)
{
    if (!page)
        return;
    // The stack becomes the page's parent and owner.
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

void StorybookDesignerScreen::closePage(QWidget* page)
{
    // indexOf() gives -1 for a page not in the stack and 0 for the designer itself; neither may be
    // removed.
    if (!page || m_pages->indexOf(page) <= 0)
        return;
    // removeWidget() only takes the page out, so it is hidden and deleted here; deleted later, as
    // the call may come from the page itself.
    m_pages->removeWidget(page);
    page->hide();
    page->deleteLater();
    // The top page shows next: of designer, A and B, closing A shows B, and closing B then shows
    // the designer.
    m_pages->setCurrentIndex(m_pages->count() - 1);
}

void StorybookDesignerScreen::replacePage(QWidget* page, QWidget* next)
{
    // The new page goes on first, so the page below does not show in between.
    pushPage(next);
    closePage(page);
    m_pages->setCurrentWidget(next);
}

QWidget* StorybookDesignerScreen::topPage() const
{
    // Page 0 is the designer and does not count, so null means nothing lies over it.
    return m_pages->count() > 1 ? m_pages->widget(m_pages->count() - 1) : nullptr;
}

void StorybookDesignerScreen::setView(DesignerView view)
{
    // Stored even when the view is the one shown already.
    if (LayoutPrefs* prefs = m_context->prefs())
        prefs->setString(QStringLiteral("designer.view"), designer::viewName(view));
    // Picking the shown view again keeps its body, and with it the scroll position.
    if (view == m_view && m_body)
        return;
    m_view = view;
    showBody();
    // Follows showBody() because the switcher and the list-only controls depend on m_view.
    refresh();
}

void StorybookDesignerScreen::setCompact(bool on)
{
    m_context->setCompact(on);
}

void StorybookDesignerScreen::showBody()
{
    Parts& p = *m_parts;
    if (m_body) {
        p.bodyLayout->removeWidget(m_body);
        // Deleted at once, so old and new body do not both listen to the context. showBody() must
        // therefore not be called from a signal of the body itself.
        delete m_body;
        m_body = nullptr;
    }
    switch (m_view) {
    case DesignerView::list: m_body = new DesignerListView(*m_context, p.bodyHost); break;
    case DesignerView::spreads: m_body = new SpreadsView(*m_context, p.bodyHost); break;
    case DesignerView::grid: m_body = new GridView(*m_context, p.bodyHost); break;
    }
    p.bodyLayout->addWidget(m_body);
}

// Sets the widgets from the current state without asking what changed, so it may run as often as
// needed once build() is done.
void StorybookDesignerScreen::refresh()
{
    Parts& p = *m_parts;
    const AppLocalizations& t = uiTexts(this);
    BookEditorProvider& book = m_context->book();
    const bool locked = m_context->locked();
    const std::vector<Scene> all = book.scenes();

    // While locked, batch and special pages disappear, but the appearance button stays visible and
    // greyed out.
    p.batch->setVisible(!locked);
    p.specialPages->setVisible(!locked);
    p.appearance->setEnabled(!locked);
    p.stack->setCurrentWidget(all.empty() ? static_cast<QWidget*>(p.empty) : p.main);
    // The rest belongs to the page that is hidden now.
    if (all.empty())
        return;

    // setChecked() emits toggled, which repaints the icon, but not clicked, so setView() is not
    // called again.
    if (QAbstractButton* b = p.views->button(int(m_view)); b && !b->isChecked())
        b->setChecked(true);
    const bool iconsOnly = width() < 480;
    for (QToolButton* b : p.viewButtons) {
        const QString label = b->text().isEmpty() ? b->toolTip() : b->text();
        // With icons only, the label serves as tooltip. A button without an icon keeps its text at
        // any width.
        b->setToolButtonStyle(iconsOnly && !b->icon().isNull() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        b->setToolTip(iconsOnly ? label : QString());
    }

    const designer::PageFlow flow = m_context->buildFlow();
    p.pagesText->setText(t.designerPagesCount(flow.pageCount()));
    const int missing = book.imageJobs().missingImageCount();
    // Both branches set the colour, as the label would otherwise keep the one from the last
    // refresh.
    if (missing < 1) {
        p.imagesText->setText(t.designerAllImages());
        p.imagesText->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
    } else {
        p.imagesText->setText(t.designerMissingCount(missing));
        p.imagesText->setStyleSheet(QStringLiteral("color: #B3261E;"));
    }
    // Reading time and issues go by bookScenes(), while the check for an empty book above uses
    // scenes().
    const std::vector<Scene> visible = book.bookScenes();
    p.readText->setText(t.designerReadTime(designer::readTimeText(t, designer::wordCount(visible))));

    const bool list = m_view == DesignerView::list;
    const DesignerFilters& f = m_context->filters();
    int issues = 0;
    for (const Scene& s : visible)
        issues += designer::sceneHasIssue(s) ? 1 : 0;
    p.issues->setVisible(list && issues > 0);
    p.issuesText->setText(t.designerIssuesSummary(issues));
    // The button names what the next click does, not the present state.
    p.issuesButton->setText(f.issuesOnly ? t.designerIssuesShowAll() : t.designerIssuesShow());

    p.listControls->setVisible(list);
    const int w = width();
    // Below 700 the field is hidden, from 700 to 759 it is 150 wide, from 760 on 260.
    p.search->setVisible(w >= 700);
    p.search->setFixedWidth(w >= 760 ? 260 : 150);
    // While the user types, field and filter agree and setText() is skipped, which would move the
    // cursor to the end.
    if (p.search->text() != f.searchText) {
        const QSignalBlocker block(p.search);
        p.search->setText(f.searchText);
    }
    // Without a host there is no find game setting, so its chip stays hidden.
    const bool findGame = m_context->env().host && m_context->env().host->useFindGame();
    p.chipFindGame->setVisible(findGame);
    const std::pair<QPushButton*, bool> chips[] = {{p.chipNoImage, f.withoutImage},
                                                   {p.chipFindGame, f.findGame},
                                                   {p.chipSound, f.soundEffect},
                                                   {p.chipParticle, f.particleEffect}};
    for (const auto& [chip, on] : chips) {
        // Unblocked, setChecked() would emit toggled and send the filters back to the context from
        // within refresh().
        const QSignalBlocker block(chip);
        chip->setChecked(on);
    }
    p.clearFilters->setVisible(f.anyChip());
    {
        const QSignalBlocker block(p.compact);
        p.compact->setChecked(m_context->compact());
    }
    p.compact->setToolTip(m_context->compact() ? t.designerShowDetails() : t.designerShowCompact());
}

void StorybookDesignerScreen::resizeEvent(QResizeEvent* event)
{
    // The limits at 480, 700 and 760 live in refresh(), so a new width runs it in full.
    QWidget::resizeEvent(event);
    refresh();
}

// Opens nothing without a parent, whose window carries the modal. The book must already be held by
// a shared_ptr, else shared_from_this() throws.
void showStorybookDesigner(QWidget* parent, BookEditorProvider& book, DesignerEnv env,
                           const std::optional<QString>& initialSceneId)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window)
        return;
    // Read before env is moved into the screen.
    LayoutPrefs* prefs = env.prefs;
    // The screen keeps the book state alive while it is open.
    std::shared_ptr<BookEditorProvider> keep = book.shared_from_this();
    auto* screen = new StorybookDesignerScreen(book, std::move(env), initialSceneId);
    QPointer<StorybookDesignerScreen> guard(screen);
    QObject::connect(screen, &StorybookDesignerScreen::closeRequested, screen, [guard] {
        // guard is null once the screen is gone; with no screen or no modal around it nothing
        // happens.
        if (ModalScreen* modal = guard ? ModalScreen::of(guard) : nullptr)
            modal->finish();
    });
    // The callback has nothing to do; its captured `keep` holds the book as long as the modal
    // keeps the callback.
    openModalScreen(window, screen, QStringLiteral("storybookDesigner"), prefs, nullptr,
                    [keep](const std::optional<QVariant>&) {}, 1200, 860);
}

#include "moc_designer_screen.cpp"
