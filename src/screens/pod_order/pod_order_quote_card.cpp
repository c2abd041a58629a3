/*
 * Shows the price quote and the shipping choices of a print order, both read from the shared order
 * state. Each refresh() joins shown values into a key and rebuilds its widgets only when the key
 * differs from the last one, so redraws for unrelated reasons cost little. PodQuoteCard gives a
 * CollapsibleCard the summary line and buildBody() as a callback for the body. Input goes back
 * into the state: the tier chip calls loadTiers(), and a shipping entry sets the level through
 * update().
 */
#include "screens/pod_order/pod_order_quote_card.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/pod_order_state.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "theme/material_icons.h"
#include "widgets/resizable_views.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPodRowPadding = 2;

QLabel* podQuoteLabel(const QString& text, QWidget* parent, QFont::Weight weight)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

/// Draws the card's header mark with the icon font when the system has it.
void podUseIconFont(QWidget* card, const QString& name)
{
    // Without the icon font the icon's name would appear as ordinary text, so the card keeps the
    // emoji it was created with.
    if (!materialicons::available())
        return;
    if (auto* mark = card->findChild<QLabel*>(QStringLiteral("sectionIcon"))) {
        mark->setFont(materialicons::font(18));
        mark->setText(name);
    }
}

/// One entry of the shipping options: three lines, the radio mark first.
class PodShippingEntry : public QAbstractButton {
public:
    // The chosen mark is fixed for the entry's life. Another choice changes the list's key, and
    // PodShippingOptionsList::refresh() makes new entries.
    PodShippingEntry(bool chosen, const QString& title, const QString& detail, const QString& explanation,
                     QWidget* parent)
        : QAbstractButton(parent), m_chosen(chosen)
    {
        setCursor(Qt::PointingHandCursor);
        // paintEvent() does not draw this text, the heading label shows the title instead. It
        // still serves as the button's text for code and accessibility tools that ask for it.
        setText(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 6, 4, 6);
        auto* mark = new QLabel(this);
        const QColor primary = uicolor::primary(parent);
        mark->setPixmap(materialicons::pixmap(
            chosen ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"), primary, 22));
        mark->setAlignment(Qt::AlignTop);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(mark);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        auto* heading = new QLabel(title, this);
        heading->setWordWrap(true);
        column->addWidget(heading);
        if (!detail.isEmpty())
            column->addWidget(podQuoteLabel(detail, this, QFont::DemiBold));
        column->addWidget(skuSmallLabel(explanation, this, true));
        // Lets clicks on the text fall through to the button. It has to run after the labels are
        // added, because findChildren() finds only those that exist by then.
        for (QLabel* label : findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(column, 1);
    }

    bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Replaces the button's usual drawing: the labels paint themselves, and only a light
        // rounded tint is added under the mouse.
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(uicolor::withAlpha(uicolor::primary(this), 0.06));
        p.drawRoundedRect(rect(), 6, 6);
    }

private:
    bool m_chosen;
};

} // namespace

// 12.5 with "EUR" gives "12.50 EUR". QString::number() ignores the locale, so the decimal sign is
// a point.
QString podAmountText(double amount, const QString& currency)
{
    return QString::number(amount, 'f', 2) + QLatin1Char(' ') + currency;
}

PodQuoteCard::PodQuoteCard(PodOrderState& state, LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent), m_state(state), m_prefs(prefs)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until refresh() finds a quote.
    hide();
}

