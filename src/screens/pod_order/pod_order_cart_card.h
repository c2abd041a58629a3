#pragma once

#include "screens/pod_order/pod_order_state.h"

#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// The add dialog "Buch zur Bestellung hinzufügen" (460 px wide): the
/// offered library books and reprintable earlier orders; answers the chosen
/// book id or order, none for "Abbrechen". Window-modal; the future ends
/// with the answer once it closes.
QFuture<std::optional<PodCartChoice>> showPodCartPicker(QWidget* parent, const PodCartOffer& offer);

/// The cart card of the print order screen ("Weitere Bücher in dieser
/// Bestellung"): the add button, the note and one entry per cart item with
/// its minus, quantity, plus and remove controls.
class PodCartCard : public QWidget {
    Q_OBJECT
public:
    PodCartCard(PodOrderState& state, QWidget* parent = nullptr);

    /// Follows the state's cart and busy flags.
    void refresh();

    QPushButton* addButton() const { return m_add; }
    /// The controls of the item at `index`.
    struct Entry {
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        QToolButton* minus = nullptr;
        QLabel* quantity = nullptr;
        QToolButton* plus = nullptr;
        QToolButton* remove = nullptr;
    };
    const QList<Entry>& entries() const { return m_entries; }

private:
    PodOrderState& m_state;
    QPushButton* m_add = nullptr;
    QLabel* m_adding = nullptr;
    QVBoxLayout* m_items = nullptr;
    QList<Entry> m_entries;
};
