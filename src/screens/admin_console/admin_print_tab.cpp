/*
 * Runs the administrator's tab for print services: it shows the provider settings stored in the
 * backend and sends changes back. Helpers in printadmin turn loosely typed Json answers into plain
 * values and build small widgets. The constructor assembles the pages, reload() fetches the
 * statuses into members, and refresh() copies the members to the widgets. User actions change a
 * member or set a busy flag, call refresh(), start a backend call and finish in a handler that
 * refreshes or reloads. The pages must be built before the first refresh(), which writes to their
 * widgets without checking that they exist.
 */
#include "screens/admin_console/admin_print_tab.h"
#include "utils/user_error.h"

#include "providers/pod_provider.h"
#include "screens/admin_console/admin_api_console.h"
#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_print_texts.h"
#include "services/cloud/admin_service.h"
#include "services/backend/cloud_config.h"
#include "services/pod/lulu_pod_service.h"
#include "theme/material_icons.h"
#include "utils/async.h"
#include "utils/constants_deployment.h"
#include "utils/timer_source.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "theme/font_sizes.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>


namespace printadmin {

// Pairs of key and display name. The order here is the order of the rows on the general page and
// of the list from activeServices(). The list is static, so the returned reference stays valid.
const QList<std::pair<QString, QString>>& services()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("lulu"), QStringLiteral("Lulu")},
        {QStringLiteral("expresta"), QStringLiteral("Expresta")},
        {QStringLiteral("epubli"), QStringLiteral("epubli")},
        {QStringLiteral("peecho"), QStringLiteral("Peecho")},
    };
    return list;
}