// Ends in one of three ways: no quote hides the widget and drops the card, an unchanged key keeps
// the card, and a changed key replaces it.
void PodQuoteCard::refresh()
{
    const PodOrderState& s = m_state;
    if (!s.quote) {
        hide();
        // The tier chip lives inside the card's body, so its pointer must not outlast the card.
        if (m_card) {
            dropCard();
            m_tierChip = nullptr;
        }
        m_shownKey.clear();
        return;
    }
    // Everything the card shows, so that a redraw of the form for another
    // reason keeps the card (and its fold animation) as it is.
    const PodQuote& q = *s.quote;
    // A value added to the card needs a place here too, or a change to it alone leaves the old
    // card standing. loadingTiers and busy are included because the tier chip's spinner and
    // enabled state depend on them.
    QStringList key{QString::number(q.quantity), QString::number(q.printCost), QString::number(q.shippingCost),
                    QString::number(q.tax), QString::number(q.total), q.currency, QString::number(s.proof),
                    QString::number(s.showsRetail()), QString::number(s.payable(q.total)), s.selectedEta(),
                    QString::number(s.loadingTiers), QString::number(s.busy)};
    // Tiers that arrive lengthen the key, so the card is rebuilt with the table in place of the
    // chip.
    if (s.tiers)
        for (auto it = s.tiers->cbegin(); it != s.tiers->cend(); ++it)
            key << QString::number(it.key()) << QString::number(it->total) << it->currency;
    const QString joined = key.join(QLatin1Char('|'));
    show();
    if (m_card && joined == m_shownKey)
        return;
    m_shownKey = joined;

    const AppLocalizations& t = uiTexts(this);
    QString label = t.podQuoteCost();
    // A proof goes before the retail price, so the summary names a single amount. The label
    // changes with the case, while the number comes from payable() in all three.
    if (s.proof)
        label = t.podQuoteYouPayProof();
    else if (s.showsRetail())
        label = t.podQuoteRetail();
    // The collapsed header shows these parts joined by " · ". An empty delivery time is left out
    // here, whereas the body puts a default text in its row.
    QStringList parts{t.podQuoteSummaryAmount(label, podAmountText(s.payable(q.total), q.currency)),
                      t.podQuoteSummaryShipping(podAmountText(q.shippingCost, q.currency))};
    if (const QString eta = s.selectedEta(); !eta.isEmpty())
        parts << eta;

    if (m_card)
        dropCard();
    // Reset before the card is made, not after: should the card ask for its body while it is
    // constructed, buildBody() sets the chip, and a later reset would lose it.
    m_tierChip = nullptr;
    m_card = new CollapsibleCard(QStringLiteral("🧮"), t.podPriceTitle(q.quantity),
                                 QStringLiteral("collapse.pod.price"), m_prefs, [this] { return buildBody(); }, true,
                                 parts.join(QStringLiteral(" · ")), nullptr, this);
    podUseIconFont(m_card, QStringLiteral("calculate"));
    m_column->addWidget(m_card);
}

// Expects a card to be there; callers check m_card first and reset m_tierChip themselves.
void PodQuoteCard::dropCard()
{
    // Out of the layout at once: the old card must not show beside the new one.
    m_column->removeWidget(m_card);
    // Deletion is deferred because the tier chip sits inside this card: if its click leads to a
    // rebuild, the button must live until its signal has been delivered.
    m_card->hide();
    m_card->deleteLater();
    m_card = nullptr;
}

QString PodQuoteCard::summary() const { return m_card ? m_card->summary() : QString(); }

// Reads the body back from the "podLine" properties set in buildBody(), not from the labels. A
// price row gives label and value with a tab between them, a text row its plain text; without a
// card or body the list is empty.
QStringList PodQuoteCard::lines() const
{
    QStringList out;
    if (!m_card || !m_card->body())
        return out;
    for (const QWidget* row : m_card->body()->findChildren<QWidget*>(QStringLiteral("podQuoteLine"))) {
        const QVariant value = row->property("podLine");
        out << value.toString();
    }
    return out;
}

