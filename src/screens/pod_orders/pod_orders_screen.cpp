/*
 * Shows print orders as a searchable list that can be filtered and grouped by status. The
 * podorderview functions turn a record into texts, a group and a colour without touching widgets.
 * The coroutines load(), refresh(), cancel() and importFromServer() wait for the PodProvider and
 * leave their state in m_orders, m_busy and m_importing. rebuild() discards the visible list and
 * builds it anew from those members, the search field, the filter and the stored collapse states,
 * so a changed member shows only after rebuild() or, for the top bar, rebuildBar().
 */
#include "screens/pod_orders/pod_orders_screen.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider.h"
#include "services/pod/pod_bookkeeping.h"
#include "services/pod/pod_models.h"
#include "services/settings/layout_prefs.h"
#include "theme/app_theme.h"
#include "theme/material_icons.h"
#include "utils/timer_source.h"
#include "widgets/dialog_answer.h"
#include "widgets/modal_screen.h"
#include "widgets/screenshot_host.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QAction>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString podOrdersAmount(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

// Status labels are compared in this form, so " shipped " and "SHIPPED" count as the same status.
QString podOrdersUpper(const QString& label) { return label.trimmed().toUpper(); }

/// The theme roles the group colours come from, as the palette of `w` carries them.
ColorScheme podOrdersSchemeOf(const QWidget* w)
{
    // Just the roles groupColor() reads are filled in; the others keep the defaults of
    // ColorScheme. A group colour that draws on another role needs that role set here too.
    ColorScheme scheme;
    scheme.primary = uicolor::primary(w);
    scheme.error = uicolor::error(w);
    scheme.outline = uicolor::outlineVariant(w);
    return scheme;
}

/// A filled circle of `diameter` pixels, the marker of a status group.
QPixmap podOrdersDot(const QColor& colour, int diameter)
{
    // Drawn at twice the logical size for sharp edges on dense screens: a diameter of 10 gives a
    // pixmap of 20 x 20 pixels, while the painter still works in 10 x 10 logical units.
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(diameter, diameter) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so the corners around the circle have to be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    return pixmap;
}

// The label is fixed to the size of its pixmap, so the texts beside different icons start at the
// same position.
QLabel* podOrdersIcon(const QString& name, const QColor& colour, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setFixedSize(16, 16);
    icon->setPixmap(materialicons::pixmap(name, colour, 16));
    return icon;
}

// Titles and messages come from order records, so the format is fixed to plain text; a QLabel left
// to its default would interpret text that looks like HTML.
QLabel* podOrdersText(const QString& text, QWidget* parent, bool selectable = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
// WindowText is the role a QLabel paints its text with.
void podOrdersColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

/// An icon and a text on one row.
QWidget* podOrdersIconLine(const QString& icon, const QColor& iconColour, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(podOrdersIcon(icon, iconColour, row), 0, Qt::AlignTop);
    // The caller created the label on another parent; from here on the row owns it and takes it
    // along when it is deleted.
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

/// A light text button of an order's action row.
QToolButton* podOrdersActionButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// The grey is translucent, so the line shows on light and dark backgrounds alike without a theme
// colour.
QFrame* podOrdersDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("podOrderDivider"));
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.25);"));
    return line;
}

// The icon is tinted once, with the parent's text colour at the time the button is built.
QToolButton* podOrdersBarButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(materialicons::icon(icon, uicolor::text(parent), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    return button;
}

/// Takes every item out of `layout`; its widgets go at the next turn of the
/// event loop, so a button may rebuild the list it sits in.
void podOrdersClear(QLayout* layout)
{
    // takeAt() hands the item over to the caller, hence the delete at the end of the loop. That
    // frees the layout item alone: a widget goes through deleteLater(), a nested layout is emptied
    // first, and a spacer or stretch has nothing else to release.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the event loop deletes it, the old widget is still a child of the list host.
            // Hidden, it is not painted among the new ones, and without its object name a lookup
            // by name finds its successor.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            podOrdersClear(inner);
        }
        delete item;
    }
}

} // namespace

// --- podorderview ----------------------------------------------------------------

