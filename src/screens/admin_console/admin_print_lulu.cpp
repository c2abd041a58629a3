/*
 * Builds the Lulu and Expresta pages of the print service tab and turns JSON answers from the
 * print services into text for them. The printadmin helpers are free functions that read an answer
 * and return plain values; the PrintServiceTab methods fetch, store and show those values.
 * Requests follow one pattern: set a busy flag where there is one, refresh, start the call, then
 * in the UI callback store the result, clear the flag and refresh again. The refresh methods
 * derive labels, marks and enabled states from the members, so a handler changes a member first
 * and refreshes afterwards. Both pages must be built before refreshLulu runs, because it writes to
 * the widgets of both.
 */
#include "providers/pod_provider.h"
#include "utils/user_error.h"
#include "screens/admin_console/admin_api_console.h"
#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_print_tab.h"
#include "screens/admin_console/admin_print_texts.h"
#include "services/settings/layout_prefs.h"
#include "utils/async.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>


namespace printadmin {

// Accepts three shapes: a bare array, an object with a "results" array, or a single object that is
// itself one entry. An object whose "results" is not an array gives an empty list. For example,
// {"status":"CREATED","count":3} becomes one pair, CREATED with 3.
QList<std::pair<QString, qint64>> statusCounts(const Json& answer)
{
    Json entries = Json::array();
    if (answer.is_array())
        entries = answer;
    else if (answer.is_object() && answer.contains("results"))
        entries = answer["results"].is_array() ? answer["results"] : Json::array();
    else if (answer.is_object())
        entries.push_back(answer);
    QList<std::pair<QString, qint64>> pairs;
    // Entries without a usable status are skipped, while an entry without a count stays in the
    // list with 0. So a status the service reports without a number still gets its chip.
    for (const Json& entry : entries) {
        if (!entry.is_object() || !entry.contains("status") || entry["status"].is_null())
            continue;
        const Json& status = entry["status"];
        // A status that is not a string is shown as its JSON text, so it still gets a label
        // instead of being dropped.
        const QString text = status.is_string() ? QString::fromStdString(status.get<std::string>()) : json::dump(status);
        const double count = json::number(entry, "count").value_or(0);
        // The finite test comes before the cast because converting NaN or infinity to an integer
        // is undefined in C++. Fractions are cut, not rounded: 5.9 becomes 5.
        pairs.append({text, std::isfinite(count) ? static_cast<qint64>(std::trunc(count)) : 0});
    }
    // Largest count first. The sort is stable, so statuses with equal counts keep the order of the
    // answer and the chips do not swap places between two equal loads.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return pairs;
}

// Tells two cases apart: nullopt when the answer is not an object at all, and an empty list when
// it is an object without a "results" array. Items that are not objects are dropped, so callers
// may use object access such as value() on each element.
std::optional<QList<Json>> resultObjects(const Json& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    QList<Json> list;
    const auto it = answer.find("results");
    if (it != answer.end() && it->is_array()) {
        for (const Json& item : *it) {
            if (item.is_object())
                list.append(item);
        }
    }
    return list;
}

// Reads one field as display text and gives an empty string for a non-object, a missing key or
// null. Other non-string values come back as JSON text, so an id of 42 reads "42". The title and
// subtitle helpers rely on this emptiness to leave a part out.
QString textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : json::dump(*it);
}
// Empty parts are removed before joining, so a missing value leaves no stray separator: "A", ""
// and "B" give "A · B".
QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts) {
        if (!p.isEmpty())
            kept.append(p);
    }
    return kept.join(QStringLiteral(" · "));
}

// The status may be an object with a "name" or a plain value. {"status":{"name":"SHIPPED"}} and
// {"status":"SHIPPED"} both give "SHIPPED"; a missing or null status gives an empty string.
QString jobStatus(const Json& job)
{
    if (!job.is_object())
        return {};
    const auto it = job.find("status");
    if (it == job.end())
        return {};
    if (it->is_object())
        return textOf(*it, "name");
    return textOf(job, "status");
}

// Gives text only when "costs" is an object holding "total_cost_incl_tax"; otherwise the result is
// empty and jobTitle drops the part. A total of "12.50" with currency "EUR" reads "12.50 EUR". The
// amount is passed through as text, so no rounding takes place here.
QString jobMoney(const Json& job)
{
    if (!job.is_object())
        return {};
    const auto costs = job.find("costs");
    if (costs == job.end() || !costs->is_object() || !costs->contains("total_cost_incl_tax"))
        return {};
    return textOf(*costs, "total_cost_incl_tax") + QLatin1Char(' ') + textOf(*costs, "currency");
}

// The id is tested before it is wrapped in its label, because the label text around an empty id
// would no longer be empty and joinNonEmpty would keep it.
QString jobTitle(const Json& job)
{
    const QString id = textOf(job, "id");
    return joinNonEmpty({id.isEmpty() ? QString() : PrintAdminTexts::job(id), jobStatus(job), jobMoney(job)});
}

// The job must be a JSON object, since value() throws on other types. The list from resultObjects
// meets this, as it holds objects only.
QString jobSubtitle(const Json& job)
{
    const QString ref = textOf(job, "external_id");
    return joinNonEmpty({fmtDateTime(job.value("date_created", Json())), ref.isEmpty() ? QString() : PrintAdminTexts::reference(ref),
                         textOf(job, "contact_email")});
}

