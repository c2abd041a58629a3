/*
 * Decides which actions the book editor's menu lists, builds the popup and the dialog that show
 * them, and runs the action behind a chosen key. The string key is the thread through it all: the
 * entry builders filter keys by editor state and by the routes the navigator offers, the widgets
 * hand the clicked key to a callback, and runBookMenuKey turns a key into an opened route or a
 * call on the host. The listing and the running both ask bookMenuHasTarget, so they agree on what
 * is available. Widgets close before the chosen action starts, and the two asynchronous actions
 * guard against the editor being destroyed while they wait.
 */
#include "screens/book_editor/book_menu.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Values are 0xAARRGGBB with full alpha. The alpha also keeps them non-zero, and an accent of 0
// means "no colour" to BookMenuRow.
constexpr QRgb kBookMenuExportRed = 0xFFD32F2F;
constexpr QRgb kBookMenuCinemaGreen = 0xFF2E7D32;
constexpr QRgb kBookMenuDesignerBlue = 0xFF0D47A1;
constexpr QRgb kBookMenuTrayOrange = 0xFFF57C00;
constexpr QRgb kBookMenuAssistantBlue = 0xFF1976D2;

// Leaves kind and badge at the defaults of BookMenuEntry. Callers that need something else change
// the returned copy, as bookMenuEntries does for the two badges and for the submenu line.
BookMenuEntry bookMenuAction(const QString& key, const QString& glyph, const QString& title,
                             const QString& subtitle = {}, QRgb accent = 0, const QString& hint = {})
{
    BookMenuEntry e;
    e.key = key;
    e.glyph = glyph;
    e.title = title;
    e.subtitle = subtitle;
    e.accent = accent;
    e.hint = hint;
    return e;
}

// Carries nothing but its kind, because buildBookMenuPopup turns it into a plain menu separator
// and creates no BookMenuRow for it.
BookMenuEntry bookMenuDivider()
{
    BookMenuEntry e;
    e.kind = BookMenuEntry::Kind::divider;
    return e;
}

BookMenuEntry bookMenuHeader(const QString& text)
{
    BookMenuEntry e;
    e.kind = BookMenuEntry::Kind::header;
    e.title = text;
    return e;
}

/// Appends a header and its lines, or nothing when none of the lines is there.
void appendBookMenuGroup(QList<BookMenuEntry>& out, bool dividerFirst, const QString& header,
                         const QList<BookMenuEntry>& lines)
{
    // Filtering can leave a group without lines. Leaving here, before the divider and the header
    // are added, keeps a heading from standing over nothing.
    if (lines.isEmpty())
        return;
    if (dividerFirst)
        out << bookMenuDivider();
    out << bookMenuHeader(header);
    out << lines;
}

/// One line of the menu: icon, title, second line and the hint on the right.
class BookMenuRow final : public QWidget {
public:
    // A header takes the early return below and ends up as one bold, muted label of fixed height.
    // The other kinds get the full layout, whose badge, second line, hint and chevron are created
    // only when the entry asks for them.
    BookMenuRow(const BookMenuEntry& entry, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("bookMenuRow"));
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(entry.kind == BookMenuEntry::Kind::header ? 16 : 12, 0, 12, 0);
        row->setSpacing(12);
        if (entry.kind == BookMenuEntry::Kind::header) {
            setFixedHeight(30);
            auto* label = new QLabel(entry.title, this);
            QFont f = label->font();
            f.setBold(true);
            // The scaled font comes back as a new value, so the bold flag is set before this call
            // and the letter spacing after it, on the font that is finally applied.
            f = uifont::scaled(f, 0.85);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
            label->setFont(f);
            label->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
            row->addWidget(label, 1);
            return;
        }
        setMinimumHeight(48);
        setMinimumWidth(340);
        auto* icon = new QLabel(entry.glyph, this);
        icon->setFixedWidth(24);
        icon->setAlignment(Qt::AlignCenter);
        // Zero leaves the glyph in its default style. Otherwise name() drops the alpha and yields
        // a style sheet colour, so 0xFFD32F2F becomes "#d32f2f".
        if (entry.accent)
            icon->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(QColor::fromRgba(entry.accent).name()));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->setContentsMargins(0, 6, 0, 6);
        auto* title = new QLabel(entry.title, this);
        title->setObjectName(QStringLiteral("bookMenuTitle"));
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        titleLine->addWidget(title);
        // A count of zero or less shows no badge, so entries that never set one need no special
        // case.
        if (entry.badge > 0) {
            auto* badge = new QLabel(QString::number(entry.badge), this);
            badge->setStyleSheet(QStringLiteral("background: #F57C00; color: white; border-radius: 8px; padding: 0 6px;"
                                                " font-size: 11px; font-weight: 700;"));
            titleLine->addWidget(badge);
        }
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        if (!entry.subtitle.isEmpty()) {
            auto* sub = new QLabel(entry.subtitle, this);
            sub->setObjectName(QStringLiteral("bookMenuSubtitle"));
            sub->setWordWrap(true);
            // Together with word wrap this makes a long second line grow downwards, where it would
            // otherwise widen the whole menu.
            sub->setMaximumWidth(340);
            sub->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(uicolor::muted(this).name()));
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (!entry.hint.isEmpty()) {
            auto* hint = new QLabel(entry.hint, this);
            hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(uicolor::muted(this).name()));
            row->addWidget(hint);
        }
        if (entry.kind == BookMenuEntry::Kind::submenu) {
            auto* chevron = new QLabel(QStringLiteral("›"), this);
            row->addWidget(chevron);
        }
    }

    // Empty for rows that cannot be chosen. Both the click handling and the hover paint test it,
    // so setting it is what makes a row interactive.
    std::function<void()> onClick;

