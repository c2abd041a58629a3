/*
 * Shows the mails sent through the service, grouped by recipient, with a search field, foldable
 * groups and a dialog for a single mail. The functions in the namespace turn mail data into
 * display text and filter lists, without touching any widget of the screen. load() fetches the
 * list asynchronously and stores mails, truncation flag or error. rebuild() then draws the whole
 * body anew from that state, the search text and the set of folded groups. Each user action
 * changes one of these and ends in rebuild(), so the widgets in the body hold no state of their
 * own.
 */
#include "screens/sent_mails/sent_mails_screen.h"

#include "services/cloud/admin_service.h"
#include "utils/json.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "theme/font_sizes.h"
#include "widgets/widget_texts.h"
#include "utils/user_error_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace sent_mails {

// Reduces HTML to readable text by replacing patterns in a fixed order; it does not parse the
// document. For example "<p>A &amp;lt; B</p><p>C</p>" first gets a line break for each "</p>",
// then loses the other tags, then has its entities decoded, and ends as "A &lt; B" and "C" on two
// lines.
QString htmlToText(const QString& html)
{
    QString t = html;
    static const QRegularExpression br(QStringLiteral("<(br|BR)\\s*/?>"));
    t.replace(br, QStringLiteral("\n"));
    // Line breaks and cell gaps must be inserted before all tags are removed below, since
    // afterwards nothing would show where a paragraph or cell ended.
    static const QRegularExpression blockEnd(QStringLiteral("</(p|tr|h\\d|li|div)>"),
                                             QRegularExpression::CaseInsensitiveOption);
    t.replace(blockEnd, QStringLiteral("\n"));
    static const QRegularExpression cellEnd(QStringLiteral("</td>"), QRegularExpression::CaseInsensitiveOption);
    t.replace(cellEnd, QStringLiteral("  "));
    // Entities are decoded only after this step. The other way round, an escaped "&lt;b&gt;" would
    // become a tag and vanish from the text.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    t.replace(tag, QString());
    // "&amp;" last: an escaped entity such as "&amp;lt;" must stay "&lt;".
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    t.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Nested blocks that close together leave a run of breaks; three or more in a row shrink to
    // two, which is one blank line.
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    t.replace(manyBreaks, QStringLiteral("\n\n"));
    return t.trimmed();
}

// Chooses label and colour for a delivery event. The comparison ignores case, so "Delivered" and
// "delivered" give the same result. Green marks success, the given error colour a mail that failed
// or drew a complaint.
EventStyle eventStyle(const QString& event, QColor primary, QColor muted, QColor error)
{
    const QColor green(0x38, 0x8E, 0x3C);
    const QString e = event.toLower();
    if (e == QLatin1String("delivered"))
        return {QStringLiteral("zugestellt"), green};
    if (e == QLatin1String("opened"))
        return {uiTexts(nullptr).sentMailsStatusOpened(), green};
    if (e == QLatin1String("clicked"))
        return {uiTexts(nullptr).sentMailsStatusClicked(), green};
    if (e == QLatin1String("sent"))
        return {QStringLiteral("versendet"), primary};
    if (e == QLatin1String("queued") || e == QLatin1String("scheduled"))
        return {uiTexts(nullptr).sentMailsStatusQueued(), muted};
    if (e == QLatin1String("delivery_delayed"))
        return {uiTexts(nullptr).sentMailsStatusDelayed(), QColor(0xEF, 0x6C, 0x00)};
    if (e == QLatin1String("bounced"))
        return {QStringLiteral("unzustellbar"), error};
    if (e == QLatin1String("complained"))
        return {uiTexts(nullptr).sentMailsStatusSpam(), error};
    if (e == QLatin1String("failed"))
        return {QStringLiteral("fehlgeschlagen"), error};
    if (e.isEmpty())
        return {QStringLiteral("–"), muted};
    // An unknown event is shown as it came, in its original spelling, so a new kind of event stays
    // visible instead of being hidden.
    return {event, muted};
}