// Compares each hook's "url" with the target character by character, so a differing trailing slash
// counts as another hook. The three returned words are matched literally in refreshGoLive and
// checkWebhook and must be changed together with them.
QString webhookState(const Json& answer, const QString& target)
{
    const auto hooks = resultObjects(answer);
    bool matched = false;
    if (hooks) {
        for (const Json& hook : *hooks) {
            if (textOf(hook, "url") != target)
                continue;
            // A match that is not active does not end the search, because a later hook may serve
            // the same target. With two matches, the first inactive and the second active, the
            // result is "active"; "inactive" is returned only once the whole list has been read.
            matched = true;
            const auto active = hook.find("is_active");
            // A hook without "is_active" counts as active. If the field is present it must be the
            // boolean true; null, a number or a string leaves the hook inactive.
            if (active == hook.end() || (active->is_boolean() && active->get<bool>()))
                return QStringLiteral("active");
        }
    }
    return matched ? QStringLiteral("inactive") : QStringLiteral("missing");
}

// The job sits under "payload" and "data". If either is absent, data stays null, the id and status
// come out empty, and the title shrinks to the topic. The data has the shape of a job, which is
// why jobStatus can be reused.
QString submissionTitle(const Json& submission)
{
    Json data;
    if (submission.is_object() && submission.contains("payload") && submission["payload"].is_object())
        data = submission["payload"].value("data", Json());
    const QString id = textOf(data, "id");
    return joinNonEmpty({id.isEmpty() ? QString() : PrintAdminTexts::job(id), jobStatus(data), textOf(submission, "topic")});
}

QString submissionSubtitle(const Json& submission)
{
    QString code = textOf(submission, "response_code");
    if (code.isEmpty())
        code = QStringLiteral("–");
    QString attempts = textOf(submission, "attempts");
    if (attempts.isEmpty())
        attempts = QStringLiteral("1");
    return fmtDateTime(submission.value("date_created", Json())) + PrintAdminTexts::logDelivery(code, attempts);
}

// The order must match the manual titles in buildGoLiveCard, which pairs them by index. The keys
// are also part of the preference names, so renaming one makes a tick saved under the old name
// unread.
QStringList goLiveKeys()
{
    return {QStringLiteral("payment"), QStringLiteral("proof"), QStringLiteral("prices"), QStringLiteral("contact")};
}

// Adds one point for each automatic step that is met and the number of ticked manual boxes. A
// webhook that has not been checked counts as not done. With credentials set, sandbox off, webhook
// unchecked and two ticks the sum is 1 + 1 + 0 + 2 = 4.
int goLiveDone(bool configured, bool sandbox, std::optional<bool> webhookOk, int ticked)
{
    return (configured ? 1 : 0) + (!sandbox ? 1 : 0) + (webhookOk.value_or(false) ? 1 : 0) + ticked;
}

}  // namespace printadmin