// Returns a widget without a parent, so the caller has to take it over. The rows are a snapshot of
// the state; later changes reach the screen through a new card from refresh().
QWidget* PodQuoteCard::buildBody()
{
    const AppLocalizations& t = uiTexts(this);
    const PodOrderState& s = m_state;
    auto* body = new QWidget;
    // The card goes with its quote; a body asked for without one stays empty.
    if (!s.quote)
        return body;
    const PodQuote q = *s.quote;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each row holds its text twice, in the two labels for the reader and in "podLine" for
    // lines(). The helpers capture locals by reference and must not be kept beyond this function.
    const auto row = [&](const QString& label, const QString& value, bool bold = false) {
        auto* line = new QWidget(body);
        line->setObjectName(QStringLiteral("podQuoteLine"));
        line->setProperty("podLine", QString(label + QLatin1Char('\t') + value));
        auto* r = new QHBoxLayout(line);
        r->setContentsMargins(0, kPodRowPadding, 0, kPodRowPadding);
        r->addWidget(podQuoteLabel(label, line, bold ? QFont::ExtraBold : QFont::Normal), 1);
        auto* shown = podQuoteLabel(value, line, bold ? QFont::ExtraBold : QFont::DemiBold);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(shown);
        column->addWidget(line);
    };
    // Carries the same object name as the price rows, so lines() lists notes and headings as well.
    const auto text = [&](QLabel* label) {
        label->setObjectName(QStringLiteral("podQuoteLine"));
        label->setProperty("podLine", label->text());
        column->addWidget(label);
    };
    const auto amount = [&](double value) { return podAmountText(value, q.currency); };

    row(t.podQuotePrint(), amount(q.printCost));
    row(t.podQuoteShipping(), amount(q.shippingCost));
    const QString eta = s.selectedEta();
    row(t.podQuoteEta(), eta.isEmpty() ? t.podQuoteEtaDefault() : eta);
    row(t.podQuoteTax(), amount(q.tax));
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::outlineVariant(this).name()));
    column->addWidget(divider);
    row(t.podQuoteCost(), amount(q.total), true);
    // A total of 30.00 for 4 copies adds a row with 7.50. The condition also keeps a quantity of 0
    // out of the division.
    if (q.quantity > 1)
        row(t.podQuotePerCopy(), amount(q.total / q.quantity));
    if (s.showsRetail()) {
        // The margin is what the payable amount exceeds the cost by: 25.00 payable at a cost of
        // 18.00 shows 7.00.
        const double retail = s.payable(q.total);
        column->addSpacing(4);
        row(t.podQuoteRetail(), amount(retail), true);
        row(t.podQuoteMargin(), amount(retail - q.total));
    }
    if (s.proof) {
        column->addSpacing(4);
        row(t.podQuoteYouPayProof(), amount(q.total), true);
    }
    column->addSpacing(8);
    // While PayPal collects the price, the note says so instead.
    text(skuSmallLabel(s.billing().mustPayViaPayPal() ? t.podPayPriceNote() : t.podQuoteNote(), body, true));
    // A proof gets neither chip nor table. Otherwise the chip stands until the state has tiers,
    // and the table takes its place from then on.
    if (!s.proof) {
        column->addSpacing(8);
        if (!s.tiers) {
            m_tierChip = new QPushButton(t.podQuoteTierChip(), body);
            m_tierChip->setObjectName(QStringLiteral("podTierChip"));
            m_tierChip->setStyleSheet(
                QStringLiteral("QPushButton#podTierChip { border: 1px solid %1; border-radius: 8px; padding: 4px 10px; }")
                    .arg(uicolor::outlineVariant(this).name()));
            if (s.loadingTiers) {
                // The ring is placed by hand, outside any layout: it covers 8 to 22 pixels from
                // the left, and the padding of 28 added below moves the text clear of it. The
                // added rule comes later in the sheet and so overrides the left part of the first
                // padding.
                auto* ring = createSpinnerArc(14, 2, m_tierChip);
                ring->move(8, 8);
                m_tierChip->setStyleSheet(m_tierChip->styleSheet()
                                          + QStringLiteral(" QPushButton#podTierChip { padding-left: 28px; }"));
            } else {
                m_tierChip->setIcon(materialicons::icon(QStringLiteral("stacked_bar_chart"), uicolor::primary(this), 18));
            }
            // Stays off while tiers load, so a second click cannot ask for them again.
            m_tierChip->setEnabled(!s.loadingTiers && !s.busy);
            // The connection ends with this card, not with the state, so the pointer is tested at
            // click time and is null once the state is gone.
            QPointer<PodOrderState> state(&m_state);
            connect(m_tierChip, &QPushButton::clicked, this, [state] {
                if (state)
                    state->loadTiers();
            });
            column->addWidget(m_tierChip, 0, Qt::AlignLeft);
        } else {
            auto* heading = podQuoteLabel(t.podQuoteTierHeading(), body, QFont::DemiBold);
            text(heading);
            for (auto it = s.tiers->cbegin(); it != s.tiers->cend(); ++it) {
                // The print service's own totals: the margin is not part of the tier table.
                const int n = it.key();
                // The key is the number of copies and the entry holds the total for all of them:
                // 100.00 for 25 copies is shown with 4.00 per copy.
                row(t.podCopies(n), t.podQuoteTierValue(podAmountText(it->total, it->currency),
                                                        podAmountText(it->total / n, it->currency)));
            }
        }
    }
    return body;
}