// Converts to local time before formatting; a missing time becomes a dash.
QString formatTime(const std::optional<DateTime>& at)
{
    if (!at)
        return QStringLiteral("–");
    return at->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Keeps the mails whose subject or one of whose recipients contains the search text, ignoring case
// and outer spaces. Sender and content are not searched. The text counts as one piece: "anna test"
// does not find a subject "test anna". A blank search returns the list unchanged, and the order is
// kept.
QList<SentMail> searchMails(const QList<SentMail>& mails, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return mails;
    QList<SentMail> out;
    for (const SentMail& m : mails) {
        bool hit = m.subject.toLower().contains(needle);
        for (const QString& to : m.to)
            hit = hit || to.toLower().contains(needle);
        if (hit)
            out.append(m);
    }
    return out;
}

// Fills in the number of mails first and the number of recipient groups second. If the list was
// cut off, a note with the number of mails shown is appended.
QString summaryLine(const QList<SentMail>& mails, bool truncated)
{
    QString line = uiTexts(nullptr).sentMailsSummary()
                       .arg(mails.size())
                       .arg(groupSentMails(mails).size());
    if (truncated)
        line += uiTexts(nullptr).sentMailsSummaryLimited().arg(mails.size());
    return line;
}

int failedCount(const SentMailGroup& group)
{
    int n = 0;
    for (const SentMail& m : group.mails)
        n += m.failed() ? 1 : 0;
    return n;
}

// Builds the line under a recipient: the count, the matching singular or plural word and the time
// of the latest mail. The number of failed mails is added only when it is not 0.
QString groupLine(const SentMailGroup& group)
{
    const int count = int(group.mails.size());
    QString line = uiTexts(nullptr).sentMailsGroupLine()
                       .arg(count)
                       .arg(count == 1 ? uiTexts(nullptr).sentMailsMailOne() : uiTexts(nullptr).sentMailsMailMany())
                       .arg(formatTime(group.latest()));
    if (const int failed = failedCount(group))
        line += uiTexts(nullptr).sentMailsSummaryFailed().arg(failed);
    return line;
}

// Prefers the plain text of the mail and falls back to its HTML. A text that is blank or consists
// of the word "null" counts as missing, so a text "null" with the HTML "<p>Hi</p>" shows "Hi". If
// both yield nothing, a notice is returned.
QString mailContent(const Json& detail)
{
    const QString text = json::stringOr(detail, "text").trimmed();
    QString shown = !text.isEmpty() && text != QLatin1String("null") ? text : htmlToText(json::stringOr(detail, "html"));
    return shown.isEmpty() ? uiTexts(nullptr).sentMailsNoContent() : shown;
}

} // namespace sent_mails

using namespace sent_mails;