protected:
    // Fires on release, and only if the pointer is still inside the row, so pressing and then
    // dragging off cancels the click. The base handler is not called, which leaves the event
    // accepted and stops it from travelling on to the parent widget.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onClick && rect().contains(event->position().toPoint()))
            onClick();
    }
    // The hover state is not stored. Entering and leaving only request a repaint, and paintEvent
    // then reads underMouse() afresh.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (!onClick || !underMouse())
            return;
        QPainter p(this);
        QColor hover = palette().color(QPalette::Highlight);
        // An alpha of 36 out of 255 is about 14 percent, a tint light enough to keep the row's
        // text readable in the palette's own highlight colour.
        hover.setAlpha(36);
        p.fillRect(rect(), hover);
    }
};

// Wraps a BookMenuRow in a widget action, which takes ownership of the row. The row draws
// everything visible, while the action's text and data carry the title and key for code that
// inspects the menu. An empty onChoose yields a line without click or hover reaction, as used for
// headers.
QAction* addBookMenuLine(QMenu* menu, const BookMenuEntry& entry, std::function<void()> onChoose)
{
    auto* action = new QWidgetAction(menu);
    auto* row = new BookMenuRow(entry, menu);
    action->setDefaultWidget(row);
    action->setText(entry.title);
    action->setData(entry.key);
    action->setEnabled(entry.kind != BookMenuEntry::Kind::header);
    if (onChoose) {
        // The click goes through the action and does not call onChoose directly, so a mouse click
        // and an activation by the menu itself end in the same handler below.
        row->onClick = [action] { action->trigger(); };
        // The walk up the parents starts at the menu holding the line. For a line in the submenu
        // it closes the submenu first and then the main menu, which works because the submenu is
        // created with the main menu as its parent.
        QObject::connect(action, &QAction::triggered, menu, [menu, onChoose] {
            // Every open menu closes first; the action runs from the event loop after.
            for (QWidget* w = menu; w; w = w->parentWidget())
                if (auto* m = qobject_cast<QMenu*>(w))
                    m->close();
            // The timer is bound to qApp and holds its own copy of onChoose, so the action still
            // runs if the menu has been deleted by then.
            QTimer::singleShot(0, qApp, onChoose);
        });
    }
    menu->addAction(action);
    return action;
}

} // namespace

// Looks the key up in a table built on the first call; a key without an entry gives nullopt. The
// string inside the result is not always the key: "versions" maps to "bookVersions", "orders" to
// "podOrders" and "order" to "podOrder", so the two must not be used interchangeably.
std::optional<BookMenuModal> bookMenuModal(const QString& key)
{
    static const QHash<QString, BookMenuModal> modals = {
        {QStringLiteral("proofread"), {QStringLiteral("proofread"), 820, 720}},
        {QStringLiteral("consistency"), {QStringLiteral("consistency"), 820, 720}},
        {QStringLiteral("marketing"), {QStringLiteral("marketing"), 720, 700}},
        {QStringLiteral("versions"), {QStringLiteral("bookVersions"), 720, 820}},
        {QStringLiteral("feedback"), {QStringLiteral("feedback"), 800, 840}},
        {QStringLiteral("orders"), {QStringLiteral("podOrders"), 760, 720}},
        {QStringLiteral("order"), {QStringLiteral("podOrder"), 900, 820}},
        {QStringLiteral("settings"), {QStringLiteral("settings"), 760, 840}},
    };
    const auto it = modals.constFind(key);
    if (it == modals.constEnd())
        return std::nullopt;
    return *it;
}