// Strict reading for flags that must not be assumed: absent, null, 1 and the text "true" all give
// false. The counterpart trueUnlessFalse() leans the other way.
bool exactlyTrue(const Json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Only a JSON false gives false; an absent key, null or 0 gives true. For "sandbox" this means
// that live mode is shown only if the backend says so explicitly.
bool trueUnlessFalse(const Json& object, const char* key)
{
    if (!object.is_object())
        return true;
    const auto it = object.find(key);
    return !(it != object.end() && it->is_boolean() && !it->get<bool>());
}

LuluStatus readLuluStatus(const Json& status)
{
    LuluStatus s;
    s.configured = exactlyTrue(status, "configured");
    s.sandbox = trueUnlessFalse(status, "sandbox");
    s.requirePayment = exactlyTrue(status, "require_payment");
    if (status.is_object()) {
        // An absent margin reads as 0, which trimNum() later shows as an empty field.
        s.marginPercent = json::number(status, "margin_percent").value_or(0);
        s.marginFixed = json::number(status, "margin_fixed").value_or(0);
        if (const auto text = json::asString(status.value("updated_at", Json()))) {
            // A text that is not a valid ISO date leaves updatedAt at its initial value.
            const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
            if (at.isValid())
                s.updatedAt = at.toLocalTime();
        }
    }
    return s;
}

// Lists each known service exactly once, in the order of services(). Keys in the answer that are
// not known are dropped. A service without an entry counts as active, except peecho: an empty
// answer gives lulu, expresta and epubli on and peecho off.
QList<std::pair<QString, bool>> activeServices(const QMap<QString, bool>& answer)
{
    QList<std::pair<QString, bool>> list;
    for (const auto& [key, name] : services())
        list.append({key, answer.value(key, key != QLatin1String("peecho"))});
    return list;
}

QString trimNum(double value)
{
    if (value == 0 || !std::isfinite(value))
        return {};
    // Whole numbers go through qint64 to avoid an exponent. The limit of 1e15 keeps the cast well
    // inside the range of qint64, beyond which it would be undefined.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // The shortest form that reads back as the same double, so showing and saving a value does not
    // change it.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Reads a mark-up with either decimal sign: " 2,5 " and "2.5" both give 2.5. Empty or unreadable
// text gives 0, the reverse of trimNum(), which shows 0 as an empty field. The finite check also
// turns "inf" and "nan" into 0.
double markupFromText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// Separates "nothing typed" from a value: blank input gives nullopt, so a save can leave the
// stored credential alone instead of overwriting it with an empty one.
std::optional<QString> credential(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Gives local time, to the minute. Anything but a valid ISO date in a string gives an empty text,
// so callers need no check of their own.
QString fmtDateTime(const Json& value)
{
    const auto text = json::asString(value);
    if (!text)
        return {};
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    const QDateTime local = at.toLocalTime();
    return admin_console::fmtDate(local.date()) + QLatin1Char(' ') + local.toString(QStringLiteral("HH:mm"));
}

QString luluWebhookTarget() { return LuluEndpoints::fromDeployment().webhookTarget; }

QString peechoWebhookTarget()
{
    const QString backend = CloudConfig{deployment::supabaseUrl(), {}}.baseUrl();
    // Without a configured backend the result is empty rather than a bare path that would look
    // like a usable target.
    return backend.isEmpty() ? QString() : backend + QStringLiteral("/functions/v1/peecho-webhook");
}

// Host names alone, without scheme or path, for the texts shown after the sandbox switch.
QString luluSandboxHost() { return QUrl(deployment::luluSandboxUrl()).host(); }
QString luluLiveHost() { return QUrl(deployment::luluLiveUrl()).host(); }
QString luluPortalHost() { return QStringLiteral("developers.lulu.com"); }

// --- view pieces ---------------------------------------------------------------

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font = uifont::scaled(font, 1.15);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Secondary text in a smaller font. It often carries text from the backend, such as order details,
// so plain format keeps Qt from interpreting it as markup.
QLabel* muted(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The label has to exist first, because the colour is derived from the widget itself.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(label).name()));
    QFont font = label->font();
    font = uifont::scaled(font, 0.9);
    label->setFont(font);
    return label;
}

// Hands the two labels back through title and subtitle, which the caller keeps for later updates.
// The card owns them, so the pointers are valid only as long as the card. An object name "x" gives
// "x.title" and "x.subtitle".
QFrame* statusCard(const QString& objectName, QLabel*& title, QLabel*& subtitle, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    auto* cardLayout = new QVBoxLayout(card);
    title = new QLabel(card);
    title->setObjectName(objectName + QStringLiteral(".title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    subtitle = muted({}, card);
    subtitle->setObjectName(objectName + QStringLiteral(".subtitle"));
    cardLayout->addWidget(title);
    cardLayout->addWidget(subtitle);
    return card;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* logo(const QString& key, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    // No vendor logos ship with the program; the empty box keeps the layout.
    const QPixmap image(QStringLiteral(":/assets/logos/") + key + QStringLiteral(".png"));
    if (!image.isNull())
        label->setPixmap(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

// Adds a caption above an input field and returns the field; the caption comes back through label,
// still without text. The buddy link lets a mnemonic in the caption move the focus to the field.
QLineEdit* labelledField(QVBoxLayout* layout, QLabel*& label, const QString& objectName, bool secret,
                         QWidget* parent)
{
    label = new QLabel(parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    return edit;
}

QCheckBox* switchRow(QVBoxLayout* layout, const QString& title, const QString& subtitle, const QString& objectName,
                     QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(objectName);
    layout->addWidget(box);
    if (!subtitle.isEmpty()) {
        QLabel* hint = muted(subtitle, parent);
        // Indents the hint so that it lines up roughly with the text of the check box and not with
        // its square.
        hint->setContentsMargins(24, 0, 0, 0);
        layout->addWidget(hint);
    }
    return box;
}

// Shows either the icon or the text, not both. With an icon the text is cleared, so a caller that
// needs the meaning spelled out sets a tooltip as well.
void setButtonIcon(QAbstractButton* button, const QString& name, const QString& fallback)
{
    if (materialicons::available()) {
        button->setIcon(materialicons::icon(name, button->palette().color(QPalette::ButtonText), 18));
        button->setText({});
    } else {
        button->setText(fallback);
    }
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, const QString& fallback, QWidget* parent)
{
    auto* label = new QLabel(parent);
    if (materialicons::available()) {
        label->setPixmap(materialicons::pixmap(name, color, size));
    } else {
        label->setText(fallback);
        // The pixmap is drawn in the given colour; the fallback character needs a style sheet to
        // get the same one.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    }
    return label;
}

void clearLayout(QWidget* container)
{
    QLayout* layout = container->layout();
    if (!layout)
        return;
    // takeAt(0) removes the first item and returns null once the layout is empty, which ends the
    // loop. A layout item does not own its widget, so the widget is deleted separately. The layout
    // itself stays and can be filled again.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
}

}  // namespace printadmin


namespace {

/// Keeps a page at least as tall as its wrapped texts need at its width, so
/// that the scroll area scrolls instead of squeezing the rows.
class PrintPageHeightKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            // The cast relies on the filter being installed on widgets only, as printPageFrame()
            // does.
            auto* page = static_cast<QWidget*>(watched);
            if (QLayout* layout = page->layout()) {
                const int height = layout->totalHeightForWidth(page->width());
                // totalHeightForWidth() gives -1 if no item depends on the width, hence the test
                // for a positive height. Setting the minimum only when it differs matters, because
                // a change triggers another layout request and would bring control back here.
                if (height > 0 && page->minimumHeight() != height)
                    page->setMinimumHeight(height);
            }
        }
        // The event is only observed; returning true would keep it from the page.
        return false;
    }
};

QScrollArea* printPageFrame(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content->setContentsMargins(16, 16, 16, 16);
    // Centred and at most 640 px wide; narrower windows give it their width.
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(640);
    row->addStretch(0);
    // The page takes the free width up to its maximum, and the two stretches share the rest: in
    // 800 px it gets 640 and each side 80.
    row->addWidget(content, 1);
    row->addStretch(0);
    // The page is the parent of the filter, so both are deleted together.
    content->installEventFilter(new PrintPageHeightKeeper(content));
    scroll->setWidget(host);
    return scroll;
}

}  // namespace

// Extracts V from QFuture<V> for printSafeCall(). The general template has no definition, so a
// call that returns something other than a QFuture does not compile.
template <class V>
struct PrintFutureValue;
template <class V>
struct PrintFutureValue<QFuture<V>> {
    using type = V;
};

/// Runs a backend call; one that throws before giving a future becomes a failed future.
template <class F>
static auto printSafeCall(F call) -> decltype(call())
{
    try {
        return call();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<typename PrintFutureValue<decltype(call())>::type>(std::current_exception());
    }
}

PrintServiceTab::PrintServiceTab(const AdminConsoleEnv& env, QWidget* parent)
    : QWidget(parent), m_env(env), m_activeServices(printadmin::activeServices({}))
{
    // admin() dereferences m_standby whenever m_env.admin is null, so the substitute has to exist
    // before the first backend call at the end of this constructor.
    if (!m_env.admin)
        m_standby = std::make_unique<UnavailableAdminService>();
    if (!m_env.timers)
        m_env.timers = &TimerSource::system();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // The order in which pages are added fixes the indexes that refresh() selects: 0 for loading,
    // 1 for the error, 2 for the tabs.
    auto* loadingPage = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    auto* ring = admin_console::busyBar(loadingPage, 200, QStringLiteral("printTabProgress"));
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(loadingPage);

    auto* errorPage = new QWidget(m_stack);
    auto* errorLayout = new QVBoxLayout(errorPage);
    QLabel* icon = printadmin::iconLabel(QStringLiteral("cloud_off"), QColor(0xb3, 0x26, 0x1e), 48, QStringLiteral("☁"), errorPage);
    m_errorText = printadmin::muted({}, errorPage);
    m_errorText->setObjectName(QStringLiteral("printTabError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    auto* retry = new QPushButton(PrintAdminTexts::refresh(), errorPage);
    retry->setObjectName(QStringLiteral("printTabRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    errorLayout->addStretch(1);
    errorLayout->addWidget(icon, 0, Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(errorPage);

    m_tabs = new QTabWidget(m_stack);
    m_tabs->setObjectName(QStringLiteral("printSubTabs"));
    m_tabs->addTab(printPageFrame(buildGeneralPage()), PrintAdminTexts::tabGeneral());
    // Adds a tab and puts the provider's logo to the left of its name. The button can be set only
    // after addTab() has given the index.
    auto logoTab = [this](QWidget* page, const QString& key, const QString& name) {
        const int index = m_tabs->addTab(page, name);
        m_tabs->tabBar()->setTabButton(index, QTabBar::LeftSide, printadmin::logo(key, 18, m_tabs->tabBar()));
    };
    logoTab(printPageFrame(buildLuluPage()), QStringLiteral("lulu"), QStringLiteral("Lulu"));
    logoTab(printPageFrame(buildExprestaPage()), QStringLiteral("expresta"), QStringLiteral("Expresta"));
    logoTab(printPageFrame(buildPeechoPage()), QStringLiteral("peecho"), QStringLiteral("Peecho"));
    m_stack->addWidget(m_tabs);
    persistedTabController(QStringLiteral("adminConsole.tab.print"), m_tabs->tabBar(), m_env.prefs);

    // These come last: refresh() writes to widgets made by the page builders, and reload() needs
    // the timer source chosen above.
    refresh();
    reload();
}

PrintServiceTab::~PrintServiceTab() = default;

AdminService& PrintServiceTab::admin() { return m_env.admin ? *m_env.admin : *m_standby; }

// A key that is not in the list counts as active.
bool PrintServiceTab::serviceActive(const QString& key) const
{
    for (const auto& [k, on] : m_activeServices) {
        if (k == key)
            return on;
    }
    return true;
}

void PrintServiceTab::message(const QString& text, const QString& kind)
{
    // Keeps the latest message next to the visible snack bar, which disappears by itself. A kind
    // other than "success" or "error" is shown as info; errors stay for 8 seconds, the others for
    // 4.
    m_lastMessage = {text, kind};
    const SnackKind snack = kind == QLatin1String("success") ? SnackKind::success
                            : kind == QLatin1String("error") ? SnackKind::error
                                                             : SnackKind::info;
    showSnack(this, text, snack, snack == SnackKind::error ? std::chrono::milliseconds(8000)
                                                            : std::chrono::milliseconds(4000));
}

void PrintServiceTab::errorMessage(std::exception_ptr error) { message(errorSnackText(error), QStringLiteral("error")); }

// Waits for the future or for 15 seconds, whichever comes first. The handler gets either a value
// and an empty error text, or nullopt and a text to show. A timeout does not cancel the call; its
// late answer is ignored.
template <class V>
void PrintServiceTab::withTimeout(QFuture<V> future, std::function<void(std::optional<V>, QString)> handler)
{
    // Shared by the timer callback and the completion handler; settled records that one of them
    // has already reported.
    struct Race {
        bool settled = false;
        std::unique_ptr<Timer> timer;
    };
    auto race = std::make_shared<Race>();
    QPointer<PrintServiceTab> self(this);
    // The race owns the timer and the timer owns its callback. A strong pointer in that callback
    // would close a cycle and keep all three alive.
    std::weak_ptr<Race> weak = race;
    race->timer = m_env.timers->start(std::chrono::seconds(15), false, [weak, self, handler] {
        const auto r = weak.lock();
        // The tab may be gone when the timer fires, and the handlers passed in use its members.
        if (!r || r->settled || !self)
            return;
        r->settled = true;
        handler(std::nullopt, PrintAdminTexts::timeout());
    });
    // This handler holds the strong reference that keeps the race, and with it the timer, alive
    // after withTimeout() has returned.
    onFinished(future, this, [race, handler](QFuture<V> done) {
        if (race->settled)
            return;
        race->settled = true;
        // The timeout is no longer needed once the answer is here.
        race->timer.reset();
        try {
            handler(endedResult(done), {});
        } catch (...) {
            handler(std::nullopt, errorSnackText(std::current_exception()));
        }
    });
}

// Fetches the five statuses one after another, each with its own 15 seconds, so the chain can take
// up to 75 seconds. The tabs appear after the first answer and the rest fills in step by step. The
// optional done runs at the end of the chain, and also when the first status fails.
void PrintServiceTab::reload(std::function<void()> done)
{
    m_loading = true;
    m_loadError.reset();
    refresh();
    // The callback is shared, so that the nested lambdas below can each copy end without copying
    // the function itself.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    auto end = [finish] {
        if (*finish)
            (*finish)();
    };
    // A failure of this first status shows the error page and ends the chain. The template
    // argument is spelled out because it cannot be deduced from a lambda passed as std::function.
    withTimeout<Json>(printSafeCall([this] { return admin().luluStatus(); }), [this, end](std::optional<Json> status,
                                                                                      QString error) {
        m_loading = false;
        if (!status) {
            m_loadError = error;
            refresh();
            end();
            return;
        }
        const printadmin::LuluStatus lulu = printadmin::readLuluStatus(*status);
        m_luluConfigured = lulu.configured;
        m_luluSandbox = lulu.sandbox;
        m_requirePayment = lulu.requirePayment;
        m_luluUpdatedAt = lulu.updatedAt;
        // Writes the stored mark-ups into the input fields, replacing what they held.
        m_markupPercent->setText(printadmin::trimNum(lulu.marginPercent));
        m_markupFixed->setText(printadmin::trimNum(lulu.marginFixed));
        refresh();
        // The other statuses follow one after the other; a failure of one keeps
        // its fields and does not stop the next.
        withTimeout<Json>(printSafeCall([this] { return admin().exprestaStatus(); }), [this, end](std::optional<Json> s,
                                                                                              QString) {
            if (s) {
                m_exprestaConfigured = printadmin::exactlyTrue(*s, "configured");
                m_exprestaSandbox = printadmin::trueUnlessFalse(*s, "sandbox");
                refresh();
            }
            withTimeout<Json>(printSafeCall([this] { return admin().peechoStatus(); }), [this, end](std::optional<Json> p,
                                                                                                QString) {
                if (p) {
                    m_peechoConfigured = printadmin::exactlyTrue(*p, "configured");
                    m_peechoSandbox = printadmin::trueUnlessFalse(*p, "sandbox");
                    refresh();
                }
                withTimeout<Json>(printSafeCall([this] { return admin().paypalStatus(); }),
                                  [this, end](std::optional<Json> pp, QString) {
                                      if (pp) {
                                          m_paypalSandbox = printadmin::trueUnlessFalse(*pp, "sandbox");
                                          m_paypalSandboxConfigured = printadmin::exactlyTrue(*pp, "sandbox_configured");
                                          m_paypalLiveConfigured = printadmin::exactlyTrue(*pp, "live_configured");
                                          refresh();
                                      }
                                      withTimeout<QMap<QString, bool>>(
                                          printSafeCall([this] { return admin().podActiveServices(); }),
                                          [this, end](std::optional<QMap<QString, bool>> active, QString) {
                                              // Without an answer the previous list stays. With
                                              // one, services it leaves out get the defaults of
                                              // activeServices().
                                              if (active) {
                                                  m_activeServices = printadmin::activeServices(*active);
                                                  refresh();
                                              }
                                              // Reached even if the later calls failed, so
                                              // saveSwitch() can rely on it to release its busy
                                              // flag.
                                              end();
                                          });
                                  });
            });
        });
    });
}

// Brings the widgets in line with the members and makes no backend call, so it can be called after
// any change. The switches are connected to clicked, which setChecked() does not emit; with
// toggled, each refresh would start a save.
void PrintServiceTab::refresh()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (m_loadError) {
        m_errorText->setText(PrintAdminTexts::statusLoadFailed(*m_loadError));
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
    for (const auto& [key, on] : m_activeServices) {
        // A service without a row gives a null pointer here and is skipped. Switch and state label
        // are registered together, so the label lookup below needs no test of its own.
        if (QCheckBox* box = m_serviceSwitches.value(key)) {
            box->setChecked(on);
            m_serviceStates.value(key)->setText(on ? PrintAdminTexts::active() : PrintAdminTexts::inactive());
        }
    }
    m_paymentSwitch->setChecked(m_requirePayment);
    m_paymentSwitch->setEnabled(!m_luluSaving);
    refreshLulu();
    refreshGoLive();
    refreshStats();
    refreshOrders();
    refreshPaypal();
    refreshPeecho();
}

// Also creates the PayPal and orders sections and fills m_serviceSwitches and m_serviceStates,
// which refresh() reads by service key.
QWidget* PrintServiceTab::buildGeneralPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(printadmin::heading(PrintAdminTexts::servicesHeading(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::servicesHint(), page));
    for (const auto& [key, name] : printadmin::services()) {
        auto* row = new QWidget(page);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* infoButton = new QPushButton(row);
        printadmin::setButtonIcon(infoButton, QStringLiteral("info_outline"), QStringLiteral("i"));
        infoButton->setToolTip(PrintAdminTexts::info());
        infoButton->setFlat(true);
        infoButton->setFixedWidth(28);
        // A structured binding cannot be captured by a lambda before C++20, so the key is copied
        // into a plain variable.
        const QString k = key;
        connect(infoButton, &QPushButton::clicked, this, [this, k] { showServiceInfo(k); });
        h->addWidget(infoButton);
        h->addWidget(printadmin::logo(key, 20, row));
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(name, row);
        auto* state = printadmin::muted({}, row);
        state->setObjectName(QStringLiteral("serviceState.") + key);
        texts->addWidget(title);
        texts->addWidget(state);
        h->addLayout(texts, 1);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("serviceSwitch.") + key);
        connect(box, &QCheckBox::clicked, this, [this, k](bool on) { setServiceActive(k, on); });
        h->addWidget(box);
        m_serviceSwitches.insert(key, box);
        m_serviceStates.insert(key, state);
        layout->addWidget(row);
    }
    layout->addWidget(printadmin::divider(page));
    layout->addWidget(printadmin::heading(PrintAdminTexts::paymentHeading(), page));
    m_paymentSwitch =
        printadmin::switchRow(layout, PrintAdminTexts::requirePayment(), PrintAdminTexts::requirePaymentHint(), QStringLiteral("requirePayment"), page);
    connect(m_paymentSwitch, &QCheckBox::clicked, this, [this](bool on) {
        // Stored before saving, because saveSwitch() calls refresh(), which would otherwise set
        // the box back to the old value. The reload after the save then brings in what the backend
        // holds.
        m_requirePayment = on;
        saveSwitch(on, std::nullopt);
    });
    layout->addWidget(buildPaypalSection());
    layout->addWidget(buildOrdersSection());
    layout->addStretch(1);
    return page;
}

void PrintServiceTab::showServiceInfo(const QString& key)
{
    // The epubli texts are the default, so any key not matched below shows them too.
    QString name = QStringLiteral("epubli");
    QString text = PrintAdminTexts::infoEpubli();
    if (key == QLatin1String("lulu")) {
        name = QStringLiteral("Lulu");
        text = PrintAdminTexts::infoLulu();
    } else if (key == QLatin1String("peecho")) {
        name = QStringLiteral("Peecho");
        text = PrintAdminTexts::infoPeecho();
    } else if (key == QLatin1String("expresta")) {
        name = QStringLiteral("Expresta");
        text = PrintAdminTexts::infoExpresta();
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("serviceInfoDialog"));
    dialog->setWindowTitle(name);
    auto* layout = new QVBoxLayout(dialog);
    auto* body = new QPlainTextEdit(text, dialog);
    body->setReadOnly(true);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(PrintAdminTexts::close(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(480, 300);
    // open() returns at once and the dialog outlives this method, so it is created on the heap and
    // deletes itself when closed.
    dialog->open();
}

// Shows the new state at once and asks the backend afterwards. If the call is refused or fails,
// the entry goes back to the opposite of value and an error is shown.
void PrintServiceTab::setServiceActive(const QString& key, bool value)
{
    for (auto& [k, on] : m_activeServices) {
        if (k == key)
            on = value;
    }
    refresh();
    // printSafeCall() runs its lambda before it returns, so capturing by reference is enough
    // there. The completion handler runs later and takes copies of key and value.
    onFinished(printSafeCall([&] { return admin().setPodServiceActive(key, value); }), this, [this, key, value](QFuture<bool> done) {
            bool stored = false;
            try {
                stored = endedResult(done);
            } catch (...) {
                // A thrown failure leaves nothing stored, like a refusal.
                stored = false;
            }
            if (stored) {
                // The print service keeps a status of its own, which is refreshed once the change
                // is stored. It may be absent.
                if (m_env.pod)
                    m_env.pod->refreshStatus();
                return;
            }
            for (auto& [k, on] : m_activeServices) {
                if (k == key)
                    on = !value;
            }
            refresh();
            message(PrintAdminTexts::toggleFailed(), QStringLiteral("error"));
        });
}

// Sends the whole Lulu form. Blank credentials go as absent, but a blank mark-up is sent as 0,
// unlike in saveSwitch(), which leaves the mark-ups out.
void PrintServiceTab::saveLulu()
{
    if (m_luluSaving)
        return;
    m_luluSaving = true;
    refresh();
    const auto key = printadmin::credential(m_luluKey->text());
    const auto secret = printadmin::credential(m_luluSecret->text());
    const double percent = printadmin::markupFromText(m_markupPercent->text());
    const double fixed = printadmin::markupFromText(m_markupFixed->text());
    finishCredentialSave(
        printSafeCall([&] { return admin().setLuluConfig(m_requirePayment, m_luluSandbox, key, secret, percent, fixed); }),
        &PrintServiceTab::m_luluSaving, {m_luluKey, m_luluSecret}, PrintAdminTexts::luluSaved());
}

void PrintServiceTab::saveExpresta()
{
    if (m_exprestaSaving)
        return;
    m_exprestaSaving = true;
    refresh();
    // An empty text is sent as absent: the backend keeps the stored value.
    const QString email = printadmin::credential(m_exprestaEmail->text()).value_or(QString());
    const QString password = printadmin::credential(m_exprestaPassword->text()).value_or(QString());
    finishCredentialSave(printSafeCall([&] { return admin().setExprestaConfig(email, password, m_exprestaSandbox); }),
                         &PrintServiceTab::m_exprestaSaving, {m_exprestaEmail, m_exprestaPassword},
                         PrintAdminTexts::exprestaSaved());
}

// Shared end of both credential forms; busy points to the member flag of the form being saved. A
// result of false is a refusal by the backend, an exception a failed call.
void PrintServiceTab::finishCredentialSave(const QFuture<bool>& saved, bool PrintServiceTab::*busy,
                                           QList<QLineEdit*> fields, QString savedText)
{
    onFinished(saved, this, [this, busy, fields, savedText](QFuture<bool> done) {
        try {
            if (endedResult(done)) {
                // Typed credentials are cleared only after they were stored; after a refusal or an
                // error they stay, so the user can try again.
                for (QLineEdit* field : fields)
                    field->clear();
                message(savedText, QStringLiteral("success"));
                // Released before reload(), whose refresh() calls would otherwise still show the
                // form as busy.
                this->*busy = false;
                reload();
                return;
            }
            message(PrintAdminTexts::saveRefused(), QStringLiteral("error"));
        } catch (...) {
            errorMessage(std::current_exception());
        }
        this->*busy = false;
        refresh();
    });
}

// Saves one of the two Lulu flags; the caller passes nullopt for the other. It shares m_luluSaving
// with saveLulu(), because both write through setLuluConfig() and must not overlap.
void PrintServiceTab::saveSwitch(std::optional<bool> requirePayment, std::optional<bool> sandbox)
{
    if (m_luluSaving)
        return;
    m_luluSaving = true;
    refresh();
    // The backend call takes both flags; the one not switched goes with the
    // value last read from the backend, so only the switched one changes.
    // Credentials and mark-ups are absent and stay as stored.
    const bool payment = requirePayment.value_or(m_requirePayment);
    const bool box = sandbox.value_or(m_luluSandbox);
    // Runs after the save: reload the statuses, then refresh the print service if there is one,
    // and only then clear m_luluSaving. The payment switch stays disabled through all of this, so
    // a second change cannot start from values not yet read back.
    auto after = [this] {
        reload([this] {
            QPointer<PrintServiceTab> self(this);
            auto finish = [self] {
                if (!self)
                    return;
                self->m_luluSaving = false;
                self->refresh();
            };
            if (m_env.pod)
                onFinished(m_env.pod->refreshStatus(), this, [finish](QFuture<void>) { finish(); });
            else
                finish();
        });
    };
    onFinished(printSafeCall([&] { return admin().setLuluConfig(payment, box, std::nullopt, std::nullopt, std::nullopt, std::nullopt); }), this, [this, sandbox, after](QFuture<bool> done) {
            try {
                // The absent sandbox argument marks a change of the payment flag. Otherwise its
                // value selects the text that names the host now in use.
                if (!endedResult(done))
                    message(PrintAdminTexts::changeNotSaved(), QStringLiteral("error"));
                else if (!sandbox)
                    message(PrintAdminTexts::saved(), QStringLiteral("success"));
                else if (*sandbox)
                    message(PrintAdminTexts::sandboxOn(printadmin::luluSandboxHost()), QStringLiteral("success"));
                else
                    message(PrintAdminTexts::sandboxOff(printadmin::luluLiveHost()), QStringLiteral("success"));
            } catch (...) {
                message(PrintAdminTexts::saveFailed(errorSnackText(std::current_exception())), QStringLiteral("error"));
            }
            // Also runs after a failure, so that the switches return to the state stored in the
            // backend.
            after();
        });
}

// Tests the Lulu connection for true and the Expresta connection for false. Each has its own flag,
// so the two tests can run side by side, but the same one cannot run twice at once.
void PrintServiceTab::testConnection(bool lulu)
{
    if (lulu ? m_luluTesting : m_exprestaTesting)
        return;
    (lulu ? m_luluTesting : m_exprestaTesting) = true;
    refresh();
    // Without a print service a failed future stands in for the test, so this case is reported and
    // its flag cleared by the same handler as a real failure.
    QFuture<void> test = m_env.pod ? printSafeCall([&] { return lulu ? m_env.pod->validateLulu() : m_env.pod->validateExpresta(); })
                                   : QtFuture::makeExceptionalFuture<void>(
                                         std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
    finishConnectionTest(test, lulu ? &PrintServiceTab::m_luluTesting : &PrintServiceTab::m_exprestaTesting);
}

void PrintServiceTab::finishConnectionTest(const QFuture<void>& test, bool PrintServiceTab::*busy)
{
    onFinished(test, this, [this, busy](QFuture<void> done) {
        try {
            // The future has already ended, so this does not block. A QFuture<void> has no result
            // to fetch, and waitForFinished() is what rethrows its stored exception.
            done.waitForFinished();
            message(PrintAdminTexts::connectionOk(), QStringLiteral("success"));
        } catch (...) {
            message(PrintAdminTexts::connectionFailed(errorSnackText(std::current_exception())), QStringLiteral("error"));
        }
        // Reached after success and failure alike, so the test can be started again.
        this->*busy = false;
        refresh();
    });
}

#include "moc_admin_print_tab.cpp"