namespace {

// Plain text format is essential here: subjects, addresses and contents come from mails, and with
// automatic detection QLabel could render markup in them.
QLabel* mailLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

/// A clickable row or header.
class TapFrame : public QFrame {
public:
    TapFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release and only inside the frame, so a press can be cancelled by dragging away.
    // Ordinary labels ignore mouse events and pass them on, so a click on them reaches the frame
    // too.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Shows the known header data at once and a "…" as content until the request started at the end
// has been answered. The service is used only for that one request.
SentMailDetailDialog::SentMailDetailDialog(const SentMail& mail, AdminService& service, QWidget* parent)
    : QDialog(parent), m_mail(mail)
{
    setWindowTitle(mail.subject.isEmpty() ? uiTexts(this).sentMailsNoSubject() : mail.subject);
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* innerLayout = new QVBoxLayout(inner);
    const QString status = mail.lastEvent.isEmpty() ? QStringLiteral("–") : mail.lastEvent;
    // All five values go in with a single arg() call. Chained calls would also replace a marker
    // such as "%3" that happens to stand in an address.
    m_header = mailLabel(QStringLiteral("An: %1\nVon: %2\nGesendet: %3\nStatus: %4\nResend-ID: %5")
                         .arg(mail.to.join(QStringLiteral(", ")), mail.from, formatTime(mail.createdAt), status, mail.id),
                     inner);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    innerLayout->addWidget(m_header);
    auto* line = new QFrame(inner);
    line->setFrameShape(QFrame::HLine);
    innerLayout->addWidget(line);
    m_content = mailLabel(QStringLiteral("…"), inner);
    // Selectable, so that parts of the content can be copied by mouse.
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    innerLayout->addWidget(m_content);
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* copy = buttons->addButton(uiTexts(this).sentMailsCopyAddress(), QDialogButtonBox::ActionRole);
    buttons->addButton(uiTexts(this).sentMailsClose(), QDialogButtonBox::RejectRole);
    connect(copy, &QPushButton::clicked, this, &SentMailDetailDialog::copyAddress);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(660, 560);

    // The user may close the dialog before the answer arrives; the guard is then null and the
    // answer is dropped.
    QPointer<SentMailDetailDialog> guard(this);
    service.sentMailDetail(mail.id)
        .then(this,
              [guard](const Json& detail) {
                  if (guard)
                      guard->m_content->setText(mailContent(detail));
              })
        .onFailed(this, [guard](const std::exception& e) {
            // Reached when the request fails. The message takes the place of the "…", in red, and
            // the header above stays readable.
            if (!guard)
                return;
            guard->m_content->setText(uiTexts(guard).sentMailsContentFailed() + userErrorText(e, uiTexts(guard).uncaughtErrorSnack()));
            guard->m_content->setStyleSheet(QStringLiteral("color: #b3261e;"));
        });
}

void SentMailDetailDialog::copyAddress()
{
    // Several recipients are copied as one line separated by commas, just as the header shows
    // them.
    QApplication::clipboard()->setText(m_mail.to.join(QStringLiteral(", ")));
    showSnack(this, uiTexts(this).sentMailsAddressCopied(), SnackKind::success);
}

// Builds the fixed parts: title bar, search field, summary and an empty body that rebuild() fills.
// All of them must exist before load() is called at the end, since load() redraws at once.
SentMailsScreen::SentMailsScreen(AdminService& service, QWidget* parent) : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("sentMailsScreen"));
    // Lets the screen itself hold the focus, which the shortcuts below depend on.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* title = mailLabel(uiTexts(this).sentMailsTitle(), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::scaled(tf, 1.3);
    title->setFont(tf);
    bar->addWidget(title, 1);
    m_reload = new QToolButton(this);
    m_reload->setObjectName(QStringLiteral("sentMailsReload"));
    m_reload->setText(QStringLiteral("⟳"));
    m_reload->setToolTip(uiTexts(this).sentMailsReload());
    m_reload->setAutoRaise(true);
    connect(m_reload, &QToolButton::clicked, this, &SentMailsScreen::load);
    bar->addWidget(m_reload);
    auto* closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setToolTip(uiTexts(this).sentMailsCloseTip());
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, &SentMailsScreen::close);
    markModalCloseButton(closeButton);
    bar->addWidget(closeButton);
    layout->addLayout(bar);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("sentMailsSearch"));
    m_search->setPlaceholderText(uiTexts(this).sentMailsSearchHint());
    m_search->setClearButtonEnabled(true);
    // Filtering works on the mails already loaded, so typing causes no new request.
    connect(m_search, &QLineEdit::textChanged, this, &SentMailsScreen::rebuild);
    layout->addWidget(m_search);

    m_summary = mailLabel(QString(), this);
    m_summary->setObjectName(QStringLiteral("sentMailsSummary"));
    m_summary->setStyleSheet(QStringLiteral("color: #5f6368;"));
    layout->addWidget(m_summary);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // Limits the shortcut to the time when the focus is in this screen or one of its children, so
    // it does not fire for the rest of the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    quit->setContext(Qt::WidgetWithChildrenShortcut);
    connect(quit, &QShortcut::activated, this, &SentMailsScreen::close);

    load();
    // Gives the shortcuts a focus inside the screen from the start.
    setFocus();
}