namespace {

// Hands the two labels back through the reference parameters; the card owns them. The title must
// stay a direct child of the card, because printCardLook finds the card through the title's
// parent.
QWidget* printStatusCard(QLabel*& title, QLabel*& subtitle, const QString& objectName, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    title = new QLabel(card);
    title->setObjectName(objectName + QStringLiteral(".title"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    subtitle = printadmin::muted({}, card);
    subtitle->setObjectName(objectName + QStringLiteral(".subtitle"));
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return card;
}

// Shows the good state with a tick and a green background, the other with a violet one. The style
// selector includes the object name because QLabel derives from QFrame: a bare QFrame rule would
// also paint the labels inside the card.
void printCardLook(QLabel* title, bool good, const QString& text)
{
    title->setText(good ? QStringLiteral("✔ ") + text : text);
    auto* card = title->parentWidget();
    card->setStyleSheet(good ? QStringLiteral("QFrame#%1 { background: #e8f5e9; border-radius: 8px; }").arg(card->objectName())
                             : QStringLiteral("QFrame#%1 { background: #f3e5f5; border-radius: 8px; }").arg(card->objectName()));
}

// The stretch goes in first, so buttons added later are pushed to the right edge. The row belongs
// to the given layout.
QHBoxLayout* printButtonRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

QLabel* printMark(std::optional<bool> state, QWidget* parent)
{
    auto* label = new QLabel(parent);
    Q_UNUSED(state);
    return label;
}

// Three states: no value shows a muted question mark, true a green tick and false a red cross.
// Callers that pass a plain bool, as for the credentials and sandbox rows, can therefore not
// produce the question mark.
void printSetMark(QLabel* label, std::optional<bool> state)
{
    if (!state) {
        label->setText(QStringLiteral("?"));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(uicolor::muted(label).name()));
    } else if (*state) {
        label->setText(QStringLiteral("✔"));
        label->setStyleSheet(QStringLiteral("color: #43a047; font-weight: bold;"));
    } else {
        label->setText(QStringLiteral("✖"));
        label->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: bold;"));
    }
}

}  // namespace

// Creates the widgets and stores those that refreshLulu later updates. Several labels and buttons
// start without text, which the refresh methods fill in. The page has no parent, so the caller
// must place it somewhere that takes ownership; the cards made without a parent are adopted when
// the layout receives them.
QWidget* PrintServiceTab::buildLuluPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(printStatusCard(m_luluCardTitle, m_luluCardSubtitle, QStringLiteral("luluStatusCard"), page));
    layout->addWidget(buildGoLiveCard());
    layout->addSpacing(12);
    layout->addWidget(buildStatsCard());
    layout->addSpacing(16);
    layout->addWidget(printadmin::heading(PrintAdminTexts::luluCredentials(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::luluCredentialsHint(printadmin::luluPortalHost()), page));
    m_luluKey = printadmin::labelledField(layout, m_luluKeyLabel, QStringLiteral("luluClientKey"), false, page);
    m_luluSecret = printadmin::labelledField(layout, m_luluSecretLabel, QStringLiteral("luluClientSecret"), true, page);
    m_luluSandboxSwitch =
        printadmin::switchRow(layout, PrintAdminTexts::sandboxMode(), PrintAdminTexts::luluSandboxHint(), QStringLiteral("luluSandbox"), page);
    // Uses clicked, not toggled, since clicked is not emitted by setChecked. With toggled, the
    // setChecked call in refreshLulu could start a save by itself. The member is updated before
    // the save so that a refresh in between shows the new position.
    connect(m_luluSandboxSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_luluSandbox = on;
        saveSwitch(std::nullopt, on);
    });
    layout->addWidget(printadmin::divider(page));
    layout->addWidget(printadmin::heading(PrintAdminTexts::markupHeading(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::markupHint(), page));
    auto* markups = new QHBoxLayout;
    markups->setSpacing(10);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    QLabel* percentLabel = nullptr;
    QLabel* fixedLabel = nullptr;
    m_markupPercent = printadmin::labelledField(left, percentLabel, QStringLiteral("markupPercent"), false, page);
    m_markupFixed = printadmin::labelledField(right, fixedLabel, QStringLiteral("markupFixed"), false, page);
    percentLabel->setText(PrintAdminTexts::markupPercent());
    fixedLabel->setText(PrintAdminTexts::markupFixed());
    right->addWidget(printadmin::muted(PrintAdminTexts::markupFixedHint(), page));
    // The right column is taller because of its hint. The stretch takes up the difference on the
    // left and keeps the two input fields level.
    left->addStretch(1);
    markups->addLayout(left, 1);
    markups->addLayout(right, 1);
    layout->addLayout(markups);

    QHBoxLayout* buttons = printButtonRow(layout);
    m_webhookButton = new QPushButton(page);
    m_webhookButton->setObjectName(QStringLiteral("luluWebhookButton"));
    m_webhookButton->setToolTip(PrintAdminTexts::webhookTip());
    connect(m_webhookButton, &QPushButton::clicked, this, [this] { registerWebhook(); });
    m_luluTestButton = new QPushButton(page);
    m_luluTestButton->setObjectName(QStringLiteral("luluTest"));
    connect(m_luluTestButton, &QPushButton::clicked, this, [this] { testConnection(true); });
    m_luluSaveButton = new QPushButton(PrintAdminTexts::save(), page);
    m_luluSaveButton->setObjectName(QStringLiteral("luluSave"));
    m_luluSaveButton->setDefault(true);
    connect(m_luluSaveButton, &QPushButton::clicked, this, [this] { saveLulu(); });
    buttons->addWidget(m_webhookButton);
    buttons->addWidget(m_luluTestButton);
    buttons->addWidget(m_luluSaveButton);

    layout->addWidget(printadmin::divider(page));
    layout->addWidget(printadmin::heading(PrintAdminTexts::apiHeading(), page));
    // The console callback captures this pointer by value instead of the tab, so it keeps the
    // provider that was set when the page was built. That provider must live as long as the
    // console can send requests.
    PodProvider* pod = m_env.pod;
    m_luluConsole = new ApiConsole(
        false, apiconsole::luluCommands(),
        [pod](const QString& path, const std::optional<ApiQuery>& query) {
            // Without a provider the callback returns a future that has already failed, so the
            // console gets this case in the same form as a failed request.
            if (!pod)
                return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
            return pod->luluApiGet(path, query.value_or(ApiQuery()));
        },
        QStringLiteral("lulu.api"), m_env.prefs, m_env.timers, page);
    layout->addWidget(m_luluConsole);
    layout->addStretch(1);
    return page;
}

// Mirrors the Lulu page with its own credentials, sandbox switch and console, but has no webhook,
// statistics or markup fields of its own. As there, the returned page has no parent and the caller
// must take it over.
QWidget* PrintServiceTab::buildExprestaPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        printStatusCard(m_exprestaCardTitle, m_exprestaCardSubtitle, QStringLiteral("exprestaStatusCard"), page));
    layout->addSpacing(16);
    layout->addWidget(printadmin::heading(PrintAdminTexts::exprestaCredentials(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::exprestaCredentialsHint(), page));
    m_exprestaEmail = printadmin::labelledField(layout, m_exprestaEmailLabel, QStringLiteral("exprestaEmail"), false, page);
    m_exprestaPassword =
        printadmin::labelledField(layout, m_exprestaPasswordLabel, QStringLiteral("exprestaPassword"), true, page);
    m_exprestaSandboxSwitch =
        printadmin::switchRow(layout, PrintAdminTexts::sandboxMode(), PrintAdminTexts::exprestaSandboxHint(), QStringLiteral("exprestaSandbox"), page);
    // Unlike the Lulu switch, this handler starts no save; it changes the member and refreshes.
    // The refresh reads the member back into the switch, so the assignment has to come first or
    // the click would be undone on screen.
    connect(m_exprestaSandboxSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_exprestaSandbox = on;
        refresh();
    });
    layout->addWidget(printadmin::muted(PrintAdminTexts::sharedPricing(), page));
    QHBoxLayout* buttons = printButtonRow(layout);
    m_exprestaTestButton = new QPushButton(page);
    m_exprestaTestButton->setObjectName(QStringLiteral("exprestaTest"));
    connect(m_exprestaTestButton, &QPushButton::clicked, this, [this] { testConnection(false); });
    m_exprestaSaveButton = new QPushButton(PrintAdminTexts::save(), page);
    m_exprestaSaveButton->setObjectName(QStringLiteral("exprestaSave"));
    connect(m_exprestaSaveButton, &QPushButton::clicked, this, [this] { saveExpresta(); });
    buttons->addWidget(m_exprestaTestButton);
    buttons->addWidget(m_exprestaSaveButton);

    layout->addWidget(printadmin::divider(page));
    layout->addWidget(printadmin::heading(PrintAdminTexts::apiHeading(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::exprestaApiHint(), page));
    PodProvider* pod = m_env.pod;
    m_exprestaConsole = new ApiConsole(
        false, apiconsole::exprestaCommands(),
        [pod](const QString& path, const std::optional<ApiQuery>& query) {
            if (!pod)
                return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
            // This call takes its parameters as an optional JSON object. No query stays nullopt,
            // while an empty query becomes {}, so the two remain distinct. Values are passed as
            // JSON strings: a page of 2 is sent as "2". If a key occurred twice, the later value
            // would win.
            std::optional<Json> object;
            if (query) {
                object = Json::object();
                for (const auto& [key, value] : *query)
                    (*object)[key.toStdString()] = value.toStdString();
            }
            return pod->exprestaApiGet(path, object);
        },
        QStringLiteral("expresta.api"), m_env.prefs, m_env.timers, page);
    layout->addWidget(m_exprestaConsole);
    layout->addStretch(1);
    return page;
}

