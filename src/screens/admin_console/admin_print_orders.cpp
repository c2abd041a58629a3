/*
 * Turns the print orders held by the backend into rows of the print administration tab, loaded
 * when the user asks for them. Free functions derive the icon category, the title line and the
 * detail line from the raw Json of one order and supply fallbacks for absent fields. The tab
 * builds an empty section once; loadOrders() then fetches the list, keeps it in m_serverOrders and
 * rebuilds the rows. The m_ordersLoading flag blocks a second load and drives the button through
 * refreshOrders(). The section has to exist before the first refresh() of the tab, which writes to
 * that button.
 */
#include "screens/admin_console/admin_print_tab.h"
#include "screens/admin_console/admin_print_texts.h"
#include "services/cloud/admin_service.h"
#include "utils/async.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


namespace printadmin {

// The comparison is exact and case-sensitive: "SHIPPED" gives shipped, while "Shipped" ends as
// printing, like any other status not listed here.
OrderLook orderLook(const Json& order)
{
    if (!order.is_object() || !order.contains("status"))
        return OrderLook::printing;
    const QString status = textOf(order, "status");
    if (status == QLatin1String("SHIPPED") || status == QLatin1String("DELIVERED"))
        return OrderLook::shipped;
    if (status == QLatin1String("REJECTED") || status == QLatin1String("ERROR") || status == QLatin1String("CANCELED"))
        return OrderLook::failed;
    // An empty string means waiting, whereas an absent or null status counts as printing. The
    // is_string() test keeps null and the empty string apart, since the text alone no longer shows
    // the JSON type.
    if (order["status"].is_string() && status.isEmpty())
        return OrderLook::waiting;
    return OrderLook::printing;
}

// Gives two decimals with a comma and no grouping: 12.5 becomes "12,50" and 1234 becomes
// "1234,00". QString::number() ignores the user's locale, so the separator to replace is a point.
QString amountText(double amount)
{
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// An order for "Atlas" without a quantity, from provider "lulu" with number 77, reads "Atlas · 1×
// · lulu #77".
QString orderTitle(const Json& order)
{
    QString quantity = textOf(order, "quantity");
    if (quantity.isEmpty())
        quantity = QStringLiteral("1");
    return textOf(order, "title") + QStringLiteral(" · ") + quantity + QStringLiteral("× · ") + textOf(order, "provider")
           + QStringLiteral(" #") + textOf(order, "provider_order_id");
}

QString orderSubtitle(const Json& order)
{
    QString email = textOf(order, "email");
    if (email.isEmpty())
        email = PrintAdminTexts::noAccount();
    QString status = textOf(order, "status");
    if (status.isEmpty()) {
        status = PrintAdminTexts::noStatus();
    } else {
        // The note counts only if it is a JSON string; a number or an object there is ignored.
        // "ERROR" with the note "bad cover" reads "ERROR – bad cover".
        const QString note = order.is_object() && order.value("status_message", Json()).is_string()
                                 ? textOf(order, "status_message")
                                 : QString();
        if (!note.isEmpty())
            status += QStringLiteral(" – ") + note;
    }
    QString payment;
    // Without a readable amount the payment text stays empty, and a capture id is then left out
    // too, because it is appended inside this branch.
    if (const auto amount = order.is_object() ? json::number(order, "paid_amount") : std::nullopt) {
        payment = PrintAdminTexts::paid(amountText(*amount), textOf(order, "paid_currency"));
        const QString capture = textOf(order, "paypal_capture_id");
        if (!capture.isEmpty())
            payment += PrintAdminTexts::paypalCapture(capture);
    }
    return joinNonEmpty({email, status, fmtDateTime(order.is_object() ? order.value("updated_at", Json()) : Json()),
                         payment});
}

}  // namespace printadmin


// The button gets no text here; refreshOrders() supplies it. The section has no parent until the
// caller puts it into a layout.
QWidget* PrintServiceTab::buildOrdersSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(printadmin::divider(section));
    auto* top = new QHBoxLayout;
    top->addWidget(printadmin::heading(PrintAdminTexts::ordersHeading(), section), 1);
    m_ordersButton = new QPushButton(section);
    m_ordersButton->setObjectName(QStringLiteral("ordersLoad"));
    connect(m_ordersButton, &QPushButton::clicked, this, [this] { loadOrders(); });
    top->addWidget(m_ordersButton);
    layout->addLayout(top);
    layout->addWidget(printadmin::muted(PrintAdminTexts::ordersHint(), section));
    m_ordersBody = new QWidget(section);
    m_ordersBody->setObjectName(QStringLiteral("ordersBody"));
    // loadOrders() casts this layout to QVBoxLayout without a check, so the type has to stay the
    // same in both places.
    auto* body = new QVBoxLayout(m_ordersBody);
    body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ordersBody);
    return section;
}