// The keys that bookMenuHasTarget and runBookMenuKey know, in no meaningful order relative to the
// menu. A new action needs its key here and a branch in both of those functions. The list is
// static, so the returned reference stays valid.
const QStringList& bookMenuKeys()
{
    static const QStringList keys = {
        QStringLiteral("order"),       QStringLiteral("restyle"),     QStringLiteral("zip"),
        QStringLiteral("search"),      QStringLiteral("orders"),      QStringLiteral("feedback"),
        QStringLiteral("assistant"),   QStringLiteral("proofread"),   QStringLiteral("storyAssist"),
        QStringLiteral("pumAsk"),      QStringLiteral("consistency"), QStringLiteral("marketing"),
        QStringLiteral("readability"), QStringLiteral("titles"),      QStringLiteral("names"),
        QStringLiteral("bible"),       QStringLiteral("narrate"),     QStringLiteral("translate"),
        QStringLiteral("alttext"),     QStringLiteral("annotations"), QStringLiteral("versions"),
        QStringLiteral("export"),      QStringLiteral("cinema"),      QStringLiteral("designer"),
        QStringLiteral("archive"),     QStringLiteral("cleanup"),     QStringLiteral("imageSize"),
        QStringLiteral("printRender"), QStringLiteral("convertJpg"),  QStringLiteral("imageSets"),
        QStringLiteral("settings"),    QStringLiteral("shortcuts"),
    };
    return keys;
}

// Maps a key to the route type that must be offered for it. Unknown keys, including the empty key
// of the submenu line, fall through to the last comparison and give false.
bool bookMenuHasTarget(const Navigator& o, const QString& key)
{
    // Ordering needs two routes because orderPrintedBook opens the consent first and the order
    // only after it. With just one of them offered the key counts as unavailable.
    if (key == QLatin1String("order"))
        return bool(o.offers<OrderPrintedBookRoute>()) && bool(o.offers<ExportConsentRoute>());
    if (key == QLatin1String("restyle"))
        return bool(o.offers<RestyleAllRoute>());
    if (key == QLatin1String("zip"))
        return bool(o.offers<ExportArchiveRoute>());
    if (key == QLatin1String("search"))
        return bool(o.offers<SearchReplaceRoute>());
    if (key == QLatin1String("orders"))
        return bool(o.offers<PrintOrdersRoute>());
    if (key == QLatin1String("feedback"))
        return bool(o.offers<FeedbackRoute>());
    if (key == QLatin1String("assistant"))
        return bool(o.offers<EditInWizardRoute>());
    if (key == QLatin1String("proofread"))
        return bool(o.offers<ProofreadingRoute>());
    if (key == QLatin1String("storyAssist"))
        return bool(o.offers<StoryAssistantRoute>());
    // This key has no route of its own and recurses into the six keys pumAskEntries can list. The
    // recursion is one level deep, since "pumAsk" is not among them. If only TranslateBookRoute is
    // offered, "consistency" gives false, "translate" gives true, and the loop stops there.
    if (key == QLatin1String("pumAsk")) {
        // The dialog is offered while at least one of its rows can run.
        for (const char* k : {"consistency", "translate", "narrate", "readability", "titles", "names"})
            if (bookMenuHasTarget(o, QString::fromLatin1(k)))
                return true;
        return false;
    }
    if (key == QLatin1String("consistency"))
        return bool(o.offers<ConsistencyCheckRoute>());
    if (key == QLatin1String("marketing"))
        return bool(o.offers<MarketingKitRoute>());
    if (key == QLatin1String("readability"))
        return bool(o.offers<ReadabilityRoute>());
    if (key == QLatin1String("titles"))
        return bool(o.offers<TitleIdeasRoute>());
    if (key == QLatin1String("names"))
        return bool(o.offers<NameIdeasRoute>());
    if (key == QLatin1String("bible"))
        return bool(o.offers<StoryBibleRoute>());
    if (key == QLatin1String("narrate"))
        return bool(o.offers<NarrateBookRoute>());
    if (key == QLatin1String("translate"))
        return bool(o.offers<TranslateBookRoute>());
    if (key == QLatin1String("alttext"))
        return bool(o.offers<AltTextsRoute>());
    if (key == QLatin1String("annotations"))
        return bool(o.offers<AnnotationListRoute>());
    if (key == QLatin1String("versions"))
        return bool(o.offers<VersionsRoute>());
    if (key == QLatin1String("export"))
        return bool(o.offers<ExportHubRoute>());
    if (key == QLatin1String("cinema"))
        return bool(o.offers<CinemaRoute>());
    if (key == QLatin1String("designer"))
        return bool(o.offers<DesignerRoute>());
    if (key == QLatin1String("archive"))
        return bool(o.offers<SubjectManagerRoute>());
    if (key == QLatin1String("cleanup"))
        return bool(o.offers<ImageCleanupRoute>());
    if (key == QLatin1String("imageSize"))
        return bool(o.offers<ShowImageSizeRoute>());
    if (key == QLatin1String("printRender"))
        return bool(o.offers<RenderPrintQualityRoute>());
    if (key == QLatin1String("convertJpg"))
        return bool(o.offers<ConvertPngToJpgRoute>());
    if (key == QLatin1String("imageSets"))
        return bool(o.offers<ImageSetsRoute>());
    if (key == QLatin1String("settings"))
        return bool(o.offers<SettingsRoute>());
    // The shortcut help is shown by the host and needs no route, so it is available with any
    // navigator.
    return key == QLatin1String("shortcuts");
}

