/*
 * Turns open audit cases into readable text and shows them in a banner strip and a dialog. The
 * free functions build title, subtitle and contact address from one AuditEntry, and the dialog's
 * tiles are made from their results. The dialog keeps its state in m_entries and m_error: load()
 * fills one of them, resolve() takes a finished case out, and rebuild() draws the whole body anew
 * from both. Service calls run as coroutines that check whether the dialog still exists after each
 * wait, since it may be closed meanwhile.
 */
#include "screens/admin_console/admin_issues_dialog.h"

#include "models/json_read.h"
#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_console_texts.h"
#include "services/cloud/admin_service.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The text form of a detail member, or none when it is absent or null.
std::optional<QString> issueDetailText(const Json& detail, const char* key)
{
    // Checked in this order so that detail[key] is read only for an object that has the member.
    if (!detail.is_object() || !detail.contains(key) || detail[key].is_null())
        return std::nullopt;
    return jsonread::textForm(detail[key]);
}

QDate issueLocalDay(const DateTime& at)
{
    // The day is taken after the conversion to local time: 23:30 UTC on 5 March is already 6 March
    // in a zone one hour ahead.
    const DateTime local = at.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

} // namespace

std::optional<QString> adminIssueContactEmail(const AuditEntry& entry)
{
    // The target address is used only when the detail yields no email. The result can be none or
    // empty, so callers test for both.
    if (auto email = issueDetailText(entry.detail, "email"))
        return email;
    return entry.targetEmail;
}

QString adminIssueStatusHint(const QString& status)
{
    // The comparison is exact and in upper case; describeAdminIssue() converts the status before
    // calling. Any status not listed here, an empty one included, ends at the delay hint.
    if (status == u"UNPAID" || status == u"PAYMENT_IN_PROGRESS" || status == u"CREATED")
        return AdminConsoleTexts::hintPayment();
    if (status == u"REJECTED" || status == u"ERROR")
        return AdminConsoleTexts::hintRejected();
    return AdminConsoleTexts::hintDelayed();
}

QString describeAdminIssue(const AuditEntry& entry)
{
    // Collects the parts that have content and joins them at the end, so a missing address or
    // title leaves no stray separator.
    QStringList parts;
    const std::optional<QString> email = adminIssueContactEmail(entry);
    if (email && !email->isEmpty())
        parts << QStringLiteral("E-Mail: ") + *email;
    if (entry.action == u"pod_order_stuck") {
        // Missing members become empty text here, so the order part appears even for an incomplete
        // detail. A title "Poster" without a quantity is shown with quantity 1.
        const Json& d = entry.detail;
        parts << uiTexts(nullptr).adminConsoleIssueOrderPrefix() + issueDetailText(d, "order_id").value_or(QString()) + QStringLiteral(" (")
                + issueDetailText(d, "provider").value_or(QString()) + QLatin1Char(')');
        const QString title = issueDetailText(d, "title").value_or(QString());
        if (!title.isEmpty())
            parts << uiTexts(nullptr).adminConsoleIssueTitleQuantity(
                title, issueDetailText(d, "quantity").value_or(QStringLiteral("1")));
        // Upper case is needed for the hint below: "rejected" becomes "REJECTED" and gets the
        // rejection hint instead of the delay hint.
        const QString status = issueDetailText(d, "status").value_or(QString()).toUpper();
        QString statusPart = uiTexts(nullptr).adminConsoleIssueStatusPrefix() + status;
        // The date is appended to the status part itself, so it is not set off by a separator; it
        // is left out when "since" gives no date.
        if (auto since = jsonread::dateTime(d, "since"))
            statusPart += uiTexts(nullptr).adminConsoleIssueSince() + admin_console::fmtDate(issueLocalDay(*since));
        parts << statusPart;
        const QString message = issueDetailText(d, "message").value_or(QString());
        if (!message.isEmpty())
            parts << uiTexts(nullptr).adminConsoleIssueMessagePrefix() + message;
        parts << adminIssueStatusHint(status);
    }
    return parts.join(QStringLiteral(" · "));
}