// The label depends on whether a list was ever loaded, not on its length: after an empty answer
// the button already offers a refresh.
void PrintServiceTab::refreshOrders()
{
    const QString label = m_serverOrders ? PrintAdminTexts::refresh() : PrintAdminTexts::load();
    m_ordersButton->setText(m_ordersLoading ? QStringLiteral("… ") + label : label);
    m_ordersButton->setEnabled(!m_ordersLoading);
}

void PrintServiceTab::loadOrders()
{
    if (m_ordersLoading)
        return;
    // Set before refresh(), so that the button is disabled while the request runs.
    m_ordersLoading = true;
    refresh();
    QFuture<QList<Json>> orders;
    // An exception thrown while the call is being started becomes a failed future, so both kinds
    // of failure reach the one handler below.
    try {
        orders = admin().listPodOrders();
    } catch (...) {
        orders = QtFuture::makeExceptionalFuture<QList<Json>>(std::current_exception());
    }
    onFinished(orders, this, [this](QFuture<QList<Json>> done) {
        try {
            m_serverOrders = endedResult(done);
        } catch (...) {
            // m_serverOrders and the rows are untouched at this point, so a failed refresh leaves
            // the last loaded list on screen.
            message(PrintAdminTexts::ordersFailed(errorSnackText(std::current_exception())), QStringLiteral("error"));
            m_ordersLoading = false;
            refresh();
            return;
        }
        m_ordersLoading = false;
        // The old rows go only once the new list has arrived; otherwise the rows would pile up
        // with each load.
        printadmin::clearLayout(m_ordersBody);
        auto* body = static_cast<QVBoxLayout*>(m_ordersBody->layout());
        if (m_serverOrders->isEmpty()) {
            auto* empty = new QLabel(PrintAdminTexts::ordersEmpty(), m_ordersBody);
            empty->setContentsMargins(0, 12, 0, 12);
            body->addWidget(empty);
        }
        int index = 0;
        for (const Json& order : *m_serverOrders) {
            auto* row = new QWidget(m_ordersBody);
            row->setObjectName(QStringLiteral("order.%1").arg(index++));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            const printadmin::OrderLook look = printadmin::orderLook(order);
            const bool failed = look == printadmin::OrderLook::failed;
            const QColor colour = failed ? QColor(0xb3, 0x26, 0x1e) : palette().color(QPalette::Highlight);
            QLabel* icon = look == printadmin::OrderLook::shipped
                               ? printadmin::iconLabel(QStringLiteral("local_shipping"), colour, 22, QStringLiteral("➜"), row)
                           : failed ? printadmin::iconLabel(QStringLiteral("error_outline"), colour, 22, QStringLiteral("!"), row)
                           : look == printadmin::OrderLook::waiting
                               ? printadmin::iconLabel(QStringLiteral("hourglass_empty"), colour, 22, QStringLiteral("…"), row)
                               : printadmin::iconLabel(QStringLiteral("print"), colour, 22, QStringLiteral("•"), row);
            icon->setObjectName(QStringLiteral("orderIcon"));
            icon->setProperty("look", static_cast<int>(look));
            h->addWidget(icon, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            auto* title = new QLabel(printadmin::orderTitle(order), row);
            // The title holds text from the order. Plain format stops Qt from reading something
            // like "<b>" in it as markup.
            title->setTextFormat(Qt::PlainText);
            texts->addWidget(title);
            texts->addWidget(printadmin::muted(printadmin::orderSubtitle(order), row));
            h->addLayout(texts, 1);
            auto* copy = new QPushButton(row);
            printadmin::setButtonIcon(copy, QStringLiteral("content_copy"), PrintAdminTexts::copyOrderNumber());
            copy->setObjectName(QStringLiteral("orderCopy"));
            copy->setToolTip(PrintAdminTexts::copyOrderNumber());
            copy->setFlat(true);
            // The handler keeps its own copy of the number, because a click comes long after this
            // loop and m_serverOrders may have been replaced by then.
            const QString number = printadmin::textOf(order, "provider_order_id");
            connect(copy, &QPushButton::clicked, this, [this, number] {
                QApplication::clipboard()->setText(number);
                message(PrintAdminTexts::copied(), QStringLiteral("info"));
            });
            h->addWidget(copy, 0, Qt::AlignTop);
            body->addWidget(row);
        }
        // Runs after the flag is cleared and the list is stored, so the button is enabled again
        // and shows the refresh label.
        refresh();
    });
}
