#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class CollapsibleCard;
class LayoutPrefs;
class PodOrderState;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
struct PodQuote;

/// An amount as the price card writes it: two decimals, a point, no
/// thousands separator, a blank and the currency ("12.50 EUR").
QString podAmountText(double amount, const QString& currency);

/// The price card of the print order screen for the state's quote: a
/// folding card "Preis (…)" (open state under "collapse.pod.price") with the
/// cost lines, the margin or proof lines, the billing note and the tier
/// table or the chip that loads it. Hidden while there is no quote.
class PodQuoteCard : public QWidget {
    Q_OBJECT
public:
    PodQuoteCard(PodOrderState& state, LayoutPrefs* prefs, QWidget* parent = nullptr);

    /// Follows the state; the card is rebuilt only when what it shows changed.
    void refresh();

    /// The shown card, null without a quote.
    CollapsibleCard* card() const { return m_card; }
    /// The summary line of the folded card.
    QString summary() const;
    /// The body's lines as "label\tvalue" (single texts alone), top to bottom.
    QStringList lines() const;
    /// The chip "Staffelpreise anzeigen …", null when the tier table (or nothing) is shown.
    QPushButton* tierChip() const { return m_tierChip; }

private:
    QWidget* buildBody();
    void dropCard();

    PodOrderState& m_state;
    LayoutPrefs* m_prefs;
    QVBoxLayout* m_column;
    CollapsibleCard* m_card = nullptr;
    QPushButton* m_tierChip = nullptr;
    QString m_shownKey;
};

/// The loaded shipping options: a hint and one entry per option with its
/// radio mark, label, tracking note, arrival and price, and the level's
/// explanation; tapping an entry chooses its level. Empty without options.
class PodShippingOptionsList : public QWidget {
    Q_OBJECT
public:
    PodShippingOptionsList(PodOrderState& state, QWidget* parent = nullptr);

    void refresh();
    /// One button per option, in the service's order.
    const QList<QAbstractButton*>& entries() const { return m_entries; }

private:
    PodOrderState& m_state;
    QVBoxLayout* m_column;
    QList<QAbstractButton*> m_entries;
    QString m_shownKey;
};