QString adminIssueTitle(const AuditEntry& entry)
{
    QString title = entry.actionLabel();
    // An entry without a time keeps the bare label as its title.
    if (entry.at)
        title += QStringLiteral(" · ") + admin_console::fmtDate(issueLocalDay(*entry.at));
    return title;
}

AdminIssuesBanner::AdminIssuesBanner(qint64 count, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("adminIssuesBanner"));
    setAutoFillBackground(true);
    // The fill carries its opacity in the alpha channel, so the colour is written as HexArgb; the
    // default name() would drop the alpha. The selector names this object, which keeps the
    // background off the label and the button.
    const QColor fill = uicolor::withAlpha(uicolor::error(this), 0.16);
    setStyleSheet(QStringLiteral("#adminIssuesBanner { background: %1; }").arg(fill.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel(this);
    if (materialicons::available())
        icon->setPixmap(materialicons::pixmap(QStringLiteral("warning"), uicolor::error(this), 20));
    row->addWidget(icon);
    row->addSpacing(10);
    m_label = new QLabel(AdminConsoleTexts::issuesBanner(count), this);
    m_label->setWordWrap(true);
    QFont font = m_label->font();
    font.setWeight(QFont::DemiBold);
    m_label->setFont(font);
    row->addWidget(m_label, 1);
    auto* button = new QPushButton(AdminConsoleTexts::issuesShow(), this);
    button->setObjectName(QStringLiteral("adminIssuesShow"));
    // The banner just passes the click on; whoever listens to showRequested decides what opens.
    connect(button, &QPushButton::clicked, this, &AdminIssuesBanner::showRequested);
    row->addWidget(button);
}

QString AdminIssuesBanner::text() const
{
    return m_label->text();
}

// The layout behind m_content has to exist before rebuild(). The first rebuild() finds neither
// entries nor an error and shows the busy bar, then load() replaces it.
AdminIssuesDialog::AdminIssuesDialog(AdminService* admin, QWidget* parent) : QDialog(parent), m_admin(admin)
{
    setWindowTitle(AdminConsoleTexts::issuesTitle());
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(AdminConsoleTexts::issuesTitle(), this);
    QFont font = title->font();
    font = uifont::scaled(font, 1.3);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    outer->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    m_content = new QVBoxLayout(holder);
    m_content->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the button box emit rejected, which the connection below turns into
    // closing the dialog.
    auto* closeButton = buttons->addButton(AdminConsoleTexts::close(), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("adminIssuesClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    applyDialogWidth(this, 720, parent ? parent->window() : nullptr, 520);
    rebuild();
    load();
}

void AdminIssuesDialog::load()
{
    // Without a service the list is set to empty rather than left unset, because an unset list
    // would keep the busy bar on screen.
    if (!m_admin) {
        m_entries = QList<AuditEntry>();
        rebuild();
        return;
    }
    // The lambda captures nothing and takes all it needs as parameters: these are copied into the
    // coroutine frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    [](QPointer<AdminIssuesDialog> self, QFuture<QList<AuditEntry>> future) -> FutureTask<void> {
        try {
            QList<AuditEntry> entries = co_await awaitFuture(self.data(), future);
            if (!self)
                co_return;
            self->m_entries = std::move(entries);
        } catch (...) {
            // The failure may arrive after the dialog is gone, so self is tested before any member
            // is written.
            if (!self)
                co_return;
            self->m_error = errorSnackText(std::current_exception());
        }
        self->rebuild();
    }(this, m_admin->openIssues());
}

void AdminIssuesDialog::resolve(const QString& issueId)
{
    if (!m_admin)
        return;
    // The id is taken by value because the caller's string can belong to a button's handler, which
    // goes away when rebuild() replaces the body.
    [](QPointer<AdminIssuesDialog> self, QString id, QFuture<bool> future) -> FutureTask<void> {
        bool ok = false;
        // The exception is stored instead of handled in the catch block, so that one check of self
        // covers both outcomes before a snack bar needs the dialog.
        std::exception_ptr failure;
        try {
            ok = co_await awaitFuture(self.data(), future);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // A refusal with an error keeps the case; its text says why.
            showErrorSnackBar(self, failure);
            co_return;
        }
        if (!ok) {
            showSnack(self, AdminConsoleTexts::resolveFailed(), SnackKind::error);
            co_return;
        }
        // The case is removed from the local list without asking the service again. Removing the
        // last one leaves an empty list, and rebuild() then shows the text for no cases.
        if (self->m_entries) {
            self->m_entries->removeIf([&id](const AuditEntry& e) { return e.id == id; });
            self->rebuild();
        }
    }(this, issueId, m_admin->resolveAudit(issueId));
}

void AdminIssuesDialog::rebuild()
{
    // The old body is hidden at once, so it does not show beside the new one, and is deleted later
    // from the event loop, as one of its widgets may still be handling an event.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(m_content->parentWidget());
    m_body->setObjectName(QStringLiteral("adminIssuesBody"));
    auto* list = new QVBoxLayout(m_body);
    list->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_body);
    // The order decides what is seen: an error wins over entries, an unset list means still
    // loading, and an empty list means loaded with nothing open.
    if (m_error) {
        auto* label = new QLabel(*m_error, m_body);
        label->setWordWrap(true);
        list->addWidget(label);
    } else if (!m_entries) {
        auto* busy = admin_console::busyBar(m_body);
        list->addWidget(busy, 0, Qt::AlignCenter);
    } else if (m_entries->isEmpty()) {
        list->addWidget(new QLabel(AdminConsoleTexts::issuesNone(), m_body));
    } else {
        bool first = true;
        for (const AuditEntry& entry : *m_entries) {
            // Lines go between tiles, so three cases get two lines.
            if (!first) {
                auto* line = new QFrame(m_body);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Plain);
                list->addWidget(line);
            }
            first = false;
            auto* tile = new QWidget(m_body);
            tile->setObjectName(QStringLiteral("adminIssue"));
            auto* row = new QHBoxLayout(tile);
            row->setContentsMargins(0, 4, 0, 4);
            auto* texts = new QVBoxLayout;
            auto* title = new QLabel(adminIssueTitle(entry), tile);
            QFont font = title->font();
            font.setWeight(QFont::DemiBold);
            title->setFont(font);
            texts->addWidget(title);
            auto* subtitle = new QLabel(describeAdminIssue(entry), tile);
            subtitle->setObjectName(QStringLiteral("adminIssueSubtitle"));
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
            row->addLayout(texts, 1);
            const std::optional<QString> email = adminIssueContactEmail(entry);
            // Same test as in describeAdminIssue(), so the copy button appears exactly when the
            // subtitle shows an address.
            if (email && !email->isEmpty()) {
                auto* copy = new QToolButton(tile);
                copy->setObjectName(QStringLiteral("adminIssueCopy"));
                copy->setToolTip(AdminConsoleTexts::copyEmail());
                if (materialicons::available())
                    copy->setIcon(materialicons::icon(QStringLiteral("content_copy"), uicolor::text(this), 18));
                else
                    copy->setText(AdminConsoleTexts::copyEmail());
                // The handler needs its own copy, since entry refers into m_entries, which
                // resolve() changes.
                const QString address = *email;
                connect(copy, &QToolButton::clicked, this, [this, address] {
                    QApplication::clipboard()->setText(address);
                    showSnack(this, AdminConsoleTexts::emailCopied());
                });
                row->addWidget(copy);
            }
            auto* done = new QPushButton(AdminConsoleTexts::resolve(), tile);
            done->setObjectName(QStringLiteral("adminIssueResolve"));
            done->setFlat(true);
            if (materialicons::available())
                done->setIcon(materialicons::icon(QStringLiteral("check"), uicolor::primary(this), 18));
            // Copied for the same reason as the address: the click comes long after this loop.
            const QString id = entry.id;
            connect(done, &QPushButton::clicked, this, [this, id] { resolve(id); });
            row->addWidget(done);
            list->addWidget(tile);
        }
    }
    // Takes up the spare height, so that a few tiles stay at the top instead of spreading out.
    list->addStretch(1);
}

#include "moc_admin_issues_dialog.cpp"