namespace podorderview {

// Chips and sections appear in this order. groupFromName() searches the same list, so a group left
// out here would get no chip and no section and could not be restored from the settings.
QList<PodOrderGroup> allGroups()
{
    return {PodOrderGroup::open,      PodOrderGroup::production, PodOrderGroup::shipped,
            PodOrderGroup::delivered, PodOrderGroup::closed,     PodOrderGroup::other};
}

// A label outside these lists, the empty one included, ends in `other`, so an order always has a
// group. Case and outer blanks do not matter: "in_production" falls under production.
PodOrderGroup groupOf(const QString& statusLabel)
{
    const QString s = podOrdersUpper(statusLabel);
    if (s == u"CREATED" || s == u"UNPAID" || s == u"PAYMENT_IN_PROGRESS" || s == u"PRODUCTION_DELAYED")
        return PodOrderGroup::open;
    if (s == u"PRODUCTION_READY" || s == u"IN_PRODUCTION")
        return PodOrderGroup::production;
    if (s == u"SHIPPED")
        return PodOrderGroup::shipped;
    if (s == u"DELIVERED")
        return PodOrderGroup::delivered;
    if (s == u"CANCELED" || s == u"CANCELLED" || s == u"REJECTED" || s == u"ERROR")
        return PodOrderGroup::closed;
    return PodOrderGroup::other;
}

// The names are stored in the settings, as the filter value and as the end of the collapse keys,
// so renaming one loses the saved choice. The user sees groupLabel() instead.
QString groupName(PodOrderGroup group)
{
    switch (group) {
    case PodOrderGroup::open:
        return QStringLiteral("open");
    case PodOrderGroup::production:
        return QStringLiteral("production");
    case PodOrderGroup::shipped:
        return QStringLiteral("shipped");
    case PodOrderGroup::delivered:
        return QStringLiteral("delivered");
    case PodOrderGroup::closed:
        return QStringLiteral("closed");
    case PodOrderGroup::other:
        break;
    }
    return QStringLiteral("other");
}

// Compares exactly with the stored names; an unknown name gives none, which the screen treats as
// no filter.
std::optional<PodOrderGroup> groupFromName(const QString& name)
{
    for (PodOrderGroup group : allGroups()) {
        if (groupName(group) == name)
            return group;
    }
    return std::nullopt;
}

// `other` leaves the switch and shares the last return, so a text comes back even for a value
// outside the enumeration.
QString groupLabel(PodOrderGroup group, const AppLocalizations& t)
{
    switch (group) {
    case PodOrderGroup::open:
        return t.podOrdersGroupOpen();
    case PodOrderGroup::production:
        return t.podOrdersGroupProduction();
    case PodOrderGroup::shipped:
        return t.podOrdersGroupShipped();
    case PodOrderGroup::delivered:
        return t.podOrdersGroupDelivered();
    case PodOrderGroup::closed:
        return t.podOrdersGroupClosed();
    case PodOrderGroup::other:
        break;
    }
    return t.podOrdersGroupOther();
}

// Open, closed and other follow the theme; production, shipped and delivered have fixed colours
// that are the same in every theme.
QColor groupColor(PodOrderGroup group, const ColorScheme& scheme)
{
    switch (group) {
    case PodOrderGroup::open:
        return scheme.primary;
    case PodOrderGroup::production:
        return QColor(0xFF3F51B5);  // indigo
    case PodOrderGroup::shipped:
        return QColor(0xFF009688);  // teal
    case PodOrderGroup::delivered:
        return QColor(0xFF4CAF50);  // green
    case PodOrderGroup::closed:
        return scheme.error;
    case PodOrderGroup::other:
        break;
    }
    return scheme.outline;
}

// Converted to local time before the day is taken, so a moment at 23:30 UTC shows the next day's
// date on a computer one hour ahead of UTC.
QString formatDate(const DateTime& moment)
{
    return moment.toQDateTime().toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// Brings its own separator, so detailText() can append it as it is. A cost of zero or less counts
// as not known: 12.5 with "EUR" gives " · 12,50 EUR", while 0 gives the pending note unless the
// status is final.
QString pricePart(const PodOrderRecord& record, const AppLocalizations& t)
{
    if (record.totalCost && *record.totalCost > 0) {
        const QString text = podOrdersAmount(*record.totalCost) + u' ' + record.currency.value_or(QString());
        // Without a currency the text would end in the joining blank, so it is trimmed: "12,50 "
        // becomes "12,50".
        return QStringLiteral(" · ") + (record.currency ? text : text.trimmed());
    }
    if (PodProvider::isFinalStatus(record.statusLabel))
        return {};
    return QStringLiteral(" · ") + t.podOrdersPricePending();
}

// The line break splits one label into two lines: service, order number and local creation time
// above, quantity and price below.
QString detailText(const PodOrderRecord& record, const AppLocalizations& t)
{
    const QDateTime created = record.createdAt.toQDateTime().toLocalTime();
    return podkind::label(record.provider) + QStringLiteral(" · ") + t.podOrdersNumber() + u' ' + record.id
           + QStringLiteral(" · ") + formatDate(record.createdAt) + u' ' + created.toString(QStringLiteral("HH:mm"))
           + u'\n' + QString::number(record.quantity) + QStringLiteral("× ") + pricePart(record, t);
}

// None without a due moment, or when isBeforeProduction() no longer holds for the order. The
// caller passes `now`, so the text can be worked out for a chosen moment.
std::optional<QString> productionLine(const PodOrderRecord& record, const QDateTime& now, const AppLocalizations& t)
{
    if (!record.productionDue || !PodProvider::isBeforeProduction(record))
        return std::nullopt;
    const QDateTime due = record.productionDue->toQDateTime().toLocalTime();
    const QString moment = due.toString(QStringLiteral("dd.MM. HH:mm"));
    const qint64 leftMs = now.msecsTo(due);
    // msecsTo() is negative once the due moment has passed. Exactly 0 still goes on below and
    // shows as 0 minutes.
    if (leftMs < 0)
        return t.podProductionImminent(moment);
    // Whole minutes, rounded down: 5430000 ms are 90 minutes, so hours is 1 and the rest 90 % 60 =
    // 30. Below 60 minutes the text leaves the hours out.
    const qint64 minutes = leftMs / 60000;
    const qint64 hours = minutes / 60;
    const QString left = hours == 0 ? t.podOrdersMinutes(minutes) : t.podOrdersHoursMinutes(hours, minutes % 60);
    return t.podProductionDue(moment, left);
}

// Needs both ends of the arrival window. There are three wordings, for not yet shipped, shipped,
// and shipped with the window over, and each has a form for a single day and one for a range.
std::optional<QString> etaLine(const PodOrderRecord& record, const QDate& today, const AppLocalizations& t)
{
    if (!record.arrivalMin || !record.arrivalMax)
        return std::nullopt;
    // A delivered, cancelled or failed order has no arrival left to announce.
    const QString status = podOrdersUpper(record.statusLabel);
    if (status == u"DELIVERED" || status == u"CANCELED" || status == u"CANCELLED" || status == u"REJECTED"
        || status == u"ERROR")
        return std::nullopt;
    const QString from = formatDate(*record.arrivalMin);
    const QString to = formatDate(*record.arrivalMax);
    // Comparing the formatted texts compares local calendar days, so 08:00 and 18:00 of one day
    // give the single-day wording.
    const bool same = from == to;
    if (status != u"SHIPPED")
        return same ? t.podEtaDay(from) : t.podEtaLine(from, to);
    // Just the days count: on the last day of the window the normal wording still applies, and the
    // past one starts the day after.
    if (record.arrivalMax->toQDateTime().toLocalTime().date() < today)
        return same ? t.podEtaShippedPastDay(from) : t.podEtaShippedPast(from, to);
    return same ? t.podEtaShippedDay(from) : t.podEtaShipped(from, to);
}

// A missing amount drops the line, whereas a missing currency or payment id is merely filled in as
// empty text.
std::optional<QString> paidLine(const PodOrderRecord& record, const AppLocalizations& t)
{
    if (!record.paidAmount)
        return std::nullopt;
    return t.podOrderPaidLine(podOrdersAmount(*record.paidAmount) + u' ' + record.paidCurrency.value_or(QString()),
                              record.paymentId.value_or(QString()));
}

// The button says reprint when printable, package and page count are all on record, and reorder
// when one is missing. This affects the label alone, as the click passes the record on in both
// cases.
QString reorderLabel(const PodOrderRecord& record, const AppLocalizations& t)
{
    return record.printableId && record.packageId && record.pageCount ? t.podOrdersReprint() : t.podOrdersReorder();
}

// Decides whether a tracking link becomes a button or plain text in buildTile(). Strict parsing
// rejects a malformed address instead of repairing it, and the host test turns down text without a
// scheme, which QUrl reads as a mere path.
bool isOpenableLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // A host alone is not enough: an ftp address has one too and still stays text.
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// `error` must hold an exception, since rethrowing an empty pointer is undefined. The PodException
// handler stands first so that its message is used even if the type also matches std::exception.
// Anything else that was thrown gives an empty text.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PodException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace podorderview

// --- seams ------------------------------------------------------------------------

namespace {

// Passes the screen's confirmations on to the real dialog and its links to the desktop. Another
// PodOrdersAsks given to the constructor replaces both without a change to the screen.
class StandardPodOrdersAsks final : public PodOrdersAsks {
public:
    QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                          const ConfirmOptions& options) override
    {
        return confirmLater(parent, nullptr, message, title, options);
    }
    void openLink(const QUrl& link) override { QDesktopServices::openUrl(link); }
};

} // namespace

PodOrdersAsks& PodOrdersAsks::standard()
{
    // Created on the first call and kept until the program ends. The screen stores just a pointer
    // to its asks, so an object passed instead must outlive the screen.
    static StandardPodOrdersAsks asks;
    return asks;
}

// --- the screen -------------------------------------------------------------------

PodOrdersScreen::PodOrdersScreen(PodOrdersDeps deps, PodOrdersAsks& asks, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_asks(&asks)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("podOrdersScreen"));
    setScreenTitle(this, t.podOrdersTitle());
    // This call also installs the screen's vertical layout, so it has to come before layout() is
    // read below; the cast relies on that layout being a QVBoxLayout.
    QHBoxLayout* barLayout = podScreenAppBar(this, t.podOrdersTitle());
    QWidget* bar = barLayout->parentWidget();
    auto* root = static_cast<QVBoxLayout*>(layout());
    m_importButton = podOrdersBarButton(QStringLiteral("cloud_download"), t.podOrdersImportTooltip(),
                                        QStringLiteral("podOrdersImport"), bar);
    connect(m_importButton, &QToolButton::clicked, this, [this] { importFromServer(); });
    // Shares its place in the bar with the import button: rebuildBar() shows one or the other.
    m_importSpinner = createSpinnerArc(20, 2, bar);
    m_importSpinner->setObjectName(QStringLiteral("podOrdersImportBusy"));
    m_importSpinner->hide();
    m_groupButton = podOrdersBarButton(QStringLiteral("view_agenda"), QString(), QStringLiteral("podOrdersGrouping"),
                                       bar);
    m_groupButton->setCheckable(true);
    connect(m_groupButton, &QToolButton::clicked, this, &PodOrdersScreen::toggleGrouped);
    auto* reloadButton = podOrdersBarButton(QStringLiteral("refresh"), t.podOrdersReloadTooltip(),
                                            QStringLiteral("podOrdersReload"), bar);
    connect(reloadButton, &QToolButton::clicked, this, [this] { reload(); });
    auto* close = podOrdersBarButton(QStringLiteral("close"), t.podOrdersCloseTooltip(),
                                     QStringLiteral("podOrdersClose"), bar);
    connect(close, &QToolButton::clicked, this, &PodOrdersScreen::closeRequested);
    markModalCloseButton(close);
    barLayout->addWidget(m_importButton);
    barLayout->addWidget(m_importSpinner);
    barLayout->addWidget(m_groupButton);
    barLayout->addWidget(reloadButton);
    barLayout->addWidget(close);