// Despite its name it redraws both pages from the members, so the widgets of both must exist. It
// starts no request and can be called as often as needed.
void PrintServiceTab::refreshLulu()
{
    printCardLook(m_luluCardTitle, m_luluConfigured,
                m_luluConfigured ? PrintAdminTexts::configured(QStringLiteral("Lulu")) : PrintAdminTexts::notConfigured(QStringLiteral("Lulu")));
    QString sub = m_luluSandbox ? PrintAdminTexts::sandboxMode() : PrintAdminTexts::productionMode();
    if (m_luluUpdatedAt)
        sub += PrintAdminTexts::lastChanged(admin_console::fmtDate(m_luluUpdatedAt->date()));
    m_luluCardSubtitle->setText(sub);
    m_luluKeyLabel->setText(m_luluConfigured ? PrintAdminTexts::setSuffix(PrintAdminTexts::clientKey()) : PrintAdminTexts::clientKey());
    m_luluSecretLabel->setText(m_luluConfigured ? PrintAdminTexts::setSuffix(PrintAdminTexts::clientSecret()) : PrintAdminTexts::clientSecret());
    m_luluSandboxSwitch->setChecked(m_luluSandbox);
    m_luluSandboxSwitch->setEnabled(!m_luluSaving);
    // The button needs saved credentials and no running registration or save. The save flag also
    // blocks testing and the sandbox switch, so these controls stay off while the settings are
    // being changed.
    m_webhookButton->setEnabled(m_luluConfigured && !m_webhookRegistering && !m_luluSaving);
    if (m_webhookRegistering)
        m_webhookButton->setText(QStringLiteral("…"));
    else
        printadmin::setButtonIcon(m_webhookButton, QStringLiteral("webhook"), QStringLiteral("Webhook"));
    m_luluTestButton->setToolTip(m_luluConfigured ? PrintAdminTexts::testConnection() : PrintAdminTexts::saveFirst());
    m_luluTestButton->setEnabled(m_luluConfigured && !m_luluTesting && !m_luluSaving);
    if (m_luluTesting)
        m_luluTestButton->setText(QStringLiteral("…"));
    else
        printadmin::setButtonIcon(m_luluTestButton, QStringLiteral("network_check"), QStringLiteral("Test"));
    m_luluSaveButton->setEnabled(!m_luluSaving);
    m_luluSaveButton->setText(m_luluSaving ? QStringLiteral("… ") + PrintAdminTexts::save() : PrintAdminTexts::save());
    m_luluConsole->setConsoleEnabled(m_luluConfigured);

    printCardLook(m_exprestaCardTitle, m_exprestaConfigured,
                m_exprestaConfigured ? PrintAdminTexts::configured(QStringLiteral("Expresta"))
                                     : PrintAdminTexts::notConfigured(QStringLiteral("Expresta")));
    m_exprestaCardSubtitle->setText(m_exprestaSandbox ? PrintAdminTexts::sandboxMode() : PrintAdminTexts::productionMode());
    m_exprestaEmailLabel->setText(m_exprestaConfigured ? PrintAdminTexts::setSuffix(PrintAdminTexts::email()) : PrintAdminTexts::email());
    m_exprestaPasswordLabel->setText(m_exprestaConfigured ? PrintAdminTexts::setSuffix(PrintAdminTexts::apiPassword()) : PrintAdminTexts::apiPassword());
    m_exprestaSandboxSwitch->setChecked(m_exprestaSandbox);
    m_exprestaTestButton->setText(m_exprestaConfigured ? PrintAdminTexts::testConnection() : PrintAdminTexts::saveFirst());
    m_exprestaTestButton->setEnabled(m_exprestaConfigured && !m_exprestaTesting && !m_exprestaSaving);
    m_exprestaSaveButton->setEnabled(!m_exprestaSaving);
    m_exprestaConsole->setConsoleEnabled(m_exprestaConfigured);
}