// Announces the wish to close first and then ends the modal frame, if the screen sits in one.
// Without such a frame the signal is all that happens, and its receiver has to act.
void SentMailsScreen::close()
{
    emit closeRequested();
    if (auto* modal = ModalScreen::of(this))
        modal->finish();
}

// Starts a request for the list. Mails from an earlier load are kept, so on a reload the old list
// stays visible while waiting; only the first load shows the spinner.
void SentMailsScreen::load()
{
    m_loading = true;
    m_error.reset();
    // Must follow the two assignments above: it disables the reload button and removes an error
    // panel with its retry button, which keeps the user from starting a second request meanwhile.
    rebuild();
    QPointer<SentMailsScreen> guard(this);
    m_service.listSentMails()
        .then(this,
              [guard](const SentMailList& list) {
                  if (!guard)
                      return;
                  // Mails and truncation flag are replaced together, so the summary line never
                  // mixes two answers.
                  guard->m_mails = list.first;
                  guard->m_truncated = list.second;
                  guard->m_loading = false;
                  guard->rebuild();
              })
        .onFailed(this, [guard](const std::exception& e) {
            if (!guard)
                return;
            // The earlier mails are not discarded. The error panel covers them, and they reappear
            // as soon as a new load clears the error.
            guard->m_error = userErrorText(e, uiTexts(guard).uncaughtErrorSnack());
            guard->m_loading = false;
            guard->rebuild();
        });
}

// Filters first and groups afterwards, so the group headers count only matching mails: of three
// mails to one recipient with one match, the header shows 1. The summary line, in contrast, covers
// all loaded mails.
QList<SentMailGroup> SentMailsScreen::groups() const
{
    if (!m_mails)
        return {};
    return groupSentMails(searchMails(*m_mails, m_search->text()));
}

void SentMailsScreen::toggleGroup(const QString& key)
{
    // remove() reports whether the key was there. If so, the group is now unfolded; if not, it is
    // added and thereby folded. As the key is the recipient, the state survives a reload or a new
    // search.
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    rebuild();
}

