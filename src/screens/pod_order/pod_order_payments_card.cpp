// The card of paid payments no print order has taken yet, with their
// refunds, and the note on an order whose answer never came.
#include "screens/pod_order/pod_order_form.h"

#include "l10n/app_localizations.h"
#include "screens/pod_order/pod_order_state.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Word wrap is on because the card holds whole sentences, such as the notes. The small variant
// scales the label's own font to 0.85.
QLabel* cardText(const QString& text, QWidget* parent, bool small)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (small) {
        QFont f = l->font();
        f = uifont::scaled(f, 0.85);
        l->setFont(f);
    }
    return l;
}

// The style rule selects by object name because QLabel derives from QFrame: a rule for QFrame
// alone would tint the labels inside the frame as well. The colour is written as HexArgb, since a
// plain name() would drop the alpha.
QFrame* tintedFrame(QWidget* parent, const QColor& tint, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                             .arg(QString::fromLatin1(name), uicolor::withAlpha(tint, 0.45).name(QColor::HexArgb)));
    return frame;
}

} // namespace

void PodOrderScreen::refreshPayments()
{
    const AppLocalizations& t = uiTexts(this);
    PodOrderState& s = *m_state;
    const std::optional<QString> pending = s.placement().pendingSubmission();
    // The key describes what the card shows: the pending text, the busy flag, then the payment
    // ids. One payment A gives "||A" when idle and "|busy|A" while busy. With nothing to show it
    // is still "|", not an empty string. Whatever should cause a rebuild has to be part of it.
    QStringList key{pending.value_or(QString()), s.busy ? QStringLiteral("busy") : QString()};
    for (const OpenPayment& p : s.billing().openPayments)
        key << p.paypalOrderId;
    // With an unchanged key the existing widgets stay. The busy flag belongs in the key because
    // the refund buttons are enabled or disabled only while they are being built.
    if (key.join(QLatin1Char('|')) == m_paymentsShown)
        return;
    m_paymentsShown = key.join(QLatin1Char('|'));
    QLayout* column = m_paymentsCard->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (pending) {
        QFrame* frame = tintedFrame(m_paymentsCard, uicolor::error(this), "podPendingFrame");
        auto* rows = new QVBoxLayout(frame);
        rows->addWidget(cardText(*pending, frame, false));
        rows->addWidget(cardText(t.podPlacePendingNote(), frame, true));
        auto* release = new QPushButton(t.podPlacePendingRelease(), frame);
        release->setObjectName(QStringLiteral("podPendingRelease"));
        connect(release, &QPushButton::clicked, this, [this] { m_state->placement().releasePendingSubmission(); });
        rows->addWidget(release, 0, Qt::AlignLeft);
        column->addWidget(frame);
    }
    if (!s.billing().openPayments.isEmpty()) {
        QFrame* frame = tintedFrame(m_paymentsCard, uicolor::primary(this), "podOpenPaymentsFrame");
        auto* rows = new QVBoxLayout(frame);
        auto* head = new QHBoxLayout();
        auto* icon = new QLabel(frame);
        icon->setPixmap(materialicons::pixmap(QStringLiteral("payments"), uicolor::primary(this), 20));
        head->addWidget(icon);
        head->addWidget(cardText(t.podPayOpenTitle(), frame, false), 1);
        rows->addLayout(head);
        rows->addWidget(cardText(t.podPayOpenNote(), frame, true));
        for (const OpenPayment& p : s.billing().openPayments) {
            auto* line = new QHBoxLayout();
            // A payment without a capture time gets an empty date; otherwise the time is converted
            // to local time first.
            const QString date =
                p.capturedAt ? p.capturedAt->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
            line->addWidget(cardText(t.podPayOpenRow(PodOrderPayment::money(p.amount, p.currency), int(p.quantity), date),
                                     frame, false),
                            1);
            auto* refund = new QPushButton(materialicons::icon(QStringLiteral("undo"), uicolor::primary(this), 18),
                                           t.podPayRefund(), frame);
            refund->setObjectName(QStringLiteral("podRefundOpen"));
            refund->setFlat(true);
            refund->setEnabled(!s.busy);
            // The payment is captured by value, because the loop variable refers into the list,
            // which may have changed by the time of the click.
            connect(refund, &QPushButton::clicked, this, [this, p] { m_state->billing().refundOpen(p); });
            line->addWidget(refund);
            rows->addLayout(line);
        }
        column->addWidget(frame);
    }
    // Without a pending order and without open payments the emptied card is hidden, so it takes no
    // room in the form.
    m_paymentsCard->setVisible(pending || !s.billing().openPayments.isEmpty());
}