// --- go-live checklist -----------------------------------------------------------

QWidget* PrintServiceTab::buildGoLiveCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("goLiveCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 8);
    m_goLiveHeading = printadmin::heading({}, card);
    m_goLiveHeading->setObjectName(QStringLiteral("goLiveHeading"));
    layout->addWidget(m_goLiveHeading);
    layout->addWidget(printadmin::muted(PrintAdminTexts::goLiveHint(), card));
    // The order is fixed by index: 0 is credentials, 1 sandbox and 2 webhook. refreshGoLive writes
    // to m_goLiveMarks and m_goLiveSubtitles with the same numbers, so a new row has to be added
    // in both places.
    const QString titles[3] = {PrintAdminTexts::goLiveCredentials(), PrintAdminTexts::goLiveSandboxOff(), PrintAdminTexts::goLiveWebhook()};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        m_goLiveMarks[i] = printMark(std::nullopt, card);
        m_goLiveMarks[i]->setFixedWidth(20);
        row->addWidget(m_goLiveMarks[i], 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(titles[i], card);
        title->setWordWrap(true);
        texts->addWidget(title);
        m_goLiveSubtitles[i] = printadmin::muted({}, card);
        texts->addWidget(m_goLiveSubtitles[i]);
        row->addLayout(texts, 1);
        // Only the webhook row has buttons. They are all created here, and refreshGoLive shows the
        // ones that fit the last known state.
        if (i == 2) {
            m_checkButton = new QPushButton(PrintAdminTexts::check(), card);
            m_checkButton->setObjectName(QStringLiteral("webhookCheck"));
            connect(m_checkButton, &QPushButton::clicked, this, [this] { checkWebhook(); });
            m_registerButton = new QPushButton(PrintAdminTexts::registerWebhook(), card);
            m_registerButton->setObjectName(QStringLiteral("webhookRegister"));
            // The follow-up check is what updates the mark, since registering does not itself
            // change m_webhookState. Reactivating below uses the same call, so both buttons end
            // with a fresh look at the hooks.
            connect(m_registerButton, &QPushButton::clicked, this,
                    [this] { registerWebhook([this] { checkWebhook(); }); });
            m_reactivateButton = new QPushButton(PrintAdminTexts::reactivate(), card);
            m_reactivateButton->setObjectName(QStringLiteral("webhookReactivate"));
            connect(m_reactivateButton, &QPushButton::clicked, this,
                    [this] { registerWebhook([this] { checkWebhook(); }); });
            m_logButton = new QPushButton(PrintAdminTexts::log(), card);
            m_logButton->setObjectName(QStringLiteral("webhookLog"));
            connect(m_logButton, &QPushButton::clicked, this, [this] { showWebhookLog(); });
            for (QPushButton* b : {m_checkButton, m_registerButton, m_reactivateButton, m_logButton})
                row->addWidget(b, 0, Qt::AlignTop);
        }
        layout->addLayout(row);
    }
    const QString manual[4][2] = {{PrintAdminTexts::manualPaymentTitle(), PrintAdminTexts::manualPaymentHint()},
                                  {PrintAdminTexts::manualProofTitle(), PrintAdminTexts::manualProofHint()},
                                  {PrintAdminTexts::manualPricesTitle(), PrintAdminTexts::manualPricesHint()},
                                  {PrintAdminTexts::manualContactTitle(), PrintAdminTexts::manualContactHint()}};
    const QStringList keys = printadmin::goLiveKeys();
    // The four boxes add to the three automatic rows to make the 7 steps in the heading. They are
    // appended to m_manualItems, which refreshGoLive counts, so this card must be built once per
    // tab; a second build would count eight boxes.
    for (int i = 0; i < 4; ++i) {
        QCheckBox* box = printadmin::switchRow(layout, manual[i][0], manual[i][1], QStringLiteral("goLive.") + keys[i], card);
        const QString prefKey = QStringLiteral("lulu.golive.") + keys[i];
        // Ticks are kept in the preferences under "lulu.golive." plus the key, for example
        // "lulu.golive.proof". Without preferences the boxes start empty and a tick lasts only as
        // long as the widget.
        if (m_env.prefs)
            box->setChecked(m_env.prefs->flag(prefKey, false));
        connect(box, &QCheckBox::clicked, this, [this, prefKey](bool on) {
            if (m_env.prefs)
                m_env.prefs->setFlag(prefKey, on);
            refreshGoLive();
        });
        m_manualItems.append(box);
    }
    return card;
}