// Builds the list from top to bottom: feedback, orders, overflow actions, the book order, three
// titled groups, the submenu line and the settings. Each optional block brings its own divider, so
// a block that is filtered out takes its divider with it.
QList<BookMenuEntry> bookMenuEntries(const AppLocalizations& t, const BookMenuState& s)
{
    const auto has = [&s](const char* key) {
        // Without a navigator nothing is filtered by route, and only the state flags decide what
        // is listed.
        return !s.navigator || bookMenuHasTarget(*s.navigator, QString::fromLatin1(key));
    };
    const auto buttonShown = [&s](EditorAction a) { return s.shownButtons.contains(a); };
    // With lektorat set, the editing and publishing actions disappear. Feedback, orders,
    // proofreading, annotations, search, the submenu line and the settings do not depend on this
    // flag.
    const bool edit = !s.lektorat;
    QList<BookMenuEntry> out;
    if (s.tester && has("feedback")) {
        BookMenuEntry e = bookMenuAction(QStringLiteral("feedback"), QStringLiteral("💬"), t.bookFrameMenuFeedback());
        e.badge = s.feedbackBadge;
        out << e << bookMenuDivider();
    }
    if (has("orders")) {
        BookMenuEntry e = bookMenuAction(QStringLiteral("orders"), QStringLiteral("📦"), t.bookFrameMenuOrders());
        e.badge = s.ordersBadge;
        out << e << bookMenuDivider();
    }
    // Collects actions whose own button is currently not shown, so they stay reachable from the
    // menu. If shownButtons holds exportHub and cinema, for example, only designer, archive and
    // storyAssist can still land here, each subject to its other conditions.
    QList<BookMenuEntry> overflow;
    if (edit && has("export") && !buttonShown(EditorAction::exportHub))
        overflow << bookMenuAction(QStringLiteral("export"), QStringLiteral("📤"), t.bookFrameExportTooltip(), {},
                                   kBookMenuExportRed);
    if (edit && s.cinemaModule && has("cinema") && !buttonShown(EditorAction::cinema))
        overflow << bookMenuAction(QStringLiteral("cinema"), QStringLiteral("🎬"), t.bookFrameCinemaTooltip(), {},
                                   kBookMenuCinemaGreen);
    if (edit && has("designer") && !buttonShown(EditorAction::designer))
        overflow << bookMenuAction(QStringLiteral("designer"), QStringLiteral("📐"), t.bookFrameDesignerTooltip(), {},
                                   kBookMenuDesignerBlue);
    if (edit && has("archive") && !buttonShown(EditorAction::tray))
        overflow << bookMenuAction(QStringLiteral("archive"), QStringLiteral("📥"), t.bookFrameTrayTooltip(), {},
                                   kBookMenuTrayOrange);
    if (edit && s.writeAssistantModule && has("storyAssist") && !buttonShown(EditorAction::writingAssistant))
        overflow << bookMenuAction(QStringLiteral("storyAssist"), QStringLiteral("✍"), t.bookFrameAssistantTooltip(),
                                   {}, kBookMenuAssistantBlue);
    if (!overflow.isEmpty())
        out << overflow << bookMenuDivider();
    if (edit && s.printOrdering && has("order"))
        out << bookMenuAction(QStringLiteral("order"), QStringLiteral("🚚"), t.bookFrameMenuOrderBook(),
                              t.bookMenuOrderBookSub())
            << bookMenuDivider();

    QList<BookMenuEntry> pum;
    if (s.proofreadingSetting && has("proofread"))
        pum << bookMenuAction(QStringLiteral("proofread"), QStringLiteral("✔"), t.bookFrameMenuProofread(),
                              t.bookMenuProofreadSub());
    // Unlike the overflow line for the same action, this one does not depend on buttonShown. When
    // the button is hidden the key "storyAssist" occurs twice in the list, so code searching the
    // entries by key must not expect a single match.
    if (edit && s.writeAssistantModule && has("storyAssist"))
        pum << bookMenuAction(QStringLiteral("storyAssist"), QStringLiteral("✍"), t.bookFrameAssistantTooltip(),
                              t.bookMenuStoryAssistSub(), kBookMenuAssistantBlue);
    if (edit && has("pumAsk"))
        pum << bookMenuAction(QStringLiteral("pumAsk"), QStringLiteral("❓"), t.bookMenuPumAsk(), t.bookMenuPumAskSub());
    if (edit && s.marketingModule && has("marketing"))
        pum << bookMenuAction(QStringLiteral("marketing"), QStringLiteral("📣"), t.bookMenuMarketing(),
                              t.bookMenuMarketingSub());
    if (edit && s.consistencyModule && has("bible"))
        pum << bookMenuAction(QStringLiteral("bible"), QStringLiteral("📖"), t.bookMenuBible(), t.bookMenuBibleSub());
    // No divider is requested here because each block above already ends with one. The two later
    // groups follow lines without a trailing divider and therefore ask for their own.
    appendBookMenuGroup(out, false, t.bookMenuPumHeader(), pum);

    QList<BookMenuEntry> text;
    // The hint is only text at the right edge of the row. Nothing here registers it as a shortcut,
    // so it has to be kept in step by hand with the key that is really bound.
    if (has("annotations"))
        text << bookMenuAction(QStringLiteral("annotations"), QStringLiteral("🗒"), t.bookFrameAnnotationList(),
                               t.bookMenuAnnotationsSub(), 0, QStringLiteral("Strg+L"));
    if (has("search"))
        text << bookMenuAction(QStringLiteral("search"), QStringLiteral("🔍"), t.bookFrameMenuSearch(), {}, 0,
                               QStringLiteral("Strg+R"));
    appendBookMenuGroup(out, true, t.bookMenuTextHeader(), text);

    QList<BookMenuEntry> publish;
    // With lektorat set the list stays empty, and appendBookMenuGroup then omits the heading and
    // its divider as well.
    if (edit) {
        if (has("versions"))
            publish << bookMenuAction(QStringLiteral("versions"), QStringLiteral("🕘"), t.bookMenuVersions(),
                                      t.bookMenuVersionsSub());
        if (has("cleanup"))
            publish << bookMenuAction(QStringLiteral("cleanup"), QStringLiteral("🧹"), t.bookMenuCleanup(),
                                      t.bookMenuCleanupSub());
        if (has("imageSize"))
            publish << bookMenuAction(QStringLiteral("imageSize"), QStringLiteral("📏"), t.bookMenuImageSize());
        if (has("printRender"))
            publish << bookMenuAction(QStringLiteral("printRender"), QStringLiteral("🖨"), t.bookMenuPrintRender(),
                                      t.bookMenuPrintRenderSub());
        if (has("convertJpg"))
            publish << bookMenuAction(QStringLiteral("convertJpg"), QStringLiteral("🗜"), t.bookMenuConvertJpg(),
                                      t.bookMenuConvertJpgSub());
        if (has("imageSets"))
            publish << bookMenuAction(QStringLiteral("imageSets"), QStringLiteral("🎨"), t.bookFrameMenuImageSets(),
                                      t.bookMenuImageSetsSub());
    }
    appendBookMenuGroup(out, true, t.bookMenuPublishHeader(), publish);

    // The submenu always holds the shortcut help.
    BookMenuEntry advanced = bookMenuAction(QString(), QStringLiteral("⋯"), t.bookMenuAdvanced());
    // Turns the ordinary action line into a submenu line. Its key can stay empty because
    // buildBookMenuPopup never reports a submenu line as chosen; its content comes from a separate
    // list, see advancedMenuEntries.
    advanced.kind = BookMenuEntry::Kind::submenu;
    out << bookMenuDivider() << advanced;
    if (has("settings"))
        out << bookMenuDivider() << bookMenuAction(QStringLiteral("settings"), QStringLiteral("⚙"), t.bookFrameMenuSettings());
    return out;
}