    // rebuild() selects the pages by index, so the order in which they are added counts: 0 is the
    // spinner, 1 the empty state, 2 the search field with the list.
    m_stack = new QStackedWidget(this);
    auto* spinnerHost = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerHost);
    spinnerLayout->addWidget(createSpinnerArc(40, 4, spinnerHost), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerHost);
    auto* empty = new EmptyState(QStringLiteral("🚚"), t.podOrdersEmptyTitle(), t.podOrdersEmptyMessage(),
                                 QStringLiteral("assets/ui/leer-bestellungen.webp"));
    empty->setObjectName(QStringLiteral("podOrdersEmpty"));
    m_stack->addWidget(empty);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(content);
    // On a wide window the column stops growing here and the layout around it takes up the rest.
    column->setMaximumWidth(kContentWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 4, 16, 0);
    columnLayout->setSpacing(8);
    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("podOrdersSearch"));
    m_search->setPlaceholderText(t.podOrdersSearchHint());
    m_search->addAction(materialicons::icon(QStringLiteral("search"), uicolor::muted(this), 18),
                        QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    // The clear button is the field's own; its action carries the tooltip.
    if (auto* clear = m_search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setToolTip(t.podOrdersSearchClear());
    // Each change of the text rebuilds the list but not the field, which sits outside m_listHost,
    // so focus and cursor survive while typing.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The field would take Ctrl+Backspace as "delete word"; here it closes, as everywhere on the screen.
    m_search->installEventFilter(this);
    columnLayout->addWidget(m_search);
    // The host stays as long as the screen; rebuild() empties and refills its layout.
    m_listHost = new QWidget(column);
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    auto* scroll = new QScrollArea(column);
    scroll->setObjectName(QStringLiteral("podOrdersScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_listHost);
    columnLayout->addWidget(scroll, 1);
    centre->addWidget(column);
    m_stack->addWidget(content);
    root->addWidget(m_stack, 1);

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // Limits the keys to times when the focus is on this screen or on a widget inside it.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    auto* leave = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, this, &PodOrdersScreen::closeRequested);

    // These come last because they need the finished widgets: the stored choices must be in place
    // before the bar shows them, and reload() leads to rebuild(), which reads the search field.
    readPrefs();
    rebuildBar();
    reload();
}

PodOrdersScreen::~PodOrdersScreen() = default;

bool PodOrdersScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Qt offers a key as ShortcutOverride before it tries the shortcuts. Accepting that event
    // keeps the screen's own shortcut from firing and lets the key arrive as a KeyPress, which
    // emits the signal, so one press asks to close once.
    if (watched == m_search && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress)
                emit closeRequested();
            event->accept();
            // Returning true keeps the event from the field, which would otherwise delete a word.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The flag lets the settings in once, so a later call cannot overwrite a filter or grouping
// changed on the screen. Without a settings store it stays unset and the members keep their
// initial values.
void PodOrdersScreen::readPrefs()
{
    if (m_prefsRead || !m_deps.prefs)
        return;
    m_prefsRead = true;
    m_filter = podorderview::groupFromName(m_deps.prefs->string(QStringLiteral("podOrders.filter")));
    // Grouping is on until another choice has been stored.
    m_grouped = m_deps.prefs->flag(QStringLiteral("podOrders.grouped"), true);
}

// Takes the time from the injected timer source if there is one, so the production and arrival
// lines can be built for a chosen moment.
QDateTime PodOrdersScreen::now() const
{
    return (m_deps.timers ? *m_deps.timers : TimerSource::system()).now();
}

// The future is both kept and returned: m_loading holds on to the latest run, and the caller may
// wait for it.
QFuture<void> PodOrdersScreen::reload()
{
    m_loading = load();
    return m_loading;
}

// Shows the provider's list at once and then improves it in steps: status check, missing
// production times, missing costs. The steps run one after another, and an exception in one is
// swallowed so that the next still gets its turn.
FutureTask<void> PodOrdersScreen::load()
{
    PodProvider* pod = m_deps.pod;
    // Without a provider the empty state appears instead of a spinner that would not end.
    if (!pod) {
        showOrders({});
        co_return;
    }
    const QList<PodOrderRecord> first = pod->orders();
    // The unseen ids are gathered before markOrdersSeen() runs and kept in m_newIds, so the "new"
    // mark on the tiles does not depend on what the provider answers later.
    QSet<QString> fresh;
    for (const PodOrderRecord& r : first) {
        if (pod->isOrderUnseen(r.id))
            fresh.insert(r.id);
    }
    m_newIds = fresh;
    pod->markOrdersSeen();
    showOrders(first);

    try {
        co_await awaitFuture(this, pod->checkOpenOrders());
    } catch (...) {
        // The watch reports nothing to the user; the list stays as read.
    }
    // Runs after a failed check as well as after a successful one. The second markOrdersSeen()
    // covers what the check may have changed while the list was already on screen.
    showOrders(pod->orders());
    pod->markOrdersSeen();

    // This test and the one for costs look at `first`, the list from before the status check. They
    // merely decide whether to ask the provider; the records shown afterwards are read from it
    // afresh.
    const bool needsDue = std::any_of(first.begin(), first.end(), [](const PodOrderRecord& r) {
        return !r.productionDue && PodProvider::isBeforeProduction(r);
    });
    if (needsDue) {
        try {
            // The list is read and built again when the answer is true; on false it stays as it
            // stands.
            if (co_await awaitFuture(this, pod->fillMissingProductionDue()))
                showOrders(pod->orders());
        } catch (...) {
        }
    }
    // A cost of zero or less counts as missing, the same rule pricePart() follows for its text.
    const bool needsCost = std::any_of(first.begin(), first.end(),
                                       [](const PodOrderRecord& r) { return !r.totalCost || *r.totalCost <= 0; });
    if (needsCost) {
        try {
            if (co_await awaitFuture(this, pod->fillMissingOrderCosts()))
                showOrders(pod->orders());
        } catch (...) {
        }
    }
}

// The first call gives m_orders a value, and with that rebuild() leaves the spinner page.
void PodOrdersScreen::showOrders(QList<PodOrderRecord> orders)
{
    m_orders = std::move(orders);
    rebuild();
}

// Returns a copy, so a coroutine keeps a valid record even if m_orders is replaced while it waits.
// None before the first load or for an id that is not listed.
std::optional<PodOrderRecord> PodOrdersScreen::shownRecord(const QString& id) const
{
    if (!m_orders)
        return std::nullopt;
    for (const PodOrderRecord& r : *m_orders) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

// Changes the list on screen and does not store anything. If a reload has dropped the order during
// the request, no entry matches and nothing is rebuilt.
void PodOrdersScreen::replaceRecord(const PodOrderRecord& record)
{
    if (!m_orders)
        return;
    for (PodOrderRecord& r : *m_orders) {
        if (r.id == record.id) {
            r = record;
            rebuild();
            return;
        }
    }
}

// Keeps order ids rather than tiles, because each rebuild of the list makes new tiles. A busy
// order shows a spinner instead of its refresh button, and its cancel button is disabled.
void PodOrdersScreen::setBusy(const QString& id, bool busy)
{
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    rebuild();
}

// `id` is taken by value because the coroutine may outlast the caller's string: the click handler
// that passes it belongs to a button that setBusy() discards.
FutureTask<void> PodOrdersScreen::refresh(QString id)
{
    const std::optional<PodOrderRecord> record = shownRecord(id);
    // An order with a request under way ignores another refresh, so the first to finish does not
    // remove the busy mark of the second.
    if (!record || !m_deps.pod || m_busy.contains(id))
        co_return;
    setBusy(id, true);
    std::exception_ptr failure;
    try {
        const PodOrderRecord updated = co_await awaitFuture(this, m_deps.pod->refreshOrder(*record));
        replaceRecord(updated);
    } catch (...) {
        // The exception is kept and shown after the handler, so success and failure meet again at
        // setBusy(id, false), which gives the tile its buttons back.
        failure = std::current_exception();
    }
    if (failure)
        showSnack(this, podorderview::failureText(failure), SnackKind::error);
    setBusy(id, false);
}

// The order is marked busy after the user has agreed, not while the question is open. From there
// the request runs as in refresh(), with a message on success too.
FutureTask<void> PodOrdersScreen::cancel(QString id)
{
    const std::optional<PodOrderRecord> record = shownRecord(id);
    if (!record || !m_deps.pod || m_busy.contains(id))
        co_return;
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.confirmLabel = t.podOrdersCancel();
    QPointer<PodOrdersScreen> self(this);
    // The list stays usable while it asks; an answer given at once goes on at once.
    const QFuture<bool> asked = m_asks->confirm(this, t.podCancelConfirmMessage(id), t.podOrdersCancelTitle(), options);
    // A finished future without a result counts as a no; result() must not be read in that case. A
    // question that is still open is awaited.
    const bool confirmed = asked.isFinished() ? asked.resultCount() > 0 && asked.result()
                                              : co_await awaitFuture(this, asked);
    // The screen may be gone by the time the answer arrives, so the guarded pointer is tested
    // before a member is touched.
    if (!self || !confirmed)
        co_return;
    setBusy(id, true);
    std::exception_ptr failure;
    try {
        const PodOrderRecord updated = co_await awaitFuture(this, m_deps.pod->cancelOrder(*record));
        replaceRecord(updated);
        showSnack(this, uiTexts(this).podCancelDone(id), SnackKind::success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showSnack(this, podorderview::failureText(failure), SnackKind::error);
    setBusy(id, false);
}

// m_importing admits one import at a time, and rebuildBar() swaps the button for the spinner
// meanwhile. A successful import starts reload() without awaiting it, so the bar does not wait for
// the requests of that run.
FutureTask<void> PodOrdersScreen::importFromServer()
{
    if (!m_deps.pod || m_importing)
        co_return;
    m_importing = true;
    rebuildBar();
    std::exception_ptr failure;
    try {
        const PodProvider::MergeResult result = co_await awaitFuture(this, m_deps.pod->importServerOrders());
        showSnack(this, uiTexts(this).podImportServerResult(result.added, result.updated), SnackKind::success);
        reload();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const AppLocalizations& t = uiTexts(this);
        // A failure is told apart by its text: one that contains "not_signed_in" gets the sign-in
        // hint, and the rest get the general message with the text put in.
        const QString message = podorderview::failureText(failure);
        showSnack(this,
                  message.contains(QStringLiteral("not_signed_in")) ? t.podOrdersImportSignIn()
                                                                     : t.podImportServerFailed(message),
                  SnackKind::error);
    }
    m_importing = false;
    rebuildBar();
}

// No filter is stored as an empty name, for which groupFromName() finds no group at the next
// start. Without settings the choice lasts as long as the screen.
void PodOrdersScreen::setFilter(std::optional<PodOrderGroup> group)
{
    m_filter = group;
    if (m_deps.prefs)
        m_deps.prefs->setString(QStringLiteral("podOrders.filter"), group ? podorderview::groupName(*group) : QString());
    rebuild();
}

// A click has already flipped the checkable button. rebuildBar() sets it from m_grouped again, so
// the member decides and the two agree even when this is called without a click.
void PodOrdersScreen::toggleGrouped()
{
    m_grouped = !m_grouped;
    if (m_deps.prefs)
        m_deps.prefs->setFlag(QStringLiteral("podOrders.grouped"), m_grouped);
    rebuildBar();
    rebuild();
}

// The collapse state has no member of its own and is read from the settings each time. Without
// settings the sections are open.
bool PodOrdersScreen::isCollapsed(PodOrderGroup group) const
{
    return m_deps.prefs
           && m_deps.prefs->flag(QStringLiteral("podOrders.collapsed.") + podorderview::groupName(group), false);
}

// With nowhere to keep the state a toggle could have no effect, hence the early return.
void PodOrdersScreen::toggleCollapsed(PodOrderGroup group)
{
    if (!m_deps.prefs)
        return;
    m_deps.prefs->setFlag(QStringLiteral("podOrders.collapsed.") + podorderview::groupName(group),
                          !isCollapsed(group));
    rebuild();
}

// Goes through the field, whose textChanged signal runs rebuild(). Setting the text it already
// holds emits no signal and rebuilds nothing.
void PodOrdersScreen::setSearch(const QString& text)
{
    m_search->setText(text);
}

// Matches anywhere in the title or the id without regard to case, so "OST" finds "Poster". A blank
// field lets everything through, and the order of m_orders is kept.
QList<PodOrderRecord> PodOrdersScreen::searched() const
{
    QList<PodOrderRecord> out;
    if (!m_orders)
        return out;
    const QString needle = m_search->text().trimmed().toLower();
    for (const PodOrderRecord& r : *m_orders) {
        if (needle.isEmpty() || r.title.toLower().contains(needle) || r.id.toLower().contains(needle))
            out.append(r);
    }
    return out;
}

// Applies the group filter on top of the search. buildChips() starts from searched() instead, so
// its counts do not shrink with the chosen group.
QList<PodOrderRecord> PodOrdersScreen::filtered() const
{
    QList<PodOrderRecord> out;
    for (const PodOrderRecord& r : searched()) {
        if (!m_filter || podorderview::groupOf(r.statusLabel) == *m_filter)
            out.append(r);
    }
    return out;
}

// Adjusts the buttons the constructor made, unlike rebuild(), which creates its widgets anew. It
// has to run after each change of m_importing or m_grouped.
void PodOrdersScreen::rebuildBar()
{
    const AppLocalizations& t = uiTexts(this);
    m_importButton->setVisible(!m_importing);
    m_importButton->setEnabled(!m_importing);
    m_importSpinner->setVisible(m_importing);
    m_groupButton->setChecked(m_grouped);
    m_groupButton->setToolTip(m_grouped ? t.podOrdersUngroupTooltip() : t.podOrdersGroupTooltip());
}

// Picks the page by the state of m_orders: not loaded yet, loaded but empty, or filled. The list
// is cleared and built again in the last case alone.
void PodOrdersScreen::rebuild()
{
    if (!m_orders) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_orders->isEmpty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    podOrdersClear(m_listLayout);
    m_listLayout->addWidget(buildChips());
    m_listLayout->addSpacing(8);

    const QList<PodOrderRecord> shown = filtered();
    // The chips are already in place at this point, so a filter that leaves nothing to show can
    // still be taken off.
    if (shown.isEmpty()) {
        auto* none = podOrdersText(uiTexts(this).podOrdersNoMatch(), m_listHost);
        none->setObjectName(QStringLiteral("podOrdersNoMatch"));
        podOrdersColour(none, uicolor::muted(this));
        m_listLayout->addWidget(none, 0, Qt::AlignHCenter);
    } else if (!m_grouped) {
        addTiles(m_listLayout, shown);
    } else {
        // Members keep the order of `shown`, so first() is the topmost order of the section, the
        // one a collapsed header names. A group without members gets no header.
        for (PodOrderGroup group : podorderview::allGroups()) {
            QList<PodOrderRecord> members;
            for (const PodOrderRecord& r : shown) {
                if (podorderview::groupOf(r.statusLabel) == group)
                    members.append(r);
            }
            if (members.isEmpty())
                continue;
            m_listLayout->addWidget(buildSectionHeader(group, int(members.size()), members.first()));
            if (!isCollapsed(group))
                addTiles(m_listLayout, members);
        }
    }
    // Takes up the spare height, so that a few tiles stay at the top instead of spreading out.
    m_listLayout->addStretch(1);
}

// The lines go between the tiles: three records get two lines, a single one none.
void PodOrdersScreen::addTiles(QVBoxLayout* list, const QList<PodOrderRecord>& records)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0)
            list->addWidget(podOrdersDivider(m_listHost));
        list->addWidget(buildTile(records[i]));
    }
}

// The counts come from the search result without the group filter, so each chip tells how many
// orders it would show. With 3 shipped and 2 delivered matches, the first chip carries 5, followed
// by shipped (3) and delivered (2).
QWidget* PodOrdersScreen::buildChips()
{
    const AppLocalizations& t = uiTexts(this);
    const ColorScheme scheme = podOrdersSchemeOf(this);
    const QList<PodOrderRecord> matching = searched();
    auto* chips = new QWidget(m_listHost);
    chips->setObjectName(QStringLiteral("podOrdersChips"));
    auto* layout = new QHBoxLayout(chips);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const auto addChip = [&](const QString& text, bool selected, const QString& groupName, std::function<void()> pick,
                             std::optional<QColor> dot) {
        auto* chip = new QToolButton(chips);
        chip->setObjectName(QStringLiteral("podOrdersChip"));
        chip->setProperty("group", groupName);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setText(text);
        if (dot) {
            chip->setIcon(QIcon(podOrdersDot(*dot, 10)));
            chip->setIconSize(QSize(10, 10));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // A pick ends in rebuild(), which replaces the row. The new chips take their checked state
        // from m_filter, not from the click.
        connect(chip, &QToolButton::clicked, this, std::move(pick));
        layout->addWidget(chip);
    };
    addChip(t.podOrdersAll(matching.size()), !m_filter, QString(), [this] { setFilter(std::nullopt); }, std::nullopt);
    for (PodOrderGroup group : podorderview::allGroups()) {
        const auto count = std::count_if(matching.begin(), matching.end(), [group](const PodOrderRecord& r) {
            return podorderview::groupOf(r.statusLabel) == group;
        });
        // An m_filter without a value is unequal to each group, so without a filter the first chip
        // alone is checked.
        const bool selected = m_filter == group;
        // The chosen group keeps its chip even at a count of 0; otherwise the row would not show
        // which filter is emptying the list.
        if (count == 0 && !selected)
            continue;
        // A click on the chosen chip takes the filter off again, and a click on another one
        // switches to that group.
        addChip(podorderview::groupLabel(group, t) + QStringLiteral(" (") + QString::number(count) + u')', selected,
                podorderview::groupName(group),
                [this, group] { setFilter(m_filter == group ? std::nullopt : std::optional(group)); },
                podorderview::groupColor(group, scheme));
    }
    layout->addStretch(1);
    return chips;
}

// The whole header is one button with its dot, texts and arrow laid over it as child labels.
// `first` is used when the section is collapsed.
QWidget* PodOrdersScreen::buildSectionHeader(PodOrderGroup group, int count, const PodOrderRecord& first)
{
    const AppLocalizations& t = uiTexts(this);
    const bool collapsed = isCollapsed(group);
    auto* header = new QToolButton(m_listHost);
    header->setObjectName(QStringLiteral("podOrdersSection"));
    header->setProperty("group", podorderview::groupName(group));
    header->setAutoRaise(true);
    // Expanding lets the button fill the row, so a click anywhere along it toggles the section.
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setFixedHeight(34);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    auto* dot = new QLabel(header);
    dot->setPixmap(podOrdersDot(podorderview::groupColor(group, podOrdersSchemeOf(this)), 10));
    dot->setFixedSize(10, 10);
    layout->addWidget(dot);
    auto* label = new QLabel(podorderview::groupLabel(group, t) + QStringLiteral(" (") + QString::number(count) + u')',
                             header);
    label->setObjectName(QStringLiteral("podOrdersSectionLabel"));
    QFont bold = label->font();
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    layout->addWidget(label);
    // A collapsed section hints at its content with the title of its first order, or the id if
    // there is no title. The text is measured in the small font it is drawn with and cut at 320
    // px.
    if (collapsed) {
        auto* peek = new QLabel(header);
        peek->setObjectName(QStringLiteral("podOrdersSectionPeek"));
        QFont small = peek->font();
        small = uifont::scaled(small, 0.85);
        peek->setFont(small);
        podOrdersColour(peek, uicolor::muted(this));
        const QString text = first.title.isEmpty() ? first.id : first.title;
        peek->setText(QFontMetrics(small).elidedText(text, Qt::ElideRight, 320));
        peek->setToolTip(text);
        layout->addWidget(peek, 1);
    } else {
        layout->addStretch(1);
    }
    auto* arrow = new QLabel(header);
    arrow->setPixmap(materialicons::pixmap(collapsed ? QStringLiteral("expand_more") : QStringLiteral("expand_less"),
                                           uicolor::muted(this), 20));
    layout->addWidget(arrow);
    // Lets mouse events through the labels to the button beneath. The loop has to follow the last
    // label, as findChildren() finds just those that exist by then.
    for (QLabel* l : header->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(header, &QToolButton::clicked, this, [this, group] { toggleCollapsed(group); });
    return header;
}

// Builds the tile for the state at this moment and does not update it later; a change needs
// another rebuild(). The click handlers capture copies, because `record` refers to an element of a
// list that is gone by the time of a click.
QWidget* PodOrdersScreen::buildTile(const PodOrderRecord& record)
{
    const AppLocalizations& t = uiTexts(this);
    const PodOrderGroup group = podorderview::groupOf(record.statusLabel);
    const bool busy = m_busy.contains(record.id);
    auto* tile = new QWidget(m_listHost);
    tile->setObjectName(QStringLiteral("podOrderTile"));
    tile->setProperty("orderId", record.id);
    auto* outer = new QHBoxLayout(tile);
    outer->setContentsMargins(4, 10, 4, 10);
    outer->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const QString titleText = record.title.isEmpty() ? t.podOrdersUntitled() : record.title;
    auto* title = new QLabel(tile);
    title->setObjectName(QStringLiteral("podOrderTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // One line: a long title is cut, the whole one shows as the tooltip.
    const QString elided = QFontMetrics(bold).elidedText(titleText, Qt::ElideRight, kContentWidth - 200);
    title->setText(elided);
    if (elided != titleText)
        title->setToolTip(titleText);
    titleRow->addWidget(title);
    if (m_newIds.contains(record.id)) {
        auto* pill = new QLabel(t.podOrdersNew(), tile);
        pill->setObjectName(QStringLiteral("podOrderNew"));
        const QColor primary = uicolor::primary(this);
        pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; "
                                           "padding: 1px 8px; font-size: 11px; font-weight: 600; }")
                                .arg(primary.name()));
        titleRow->addWidget(pill);
    }
    // The stretch keeps the "new" mark right beside the title instead of at the far edge.
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto* details = podOrdersText(podorderview::detailText(record, t), tile);
    details->setObjectName(QStringLiteral("podOrderDetails"));
    podOrdersColour(details, uicolor::muted(this));
    column->addWidget(details);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    auto* dot = new QLabel(tile);
    dot->setFixedSize(8, 8);
    dot->setPixmap(podOrdersDot(podorderview::groupColor(group, podOrdersSchemeOf(this)), 8));
    statusRow->addWidget(dot);
    // The service's own label is shown here while the dot takes the colour of its group, so a
    // status groupOf() does not know can still be read.
    auto* status = podOrdersText(record.statusLabel.isEmpty() ? t.podOrdersStatusUnknown() : record.statusLabel, tile);
    status->setObjectName(QStringLiteral("podOrderStatus"));
    QFont semi = status->font();
    semi.setWeight(QFont::DemiBold);
    status->setFont(semi);
    statusRow->addWidget(status, 1);
    column->addLayout(statusRow);

    const QString message = record.statusMessage.trimmed();
    if (!message.isEmpty()) {
        // Selectable, like the payment line and a plain tracking text, so that the user can copy
        // from it.
        auto* text = podOrdersText(message, tile, true);
        text->setObjectName(QStringLiteral("podOrderMessage"));
        const QString upper = podOrdersUpper(record.statusLabel);
        const bool bad = upper == u"REJECTED" || upper == u"ERROR" || upper == u"CANCELED";
        podOrdersColour(text, bad ? uicolor::error(this) : uicolor::muted(this));
        column->addWidget(text);
    }
    // Each of these lines is created just when its function has something to say, so no empty row
    // is left behind. The remaining time is the one at the moment of building.
    if (const auto line = podorderview::productionLine(record, now(), t)) {
        auto* text = podOrdersText(*line, tile);
        text->setObjectName(QStringLiteral("podOrderProduction"));
        podOrdersColour(text, uicolor::primary(this));
        column->addWidget(podOrdersIconLine(QStringLiteral("schedule"), uicolor::primary(this), text, tile));
    }
    if (const auto line = podorderview::paidLine(record, t)) {
        auto* text = podOrdersText(*line, tile, true);
        text->setObjectName(QStringLiteral("podOrderPaid"));
        column->addWidget(podOrdersIconLine(QStringLiteral("payments"), uicolor::muted(this), text, tile));
    }
    if (const auto line = podorderview::etaLine(record, now().date(), t)) {
        auto* text = podOrdersText(*line, tile);
        text->setObjectName(QStringLiteral("podOrderEta"));
        column->addWidget(podOrdersIconLine(QStringLiteral("local_shipping"), uicolor::muted(this), text, tile));
    }

    const bool cancellable = m_deps.pod && m_deps.pod->canCancel(record);
    // The row is made when at least one kind of action is there; an empty layout would still add
    // spacing to the column.
    if (!record.trackingUrls.isEmpty() || m_deps.onReorder || cancellable) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        for (const QString& link : record.trackingUrls) {
            if (podorderview::isOpenableLink(link)) {
                QToolButton* track = podOrdersActionButton(t.podOrdersTrack(), tile);
                track->setObjectName(QStringLiteral("podOrderTrack"));
                track->setIcon(materialicons::icon(QStringLiteral("open_in_new"), uicolor::primary(this), 16));
                track->setToolTip(link);
                // Trimmed and parsed the same way as in isOpenableLink(), so the address opened is
                // the one that was tested.
                const QUrl url(link.trimmed(), QUrl::StrictMode);
                connect(track, &QToolButton::clicked, this, [this, url] {
                    m_asks->openLink(url);
                });
                actions->addWidget(track);
            } else {
                // Anything but a web address is never handed to the system.
                auto* text = podOrdersText(link, tile, true);
                text->setObjectName(QStringLiteral("podOrderTrackText"));
                actions->addWidget(text);
            }
        }
        if (m_deps.onReorder) {
            QToolButton* reorder = podOrdersActionButton(podorderview::reorderLabel(record, t), tile);
            reorder->setIcon(materialicons::icon(QStringLiteral("replay"), uicolor::primary(this), 16));
            reorder->setObjectName(QStringLiteral("podOrderReorder"));
            connect(reorder, &QToolButton::clicked, this, [this, record] {
                if (m_deps.onReorder)
                    m_deps.onReorder(record);
            });
            actions->addWidget(reorder);
        }
        if (cancellable) {
            QToolButton* cancelButton = podOrdersActionButton(t.podOrdersCancel(), tile);
            cancelButton->setObjectName(QStringLiteral("podOrderCancel"));
            // cancel() tests m_busy as well, so the disabled button just makes that rule visible.
            cancelButton->setEnabled(!busy);
            cancelButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(uicolor::error(this).name()));
            const QString id = record.id;
            connect(cancelButton, &QToolButton::clicked, this, [this, id] { cancel(id); });
            actions->addWidget(cancelButton);
        }
        actions->addStretch(1);
        column->addLayout(actions);
    }
    outer->addLayout(column, 1);

    // The spinner stands in for the refresh button, so a busy order offers no second refresh.
    if (busy) {
        QWidget* spinner = createSpinnerArc(18, 2, tile);
        spinner->setObjectName(QStringLiteral("podOrderBusy"));
        outer->addWidget(spinner, 0, Qt::AlignTop);
    } else {
        auto* refreshButton = podOrdersBarButton(QStringLiteral("refresh"), t.podOrdersRefreshTooltip(),
                                                 QStringLiteral("podOrderRefresh"), tile);
        const QString id = record.id;
        connect(refreshButton, &QToolButton::clicked, this, [this, id] { refresh(id); });
        outer->addWidget(refreshButton, 0, Qt::AlignTop);
    }
    return tile;
}

// `screen` must not have a layout yet, since a widget holds just one. The returned row belongs to
// the bar widget, which the caller reaches through parentWidget(). Buttons added to it end up at
// the right, because the title takes the spare width.
QHBoxLayout* podScreenAppBar(QWidget* screen, const QString& title)
{
    auto* root = new QVBoxLayout(screen);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new QWidget(screen);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    auto* heading = new QLabel(title, bar);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font = uifont::scaled(font, 1.3);
    font.setBold(true);
    heading->setFont(font);
    barLayout->addWidget(heading, 1);
    root->addWidget(bar);
    return barLayout;
}

void showPodOrdersScreen(QWidget* context, PodOrdersDeps deps)
{
    if (!context)
        return;
    // Read before `deps` is moved into the screen, because the modal is given the same settings
    // object.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new PodOrdersScreen(std::move(deps));
    // The screen merely asks to be closed and the modal around it does so. The test covers a
    // screen that sits in no modal.
    QObject::connect(screen, &PodOrdersScreen::closeRequested, screen, [screen] {
        if (auto* modal = ModalScreen::of(screen))
            modal->finish();
    });
    openModalScreen(context->window(), screen, QString::fromLatin1(PodOrdersScreen::kModalId), prefs, nullptr, {},
                    PodOrdersScreen::kMaxWidth, PodOrdersScreen::kMaxHeight);
}

#include "moc_pod_orders_screen.cpp"
