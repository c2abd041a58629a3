/*
 * Lets the user pick a further book or earlier order for a print order, and shows the resulting
 * cart. The picker answers through a future: a click on a row stores the choice and accepts the
 * dialog, and a continuation reads the stored value once the dialog has ended. The card keeps no
 * cart data of its own. Its buttons call the cart of the shared PodOrderState, and refresh()
 * carries the state back into the widgets. The constructor leaves the item list empty and connects
 * to no change signal, so the owner has to call refresh() at the start and after changes.
 */
#include "screens/pod_order/pod_order_cart_card.h"

#include "l10n/app_localizations.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "theme/material_icons.h"
#include "utils/date_time.h"
#include "widgets/modal_screen.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPodCartPickerWidth = 460;
constexpr int kPodCartPickerListHeight = 420;

QLabel* podCartHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

// Only the icon is drawn, but the tip is also set as the button's text, so the control still has a
// readable name where the icon says nothing, as for assistive technology.
QToolButton* podCartTool(const QString& icon, const QString& tip, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(materialicons::icon(icon, color, 20));
    button->setToolTip(tip);
    button->setText(tip);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    return button;
}

} // namespace

QFuture<std::optional<PodCartChoice>> showPodCartPicker(QWidget* parent, const PodCartOffer& offer)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* owned = new QDialog(parent);
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("podCartPicker"));
    dialog.setWindowTitle(t.podCartPickTitle());
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(podCartHeading(t.podCartPickTitle(), &dialog));
    // The tapped entry, read once the dialog has closed.
    auto chosen = std::make_shared<std::optional<PodCartChoice>>();
    // With nothing to offer there is only a notice and the cancel button, so such a dialog can end
    // only without a choice.
    if (offer.books.isEmpty() && offer.orders.isEmpty()) {
        column->addWidget(new QLabel(t.podCartPickNothing(), &dialog));
    } else {
        auto* list = new QListWidget(&dialog);
        list->setObjectName(QStringLiteral("podCartPickList"));
        list->setMaximumHeight(kPodCartPickerListHeight);
        list->setWordWrap(true);
        // Adds a bold caption as an ordinary list row. Without item flags it is neither selectable
        // nor enabled, which is what the click handler tests.
        const auto header = [&](const QString& text) {
            auto* item = new QListWidgetItem(text, list);
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setFlags(Qt::NoItemFlags);
        };
        const QColor primary = uicolor::primary(parent);
        if (!offer.books.isEmpty()) {
            header(t.podCartPickBooks());
            for (const ProjectSummary& book : offer.books) {
                auto* item = new QListWidgetItem(materialicons::icon(QStringLiteral("menu_book"), uicolor::text(parent), 20),
                                                 book.project.title + QLatin1Char('\n')
                                                     + t.bookEditorScreenSceneCount(int(book.sceneCount)),
                                                 list);
                // Book rows carry their id under UserRole and order rows carry an index under
                // UserRole + 1. The click handler tells the two kinds apart by which role holds a
                // value.
                item->setData(Qt::UserRole, book.project.id);
            }
        }
        if (!offer.orders.isEmpty()) {
            // The 8 pixel spacer row is needed only when a book section stands above the orders.
            if (!offer.books.isEmpty()) {
                auto* gap = new QListWidgetItem(list);
                gap->setFlags(Qt::NoItemFlags);
                gap->setSizeHint(QSize(0, 8));
            }
            header(t.podCartPickOrders());
            for (qsizetype i = 0; i < offer.orders.size(); ++i) {
                const PodOrderRecord& order = offer.orders.at(i);
                auto* item = new QListWidgetItem(
                    materialicons::icon(QStringLiteral("repeat"), primary, 20),
                    order.title + QLatin1Char('\n')
                        + t.podCartPickOrderLine(order.id, formatDateDotted(order.createdAt),
                                                 int(order.pageCount.value_or(0)), order.packageId.value_or(QString())),
                    list);
                // The index points into the copy of the orders held by the click handler. The
                // first order stores 0, which still counts as a choice because the handler asks
                // whether a value is present, not whether it is non-zero.
                item->setData(Qt::UserRole + 1, int(i));
            }
        }
        // The orders are copied into the handler because `offer` is only a reference and clicks
        // arrive after this function has returned.
        QObject::connect(list, &QListWidget::itemClicked, owned, [owned, chosen, orders = offer.orders](QListWidgetItem* item) {
            // A click on a caption or the spacer leaves the dialog open.
            if (!(item->flags() & Qt::ItemIsEnabled))
                return;
            if (const QVariant id = item->data(Qt::UserRole); id.isValid())
                *chosen = PodCartChoice(id.toString());
            else if (const QVariant index = item->data(Qt::UserRole + 1); index.isValid())
                *chosen = PodCartChoice(orders.at(index.toInt()));
            else
                return;
            // The choice has to be stored before this call, since accepting ends the dialog and
            // lets the continuation read it.
            owned->accept();
        });
        column->addWidget(list);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* cancel = buttons->addButton(t.podCartPickCancel(), QDialogButtonBox::RejectRole);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    applyDialogWidth(&dialog, kPodCartPickerWidth, parent);
    // The shared pointer keeps the choice alive independently of the dialog's widgets. Any result
    // other than Accepted gives no value, whatever was stored.
    return dialogResultCode(owned).then([chosen](int result) {
        return result == QDialog::Accepted ? *chosen : std::nullopt;
    });
}