// Supplies the lines below the submenu entry. The shortcut help is added outside every condition,
// so the result is never empty; with lektorat set it is the only line.
QList<BookMenuEntry> advancedMenuEntries(const AppLocalizations& t, const BookMenuState& s)
{
    const auto has = [&s](const char* key) {
        return !s.navigator || bookMenuHasTarget(*s.navigator, QString::fromLatin1(key));
    };
    QList<BookMenuEntry> out;
    if (!s.lektorat) {
        if (has("restyle"))
            out << bookMenuAction(QStringLiteral("restyle"), QStringLiteral("🖌"), t.bookFrameSheetRestyle(), {},
                                  kBookMenuCinemaGreen);
        if (has("assistant"))
            out << bookMenuAction(QStringLiteral("assistant"), QStringLiteral("🪄"), t.bookMenuWizard(),
                                  t.bookMenuWizardSub());
        if (has("alttext"))
            out << bookMenuAction(QStringLiteral("alttext"), QStringLiteral("♿"), t.bookFrameSheetAltTexts());
        if (has("zip"))
            out << bookMenuAction(QStringLiteral("zip"), QStringLiteral("🗂"), t.bookFrameSheetZip());
    }
    out << bookMenuAction(QStringLiteral("shortcuts"), QStringLiteral("⌨"), t.bookFrameMenuShortcuts());
    return out;
}