// Recounts the manual ticks from the boxes themselves, so no separate counter can drift from what
// is shown. It reads the last webhook result and does not ask the service.
void PrintServiceTab::refreshGoLive()
{
    int ticked = 0;
    for (QCheckBox* box : m_manualItems)
        ticked += box->isChecked() ? 1 : 0;
    // The 7 is the total of three automatic and four manual steps. It must change together with
    // goLiveDone and the rows in buildGoLiveCard.
    m_goLiveHeading->setText(PrintAdminTexts::goLiveHeading(printadmin::goLiveDone(m_luluConfigured, m_luluSandbox, m_webhookOk, ticked), 7));
    printSetMark(m_goLiveMarks[0], m_luluConfigured);
    printSetMark(m_goLiveMarks[1], !m_luluSandbox);
    printSetMark(m_goLiveMarks[2], m_webhookOk);
    m_goLiveSubtitles[0]->setText(PrintAdminTexts::goLiveCredentialsHint(printadmin::luluLiveHost()));
    m_goLiveSubtitles[1]->setText(m_luluSandbox ? PrintAdminTexts::goLiveSandboxOnHint(printadmin::luluSandboxHost()) : PrintAdminTexts::goLiveSandboxOffHint());
    // An empty text stands for "not checked yet" or "last check failed". It matches neither word
    // below, so the neutral hint is shown and both the register and the reactivate button stay
    // hidden.
    const QString state = m_webhookState.value_or(QString());
    m_goLiveSubtitles[2]->setText(state == QLatin1String("inactive")  ? PrintAdminTexts::goLiveWebhookInactive()
                                  : state == QLatin1String("missing") ? PrintAdminTexts::goLiveWebhookMissing()
                                                                      : PrintAdminTexts::goLiveWebhookOther());
    m_checkButton->setText(m_webhookChecking ? PrintAdminTexts::checking() : PrintAdminTexts::check());
    m_checkButton->setEnabled(m_luluConfigured && !m_webhookChecking);
    // Register appears for "missing" and reactivate for "inactive", so the two are not visible
    // together. The log appears for a known state other than "missing": with "active", the row
    // shows check and log.
    m_registerButton->setVisible(state == QLatin1String("missing"));
    m_registerButton->setEnabled(m_luluConfigured && !m_webhookRegistering && !m_luluSaving);
    m_reactivateButton->setVisible(state == QLatin1String("inactive"));
    m_reactivateButton->setEnabled(!m_webhookRegistering && !m_luluSaving);
    m_logButton->setVisible(m_webhookState && state != QLatin1String("missing"));
    m_logButton->setEnabled(m_luluConfigured);
}

// --- statistics ------------------------------------------------------------------

QWidget* PrintServiceTab::buildStatsCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("luluStatsCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 8);
    auto* top = new QHBoxLayout;
    m_statsHeading = printadmin::heading({}, card);
    m_statsHeading->setObjectName(QStringLiteral("luluStatsHeading"));
    top->addWidget(m_statsHeading, 1);
    m_statsButton = new QPushButton(card);
    m_statsButton->setObjectName(QStringLiteral("luluStatsLoad"));
    connect(m_statsButton, &QPushButton::clicked, this, [this] { loadLuluStats(); });
    top->addWidget(m_statsButton);
    layout->addLayout(top);
    m_statsHint = printadmin::muted({}, card);
    layout->addWidget(m_statsHint);
    m_statsBody = new QWidget(card);
    m_statsBody->setObjectName(QStringLiteral("luluStatsBody"));
    auto* body = new QVBoxLayout(m_statsBody);
    body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_statsBody);
    return card;
}

// No value in m_luluStatusCounts means nothing has been loaded, whereas an empty list means a load
// that found no jobs. The first gives the plain heading and a load button, the second a heading
// with sum 0 and a refresh button.
void PrintServiceTab::refreshStats()
{
    if (!m_luluStatusCounts) {
        m_statsHeading->setText(PrintAdminTexts::statsHeading());
    } else {
        // The sum covers the loaded statuses, so counts of 5 and 2 give 7 in the heading. It is
        // unrelated to the short list of recent jobs below it.
        qint64 sum = 0;
        for (const auto& [status, count] : *m_luluStatusCounts)
            sum += count;
        m_statsHeading->setText(PrintAdminTexts::statsHeadingSum(sum));
    }
    m_statsButton->setText(m_statsLoading ? QStringLiteral("… ") + (m_luluStatusCounts ? PrintAdminTexts::refresh() : PrintAdminTexts::load())
                                          : (m_luluStatusCounts ? PrintAdminTexts::refresh() : PrintAdminTexts::load()));
    m_statsButton->setEnabled(m_luluConfigured && !m_statsLoading);
    m_statsHint->setText(PrintAdminTexts::statsHint(m_luluSandbox));
}