void SentMailsScreen::openMail(const SentMail& mail)
{
    auto* dialog = new SentMailDetailDialog(mail, m_service, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Redraws everything that depends on the state. The body shows exactly one of four views, checked
// in this order: error, spinner, message for an empty result, list of groups. m_bodyText keeps the
// message of the error or empty view and is blank for the others.
void SentMailsScreen::rebuild()
{
    m_reload->setEnabled(!m_loading);
    m_reload->setText(m_loading ? QStringLiteral("…") : QStringLiteral("⟳"));
    m_summary->setVisible(m_mails.has_value());
    if (m_mails)
        m_summary->setText(summaryLine(*m_mails, m_truncated));

    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old widgets are hidden at once, because they would otherwise remain visible
            // until deletion. They must not be deleted directly: this method can run from a click
            // on one of them, such as a group header or the retry button, whose handler is still
            // active.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which has to be freed here separately from its
        // widget.
        delete item;
    }
    m_bodyText.clear();
    if (m_error) {
        auto* panel = new QWidget(m_body);
        auto* l = new QVBoxLayout(panel);
        l->addStretch(1);
        auto* icon = mailLabel(QStringLiteral("⚠"), panel);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("color: #b3261e; font-size: 36px;"));
        l->addWidget(icon);
        m_bodyText = uiTexts(this).sentMailsLoadFailed() + *m_error;
        auto* text = mailLabel(m_bodyText, panel);
        text->setAlignment(Qt::AlignCenter);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(text);
        auto* retry = new QPushButton(uiTexts(this).sentMailsRetry(), panel);
        retry->setObjectName(QStringLiteral("sentMailsRetry"));
        connect(retry, &QPushButton::clicked, this, &SentMailsScreen::load);
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch(1);
        m_bodyLayout->addWidget(panel, 1);
        return;
    }
    if (!m_mails) {
        auto* ring = new QWidget(m_body);
        auto* l = new QVBoxLayout(ring);
        l->addWidget(createSpinnerArc(36, 3, ring), 0, Qt::AlignCenter);
        m_bodyLayout->addWidget(ring, 1);
        return;
    }
    const QList<SentMailGroup> shown = groups();
    if (shown.isEmpty()) {
        // Tells a list without mails apart from a search that matches none of them.
        m_bodyText = m_search->text().trimmed().isEmpty() ? uiTexts(this).sentMailsEmpty()
                                                          : uiTexts(this).sentMailsNoMatch();
        auto* text = mailLabel(m_bodyText, m_body);
        text->setAlignment(Qt::AlignCenter);
        m_bodyLayout->addWidget(text, 1);
        return;
    }
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    for (const SentMailGroup& g : shown) {
        auto* card = new QFrame(list);
        card->setObjectName(QStringLiteral("sentMailsGroup"));
        card->setStyleSheet(QStringLiteral("#sentMailsGroup { border: 1px solid #d0d4d9; border-radius: 12px; }"));
        auto* cardLayout = new QVBoxLayout(card);
        // Copied for the click handler, because the groups are local to this method and gone by
        // the time of the click.
        const QString key = g.recipient;
        const bool folded = m_collapsed.contains(key);
        auto* header = new TapFrame([this, key] { toggleGroup(key); }, card);
        auto* hl = new QHBoxLayout(header);
        hl->addWidget(mailLabel(QStringLiteral("👤"), header));
        auto* texts = new QVBoxLayout;
        auto* who = mailLabel(key, header);
        QFont wf = who->font();
        wf.setWeight(QFont::DemiBold);
        who->setFont(wf);
        who->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(who);
        auto* line = mailLabel(groupLine(g), header);
        line->setObjectName(QStringLiteral("sentMailsGroupLine"));
        // A single failed mail is enough to colour the line of the whole group red.
        line->setStyleSheet(failedCount(g) > 0 ? QStringLiteral("color: #b3261e;") : QStringLiteral("color: #5f6368;"));
        texts->addWidget(line);
        hl->addLayout(texts, 1);
        hl->addWidget(mailLabel(folded ? QStringLiteral("⌄") : QStringLiteral("⌃"), header));
        cardLayout->addWidget(header);
        if (!folded) {
            for (const SentMail& m : g.mails) {
                // The handler holds its own copy of the mail, so it still works on the right data
                // after the local groups are gone.
                auto* row = new TapFrame([this, m] { openMail(m); }, card);
                auto* rl = new QHBoxLayout(row);
                rl->setContentsMargins(48, 2, 4, 2);
                auto* col = new QVBoxLayout;
                auto* subject = mailLabel(m.subject.isEmpty() ? uiTexts(this).sentMailsNoSubject() : m.subject, row);
                // Limits a long subject to about two lines: with a line spacing of 16 px the label
                // gets at most 34 px.
                subject->setMaximumHeight(subject->fontMetrics().lineSpacing() * 2 + 2);
                col->addWidget(subject);
                auto* at = mailLabel(formatTime(m.createdAt), row);
                at->setStyleSheet(QStringLiteral("color: #5f6368;"));
                col->addWidget(at);
                rl->addLayout(col, 1);
                const EventStyle ev = eventStyle(m.lastEvent);
                auto* evLabel = mailLabel(ev.label, row);
                // Keeps the status on one line, so that the subject column gives way instead.
                evLabel->setWordWrap(false);
                evLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ev.color.name()));
                rl->addWidget(evLabel);
                cardLayout->addWidget(row);
            }
        }
        listLayout->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of being stretched.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    m_bodyLayout->addWidget(scroll, 1);
}

// Opens the screen over the window that contains the context; without a context nothing happens.
// The service is held by reference, so it must outlive the screen.
void showSentMails(QWidget* context, AdminService& service, LayoutPrefs* prefs)
{
    if (!context)
        return;
    auto* screen = new SentMailsScreen(service);
    openModalScreen(context->window(), screen, QString::fromLatin1(SentMailsScreen::kModalId), prefs, nullptr, {},
                    SentMailsScreen::kDefaultWidth, SentMailsScreen::kDefaultHeight);
}

#include "moc_sent_mails_screen.cpp"