// Lists the rows for showPumAskDialog. The two flags are further conditions on top of the route
// check: a row for "consistency" or "narrate" needs both its flag and its route, while the other
// four depend on the route alone. A null navigator again skips the route check.
QList<BookMenuEntry> pumAskEntries(const AppLocalizations& t, bool consistencyOffered, bool narrationOffered,
                                   const Navigator* navigator)
{
    const auto has = [navigator](const char* key) {
        return !navigator || bookMenuHasTarget(*navigator, QString::fromLatin1(key));
    };
    QList<BookMenuEntry> out;
    if (consistencyOffered && has("consistency"))
        out << bookMenuAction(QStringLiteral("consistency"), QStringLiteral("👥"), t.bookMenuAskConsistency(),
                              t.bookMenuAskConsistencySub());
    if (has("translate"))
        out << bookMenuAction(QStringLiteral("translate"), QStringLiteral("🌐"), t.bookFrameSheetTranslate(),
                              t.bookMenuAskTranslateSub());
    if (narrationOffered && has("narrate"))
        out << bookMenuAction(QStringLiteral("narrate"), QStringLiteral("🎙"), t.bookFrameSheetNarrate());
    if (has("readability"))
        out << bookMenuAction(QStringLiteral("readability"), QStringLiteral("📊"), t.bookMenuAskReadability(),
                              t.bookMenuAskReadabilitySub());
    if (has("titles"))
        out << bookMenuAction(QStringLiteral("titles"), QStringLiteral("💡"), t.bookMenuAskTitles(),
                              t.bookMenuAskTitlesSub());
    if (has("names"))
        out << bookMenuAction(QStringLiteral("names"), QStringLiteral("🏷"), t.bookMenuAskNames(),
                              t.bookMenuAskNamesSub());
    return out;
}

// Only builds the menu; showing it is left to the caller. The parent owns the result. Each line
// holds copies of the callback and its key, so the entry lists need not outlive this call.
QMenu* buildBookMenuPopup(QWidget* parent, const QList<BookMenuEntry>& entries, const QList<BookMenuEntry>& submenu,
                          std::function<void(const QString&)> choose)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("bookMenu"));
    for (const BookMenuEntry& e : entries) {
        switch (e.kind) {
        // QMenu by default merges neighbouring separators and hides those at either end, so
        // dividers that meet because a group between them is missing show as one line.
        case BookMenuEntry::Kind::divider: menu->addSeparator(); break;
        case BookMenuEntry::Kind::header: addBookMenuLine(menu, e, {}); break;
        case BookMenuEntry::Kind::action:
            addBookMenuLine(menu, e, [choose, key = e.key] { choose(key); });
            break;
        case BookMenuEntry::Kind::submenu: {
            // The parent matters twice: addMenu does not take ownership, so the main menu must own
            // the submenu, and the closing loop in addBookMenuLine finds the main menu through
            // this parent.
            auto* sub = new QMenu(e.title, menu);
            sub->setObjectName(QStringLiteral("bookMenuAdvanced"));
            for (const BookMenuEntry& s : submenu)
                addBookMenuLine(sub, s, [choose, key = s.key] { choose(key); });
            QAction* open = menu->addMenu(sub);
            open->setIcon(QIcon());
            // This line is a normal menu action and not a BookMenuRow, so the glyph has to be part
            // of the text. The data "advanced" merely marks the action; it is not one of
            // bookMenuKeys.
            open->setText(QStringLiteral("⋯   ") + e.title);
            open->setData(QStringLiteral("advanced"));
            break;
        }
        }
    }
    return menu;
}