// Builds the fixed header and an empty layout for the items. The state is kept by reference, so it
// must still exist whenever refresh() runs.
PodCartCard::PodCartCard(PodOrderState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("podCartCard"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("podCartFrame"));
    // The rule names this one frame because QLabel derives from QFrame: a plain QFrame rule would
    // draw the border around the labels inside as well.
    frame->setStyleSheet(QStringLiteral("QFrame#podCartFrame { border: 1px solid %1; border-radius: 10px; }")
                             .arg(uicolor::outlineVariant(this).name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* basket = new QLabel(frame);
    basket->setPixmap(materialicons::pixmap(QStringLiteral("shopping_basket"), uicolor::primary(this), 22));
    header->addWidget(basket);
    header->addWidget(podCartHeading(t.podCartTitle(), frame), 1);
    m_adding = new QLabel(frame);
    auto* ring = createSpinnerArc(16, 2, m_adding);
    // The label serves as a container without a layout, so it takes no size from the spinner.
    // expandedTo picks the larger value per dimension: a hint of 12 x 20 gives 16 x 20.
    m_adding->setFixedSize(ring->sizeHint().expandedTo(QSize(16, 16)));
    header->addWidget(m_adding);
    m_add = new QPushButton(materialicons::icon(QStringLiteral("add"), uicolor::primary(this), 18), t.podCartAdd(),
                            frame);
    m_add->setFlat(true);
    header->addWidget(m_add);
    column->addLayout(header);
    column->addWidget(skuSmallLabel(t.podCartNote(), frame, true));
    m_items = new QVBoxLayout;
    m_items->setSpacing(2);
    column->addLayout(m_items);

    // The guard turns a click into a no-op once the state has been destroyed.
    QPointer<PodOrderState> guard(&m_state);
    connect(m_add, &QPushButton::clicked, this, [guard] {
        if (guard)
            guard->cart().addToCart();
    });
}

// Works in two passes: the rows are rebuilt only if their number is off, then every row is filled
// from the cart.
void PodCartCard::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const PodOrderState& s = m_state;
    // The spinner and the add button take turns in the same header.
    m_adding->setVisible(s.cart().addingToCart);
    m_add->setVisible(!s.cart().addingToCart);
    m_add->setEnabled(!s.busy && !s.cart().addingToCart);

    // Only the counts are compared. Going from 2 to 3 items drops both rows and builds three,
    // while a new quantity or an exchanged item keeps the rows and is covered by the second pass.
    if (m_entries.size() != s.cart().items.size()) {
        while (QLayoutItem* item = m_items->takeAt(0)) {
            // Deletion is deferred because a refresh may be running inside a click of a button in
            // this very row. The layout item came out of takeAt(), which hands over ownership, so
            // it is deleted here.
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
        // The entries hold plain pointers into the removed rows and must go with them.
        m_entries.clear();
        QPointer<PodOrderState> guard(&m_state);
        // Each handler captures its position in the cart. This stays in step because a changed
        // count rebuilds all the rows.
        for (int i = 0; i < s.cart().items.size(); ++i) {
            auto* line = new QWidget(this);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 2, 0, 2);
            Entry e;
            auto* icon = new QLabel(line);
            icon->setObjectName(QStringLiteral("podCartIcon"));
            row->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            e.title = new QLabel(line);
            texts->addWidget(e.title);
            e.subtitle = skuSmallLabel(QString(), line, true);
            texts->addWidget(e.subtitle);
            row->addLayout(texts, 1);
            e.minus = podCartTool(QStringLiteral("remove_circle_outline"), t.podCartLess(), uicolor::primary(this), line);
            row->addWidget(e.minus);
            e.quantity = new QLabel(line);
            row->addWidget(e.quantity);
            e.plus = podCartTool(QStringLiteral("add_circle_outline"), t.podCartMore(), uicolor::primary(this), line);
            row->addWidget(e.plus);
            e.remove = podCartTool(QStringLiteral("delete_outline"), t.podCartRemove(), uicolor::error(this), line);
            row->addWidget(e.remove);
            connect(e.minus, &QToolButton::clicked, this, [guard, i] {
                if (guard)
                    guard->cart().changeCartQuantity(i, -1);
            });
            connect(e.plus, &QToolButton::clicked, this, [guard, i] {
                if (guard)
                    guard->cart().changeCartQuantity(i, 1);
            });
            connect(e.remove, &QToolButton::clicked, this, [guard, i] {
                if (guard)
                    guard->cart().removeCartItem(i);
            });
            m_items->addWidget(line);
            m_entries << e;
        }
    }
    for (int i = 0; i < s.cart().items.size(); ++i) {
        const PodCartItem& item = s.cart().items.at(i);
        const Entry& e = m_entries.at(i);
        // Entry has no pointer to the icon, so it is found by name. The icons share one name, so
        // the search starts at the title's parent, the row itself, and not at the card.
        if (auto* icon = e.title->parentWidget()->findChild<QLabel*>(QStringLiteral("podCartIcon")))
            icon->setPixmap(item.isRepeat()
                                ? materialicons::pixmap(QStringLiteral("repeat"), uicolor::primary(this), 20)
                                : materialicons::pixmap(QStringLiteral("menu_book"), uicolor::text(this), 20));
        e.title->setText(item.title);
        e.subtitle->setText(t.podCartItemLine(item.pageCount, item.productCode));
        e.quantity->setText(t.podCopies(item.quantity));
        // Minus stops at one copy: it is enabled at 2 and disabled at 1. Taking the item out
        // altogether is left to the remove button.
        e.minus->setEnabled(!s.busy && item.quantity > 1);
        e.plus->setEnabled(!s.busy);
        e.remove->setEnabled(!s.busy);
    }
}

#include "moc_pod_order_cart_card.cpp"