// Runs two requests one after the other, statistics first and then recent jobs. Members and rows
// are replaced only when both have succeeded; after an error the figures and rows of the previous
// load stay in place. A second call during a load returns at once.
void PrintServiceTab::loadLuluStats()
{
    if (m_statsLoading)
        return;
    m_statsLoading = true;
    refresh();
    // The shared end for errors of either request. It clears the loading flag before refreshing,
    // since otherwise the button would stay disabled and the guard above would refuse further
    // loads.
    auto fail = [this](std::exception_ptr error) {
        message(PrintAdminTexts::statsFailed(errorSnackText(error)), QStringLiteral("error"));
        m_statsLoading = false;
        refresh();
    };
    // Turns a missing provider and an exception thrown while starting the call into a failed
    // future. Each error thus reaches the callbacks below and ends in fail, which resets the
    // loading flag.
    auto get = [this](const QString& path, ApiQuery query) {
        if (!m_env.pod)
            return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
        try {
            return m_env.pod->luluApiGet(path, std::move(query));
        } catch (...) {
            return QtFuture::makeExceptionalFuture<Json>(std::current_exception());
        }
    };
    onFinished(get(QStringLiteral("/print-jobs/statistics/"), {}), this, [this, fail, get](QFuture<Json> stats) {
        QList<std::pair<QString, qint64>> counts;
        try {
            // endedResult is called inside the try so that a failed request and an answer that
            // cannot be read are handled alike. The return in the catch keeps the second request
            // from starting.
            counts = printadmin::statusCounts(endedResult(stats));
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        const ApiQuery jobsQuery = {{QStringLiteral("page_size"), QStringLiteral("8")},
                                    {QStringLiteral("ordering"), QStringLiteral("-date_created")},
                                    {QStringLiteral("exclude_line_items"), QStringLiteral("true")}};
        // The counts are captured by value because the outer callback has returned by the time the
        // jobs arrive. They are not stored in the member until then, which keeps the heading and
        // the rows from the same load.
        onFinished(get(QStringLiteral("/print-jobs/"), jobsQuery), this, [this, fail, counts](QFuture<Json> jobs) {
                std::optional<QList<Json>> recent;
                try {
                    recent = printadmin::resultObjects(endedResult(jobs));
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                m_luluStatusCounts = counts;
                m_luluRecentJobs = recent;
                m_statsLoading = false;
                // The old chips and job rows must go first, or each refresh would add another set
                // below them.
                printadmin::clearLayout(m_statsBody);
                // The cast depends on buildStatsCard giving m_statsBody a QVBoxLayout. Changing
                // the layout type there requires a change here.
                auto* body = static_cast<QVBoxLayout*>(m_statsBody->layout());
                if (counts.isEmpty()) {
                    body->addWidget(new QLabel(PrintAdminTexts::statsEmpty(), m_statsBody));
                } else {
                    QStringList chips;
                    for (const auto& [status, count] : counts)
                        chips.append(status + QStringLiteral(": ") + QString::number(count));
                    auto* chipRow = new QLabel(chips.join(QStringLiteral("   ")), m_statsBody);
                    chipRow->setObjectName(QStringLiteral("luluStatsChips"));
                    chipRow->setWordWrap(true);
                    body->addWidget(chipRow);
                }
                // If the jobs answer was not an object, recent has no value and the rows are left
                // out; the chips still appear and the load counts as successful.
                if (recent) {
                    for (const Json& job : *recent) {
                        auto* title = new QLabel(printadmin::jobTitle(job), m_statsBody);
                        // QLabel guesses the format by default and could read service text as
                        // markup. Plain text shows it literally.
                        title->setTextFormat(Qt::PlainText);
                        body->addWidget(title);
                        body->addWidget(printadmin::muted(printadmin::jobSubtitle(job), m_statsBody));
                    }
                }
                refresh();
            });
    });
}

// --- webhook ---------------------------------------------------------------------

void PrintServiceTab::checkWebhook()
{
    // One check at a time: the flag stays set until the callback, so further clicks and follow-up
    // calls return without a second request.
    if (m_webhookChecking)
        return;
    m_webhookChecking = true;
    refresh();
    QFuture<Json> hooks = m_env.pod ? m_env.pod->luluApiGet(QStringLiteral("/webhooks/"))
                                    : QtFuture::makeExceptionalFuture<Json>(
                                          std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
    onFinished(hooks, this, [this](QFuture<Json> done) {
        try {
            const QString state = printadmin::webhookState(endedResult(done), printadmin::luluWebhookTarget());
            m_webhookState = state;
            // m_webhookOk drives the mark and the step count, m_webhookState the hint and the
            // buttons. Both are set from the same answer so that they agree.
            m_webhookOk = state == QLatin1String("active");
        } catch (...) {
            // After a failed check the mark is a cross, not a question mark, while the state is
            // cleared. A state left from an earlier check would otherwise keep offering buttons
            // for a result that is no longer confirmed.
            m_webhookOk = false;
            m_webhookState.reset();
            message(PrintAdminTexts::webhookCheckFailed(errorSnackText(std::current_exception())), QStringLiteral("error"));
        }
        // Placed after the try so that success and failure both release the flag.
        m_webhookChecking = false;
        refresh();
    });
}

// Starts a registration and calls after, if given, once it has ended. On success that is right
// after the message; on failure it is when the error dialog closes. The busy flag stays set until
// then, so the webhook buttons remain disabled while the dialog is open.
void PrintServiceTab::registerWebhook(std::function<void()> after)
{
    if (m_webhookRegistering)
        return;
    m_webhookRegistering = true;
    refresh();
    QFuture<Json> hook = m_env.pod ? m_env.pod->registerLuluWebhook()
                                   : QtFuture::makeExceptionalFuture<Json>(
                                         std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
    onFinished(hook, this, [this, after](QFuture<Json> done) {
        const QString target = printadmin::luluWebhookTarget();
        try {
            const Json webhook = endedResult(done);
            // The id is only used in the message. A numeric id such as 42 is shown as "42", and an
            // answer without one leaves it empty and still counts as a success.
            QString id;
            if (webhook.is_object() && webhook.contains("id"))
                id = webhook["id"].is_string() ? QString::fromStdString(webhook["id"].get<std::string>())
                                               : json::dump(webhook["id"]);
            message(PrintAdminTexts::webhookActive(id, target), QStringLiteral("success"));
            // The flag is cleared before after runs, so a follow-up that starts another
            // registration would not be turned away by the guard at the top.
            m_webhookRegistering = false;
            refresh();
            if (after)
                after();
        } catch (...) {
            const QString error = errorSnackText(std::current_exception());
            auto* dialog = new QDialog(this);
            // The dialog is opened without blocking and outlives this callback, so it has to
            // delete itself on closing.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setObjectName(QStringLiteral("webhookFailedDialog"));
            dialog->setWindowTitle(PrintAdminTexts::webhookFailedTitle());
            auto* layout = new QVBoxLayout(dialog);
            auto* text = new QLabel(PrintAdminTexts::webhookFailedBody(error, target), dialog);
            text->setObjectName(QStringLiteral("webhookFailedText"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            // Lets the user select and copy the error and the target address from the text.
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(text);
            auto* buttons = new QDialogButtonBox(dialog);
            buttons->addButton(PrintAdminTexts::ok(), QDialogButtonBox::AcceptRole);
            connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
            layout->addWidget(buttons);
            // The registration ends when the dialog closes.
            connect(dialog, &QDialog::finished, this, [this, after] {
                // The follow-up runs after a failure too. For the checklist buttons this means the
                // hooks are read again and the row shows what the service holds.
                m_webhookRegistering = false;
                refresh();
                if (after)
                    after();
            });
            dialog->open();
        }
    });
}

// Fetches the submissions on each call and keeps nothing in members. The dialog is created only
// when the answer has arrived; an error gives a message and no dialog.
void PrintServiceTab::showWebhookLog()
{
    QFuture<Json> log = m_env.pod ? m_env.pod->luluApiGet(QStringLiteral("/webhook-submissions/"),
                                                          {{QStringLiteral("page_size"), QStringLiteral("30")}})
                                  : QtFuture::makeExceptionalFuture<Json>(
                                        std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
    onFinished(log, this, [this](QFuture<Json> done) {
        QList<Json> entries;
        try {
            // An answer that is not an object is treated like an empty list, so the dialog then
            // shows the text for an empty log.
            entries = printadmin::resultObjects(endedResult(done)).value_or(QList<Json>());
        } catch (...) {
            message(PrintAdminTexts::logFailed(errorSnackText(std::current_exception())), QStringLiteral("error"));
            return;
        }
        auto* dialog = new QDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setObjectName(QStringLiteral("webhookLogDialog"));
        dialog->setWindowTitle(PrintAdminTexts::logTitle());
        auto* layout = new QVBoxLayout(dialog);
        auto* scroll = new QScrollArea(dialog);
        scroll->setWidgetResizable(true);
        // Created without a parent because setWidget below hands it to the scroll area, which then
        // owns it and the rows inside.
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        if (entries.isEmpty())
            rows->addWidget(new QLabel(PrintAdminTexts::logEmpty(), list));
        for (const Json& entry : entries) {
            const bool ok = printadmin::exactlyTrue(entry, "is_success");
            auto* title = new QLabel((ok ? QStringLiteral("✔ ") : QStringLiteral("✖ ")) + printadmin::submissionTitle(entry), list);
            title->setTextFormat(Qt::PlainText);
            title->setStyleSheet(ok ? QStringLiteral("color: #43a047;") : QStringLiteral("color: #b3261e;"));
            rows->addWidget(title);
            rows->addWidget(printadmin::muted(printadmin::submissionSubtitle(entry), list));
            rows->addWidget(printadmin::divider(list));
        }
        // Takes up the spare height so that a few rows stay at the top instead of being spread
        // over the dialog.
        rows->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll);
        auto* buttons = new QDialogButtonBox(dialog);
        // The reject role makes the button box emit rejected, which is the signal connected below;
        // with an accept role the button would not close the dialog.
        buttons->addButton(PrintAdminTexts::close(), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog->resize(560, 420);
        dialog->open();
    });
}