// Shows the rows in a dialog and returns while it is still open. The dialog deletes itself on
// closing, so a caller that keeps the pointer must track its lifetime, for instance with a
// QPointer. Dismissing it without picking a row never calls choose.
QDialog* showPumAskDialog(QWidget* parent, const QList<BookMenuEntry>& rows, std::function<void(const QString&)> choose)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("pumAskDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t.bookMenuPumAsk());
    auto* layout = new QVBoxLayout(dialog);
    auto* head = new QHBoxLayout;
    head->addWidget(new PumMascot(32, dialog));
    head->addWidget(dialogHeading(t.bookMenuPumAsk(), dialog), 1);
    layout->addLayout(head);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    column->setFixedWidth(460);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(0, 8, 0, 8);
    list->setSpacing(0);
    for (const BookMenuEntry& e : rows) {
        auto* row = new BookMenuRow(e, column);
        // Stores the key on the widget so that a row can be identified from outside; the click
        // handler uses its own captured copy.
        row->setProperty("menuKey", e.key);
        row->setCursor(Qt::PointingHandCursor);
        row->onClick = [dialog, choose, key = e.key] {
            // The dialog closes first; the action runs with the editor's context.
            dialog->close();
            // Bound to qApp because the dialog deletes itself after closing, and a timer tied to
            // it could be dropped before it fires.
            QTimer::singleShot(0, qApp, [choose, key] { choose(key); });
        };
        list->addWidget(row);
    }
    list->addStretch(1);
    scroll->setWidget(column);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is fixed at 460, and the scroll bar's width is added on top. Without it a visible
    // vertical bar would cover the right edge of the rows, which could not be scrolled into view
    // with the horizontal bar switched off.
    scroll->setFixedWidth(460 + scroll->verticalScrollBar()->sizeHint().width());
    // Must run after the rows are added, since it measures them. Six rows at their minimum of 48
    // plus the margins of 8 and 8 give 304, which is used as it is; a column of 900 is capped at
    // 420 and scrolls.
    scroll->setMinimumHeight(std::min(column->sizeHint().height(), 420));
    layout->addWidget(scroll, 1);
    auto* close = new QPushButton(t.homeClose(), dialog);
    close->setObjectName(QStringLiteral("pumAskClose"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    // open() makes the dialog window-modal and returns at once, unlike exec(), which would block
    // here in a nested event loop.
    dialog->open();
    return dialog;
}

// Fills in the book and, if one is selected, the scene. With no selection the loop never starts,
// and with an id that matches no scene it runs through; both leave the scene fields at their
// defaults.
FeedbackContext bookFeedbackContext(const BookEditorProvider& book, const std::optional<QString>& selectedSceneId)
{
    FeedbackContext context;
    context.bookId = book.project().id;
    context.bookTitle = book.project().title;
    const std::vector<Scene> scenes = book.scenes();
    for (std::size_t i = 0; selectedSceneId && i < scenes.size(); ++i) {
        if (scenes[i].id == *selectedSceneId) {
            context.sceneId = scenes[i].id;
            context.sceneTitle = scenes[i].title;
            // Scene numbers count from one: selecting the third scene stops at i = 2 and gives 3.
            context.sceneNumber = static_cast<qint64>(i + 1);
            break;
        }
    }
    return context;
}

// Writes pending edits to storage and then opens the wizard for the book. The returned future
// finishes when the wizard's own future does, or earlier if the book is locked, the editor is gone
// or no opener exists.
QFuture<void> runBookAssistant(QWidget* context, BookEditorProvider& book, const Navigator& navigator)
{
    if (book.saving().isLocked()) {
        showSnack(context, uiTexts(context).bookMenuLocked(), SnackKind::info);
        return QtFuture::makeReadyFuture();
    }
    // Shared because two nested continuations need it, and the promise has to live until the last
    // of them has run. Each path must call finish(), as whoever waits on the future depends on it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<QWidget> guard(context);
    const QString bookId = book.project().id;
    // The opener is fetched before the wait, so the continuation captures only this callable and
    // needs neither the navigator nor the book reference later on.
    auto open = navigator.opener(EditInWizardRoute{bookId});
    // The wizard is given only the book's id and reads stored data, so opening it before the flush
    // has ended would show it outdated text. Taking the future as the parameter lets the
    // continuation run after a failed write too.
    book.saving().flushPendingSaves().then(qApp, [promise, guard, open](QFuture<void> flushed) {
        try {
            // The future is already finished here, so this does not block; it only rethrows a
            // stored exception into the catch below.
            flushed.waitForFinished();
        } catch (...) {
            // A failed write shows its own error; the wizard reads what is stored.
        }
        if (!guard || !open) {
            promise->finish();
            return;
        }
        // Taking the finished future as a parameter lets the promise complete even if the wizard
        // ended with an exception.
        open(guard).then(qApp, [promise](QFuture<void>) { promise->finish(); });
    });
    return promise->future();
}

// Asks for consent and opens the order only after a yes. The returned future is ready at once if
// either route is missing.
QFuture<void> orderPrintedBook(QWidget* context, BookEditorProvider& book, const Navigator& navigator)
{
    if (!navigator.offers<ExportConsentRoute>() || !navigator.offers<OrderPrintedBookRoute>())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<QWidget> guard(context);
    // The context is the editor, which goes before the book it shows.
    auto order = navigator.opener(OrderPrintedBookRoute{&book});
    navigator.open(context, ExportConsentRoute{}).then(qApp, [promise, guard, order](QFuture<bool> answer) {
        // Stays false when result() throws, so a consent dialog that fails counts as a refusal.
        bool given = false;
        try {
            given = answer.result();
        } catch (...) {
        }
        // A refused consent, or an editor gone meanwhile, ends silently.
        if (given && guard)
            order(guard);
        // Reached on every outcome. The order is merely started above and not waited for, so the
        // future reports the end of the consent step, unlike runBookAssistant, which waits for the
        // wizard.
        promise->finish();
    });
    return promise->future();
}

// Runs the action for a key and returns whether it was dispatched, not whether it succeeded; the
// futures of the opened routes are dropped. A missing navigator or book, or a key without a
// target, gives false before anything happens. A key accepted by bookMenuHasTarget but lacking a
// branch below would still return true, so both must be extended together.
bool runBookMenuKey(const BookMenuEnv& env, const QString& key)
{
    if (!env.navigator || !env.book || !bookMenuHasTarget(*env.navigator, key))
        return false;
    const Navigator& o = *env.navigator;
    QWidget* c = env.context;
    BookEditorProvider& b = *env.book;
    if (key == QLatin1String("order"))
        orderPrintedBook(c, b, o);
    else if (key == QLatin1String("restyle"))
        o.open(c, RestyleAllRoute{&b});
    else if (key == QLatin1String("zip"))
        o.open(c, ExportArchiveRoute{&b});
    else if (key == QLatin1String("search"))
        o.open(c, SearchReplaceRoute{&b});
    else if (key == QLatin1String("orders"))
        o.open(c, PrintOrdersRoute{&b});
    else if (key == QLatin1String("feedback"))
        o.open(c, FeedbackRoute{bookFeedbackContext(b, env.selectedSceneId)});
    else if (key == QLatin1String("assistant"))
        runBookAssistant(c, b, o);
    else if (key == QLatin1String("proofread"))
        o.open(c, ProofreadingRoute{&b});
    else if (key == QLatin1String("storyAssist"))
        o.open(c, StoryAssistantRoute{&b});
    else if (key == QLatin1String("pumAsk")) {
        // A route offered for one of the dialog's rows is not enough here: the host has to show
        // the dialog, so without one the key is reported as not run.
        if (!env.host)
            return false;
        env.host->showPumAsk();
    } else if (key == QLatin1String("consistency"))
        o.open(c, ConsistencyCheckRoute{&b});
    else if (key == QLatin1String("marketing"))
        o.open(c, MarketingKitRoute{&b});
    else if (key == QLatin1String("readability"))
        o.open(c, ReadabilityRoute{&b});
    else if (key == QLatin1String("titles"))
        o.open(c, TitleIdeasRoute{&b});
    else if (key == QLatin1String("names"))
        o.open(c, NameIdeasRoute{&b});
    else if (key == QLatin1String("bible"))
        o.open(c, StoryBibleRoute{&b});
    else if (key == QLatin1String("narrate"))
        o.open(c, NarrateBookRoute{&b});
    else if (key == QLatin1String("translate"))
        o.open(c, TranslateBookRoute{&b});
    else if (key == QLatin1String("alttext"))
        o.open(c, AltTextsRoute{&b});
    else if (key == QLatin1String("annotations"))
        o.open(c, AnnotationListRoute{&b});
    else if (key == QLatin1String("versions"))
        o.open(c, VersionsRoute{&b});
    else if (key == QLatin1String("export"))
        o.open(c, ExportHubRoute{&b});
    else if (key == QLatin1String("cinema"))
        o.open(c, CinemaRoute{&b, std::nullopt});
    else if (key == QLatin1String("designer"))
        o.open(c, DesignerRoute{&b});
    else if (key == QLatin1String("archive"))
        o.open(c, SubjectManagerRoute{&b, std::nullopt});
    else if (key == QLatin1String("cleanup"))
        o.open(c, ImageCleanupRoute{&b});
    else if (key == QLatin1String("imageSize"))
        o.open(c, ShowImageSizeRoute{&b});
    else if (key == QLatin1String("printRender"))
        o.open(c, RenderPrintQualityRoute{&b});
    else if (key == QLatin1String("convertJpg"))
        o.open(c, ConvertPngToJpgRoute{&b});
    else if (key == QLatin1String("imageSets"))
        o.open(c, ImageSetsRoute{&b});
    else if (key == QLatin1String("settings"))
        o.open(c, SettingsRoute{});
    else if (key == QLatin1String("shortcuts")) {
        // bookMenuHasTarget accepts this key with any navigator, which makes the host check the
        // only one that can still turn it down.
        if (!env.host)
            return false;
        env.host->showShortcuts();
    }
    return true;
}