PodShippingOptionsList::PodShippingOptionsList(PodOrderState& state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    hide();
}

// Follows the same key comparison as the quote card, but empties and refills one layout instead of
// replacing a card.
void PodShippingOptionsList::refresh()
{
    const PodOrderState& s = m_state;
    const bool any = s.shippingOptions && !s.shippingOptions->isEmpty();
    setVisible(any);
    // The chosen level is part of the key, so a new choice alone rebuilds the list and moves the
    // radio mark.
    QStringList key{QString::number(static_cast<int>(s.shipping))};
    // A missing price adds an empty field, which differs from the "0" of a free option.
    if (any)
        for (const PodShippingOption& o : *s.shippingOptions)
            key << QString::number(static_cast<int>(o.level)) << o.label << o.etaLabel()
                << (o.price ? QString::number(*o.price) : QString()) << o.currency;
    // Without options the key is empty whatever level is chosen. It then equals the initial
    // m_shownKey, so a first call without options stops at the comparison.
    const QString joined = any ? key.join(QLatin1Char('|')) : QString();
    if (joined == m_shownKey)
        return;
    m_shownKey = joined;
    // The caller owns each item taken out. The widgets go later, since a click on an entry runs
    // the state's update(), and if that leads back here the entry must survive its own signal.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The list still points to entries that are about to be deleted.
    m_entries.clear();
    if (!any)
        return;
    const AppLocalizations& t = uiTexts(this);
    m_column->addWidget(skuSmallLabel(t.podQuoteShippingHint(), this, true));
    for (const PodShippingOption& option : *s.shippingOptions) {
        // The option's own label goes first; the built-in name for the level fills in when it is
        // empty.
        const QString name = option.label.isEmpty() ? podshipping::label(option.level) : option.label;
        // Of the levels, only mail is shown as untracked.
        const QString tracking = option.level == PodShippingLevel::mail ? t.podQuoteUntracked() : t.podQuoteTracked();
        // Stays empty when neither a delivery time nor a price is known, and the entry then leaves
        // out its middle line.
        QStringList detail;
        if (const QString eta = option.etaLabel(); !eta.isEmpty())
            detail << eta;
        if (option.price)
            detail << t.podQuoteOptionPrice(podAmountText(*option.price, option.currency));
        auto* entry = new PodShippingEntry(option.level == s.shipping, t.podQuoteOptionTitle(name, tracking),
                                           detail.join(QStringLiteral(" · ")),
                                           podshipping::explanation(option.level), this);
        // Copied for the handler, because option refers into the state's list, which may have been
        // replaced by the time of the click.
        const PodShippingLevel level = option.level;
        QPointer<PodOrderState> state(&m_state);
        // The handler does not touch the marks. The level it sets becomes part of the key, and the
        // next refresh() draws the new choice.
        connect(entry, &QAbstractButton::clicked, this, [state, level] {
            if (state)
                state->update([&] { state->shipping = level; });
        });
        m_column->addWidget(entry);
        m_entries << entry;
    }
}

#include "moc_pod_order_quote_card.cpp"
