/*
 * Builds the widget tree of the print order form once and afterwards rewrites its contents from
 * one shared PodOrderState. User input travels one way: a signal handler changes the state or
 * calls one of its parts, the state's changed signal leads to refresh(), and refresh() copies the
 * state back into the widgets. A stacked widget switches between the page for a missing print
 * service and the form, and inside the form epubli has its own body in place of the order fields.
 * The state must exist before the builders run, because they hand references to it to the child
 * cards.
 */
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_epubli_body.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/expresta_product_builder_model.h"
#include "screens/pod_order/pod_order_preflight_card.h"
#include "screens/pod_order/pod_order_previews.h"
#include "screens/pod_order/pod_order_cart_card.h"
#include "screens/pod_order/pod_order_quote_card.h"
#include "screens/pod_order/pod_order_state.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/peecho_pod_service.h"
#include "services/pod/pod_bookkeeping.h"
#include "services/pod/pod_formats.h"
#include "theme/material_icons.h"
#include "utils/date_time.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/pod_order_log_dialog.h"
#include "widgets/segmented_choice.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the form column, the order column inside it and the banner column, so that nested
// blocks keep the same vertical rhythm as their surroundings.
constexpr int kPodFormSpacing = 10;

/// The screen's small lines, muted unless asked otherwise.
QLabel* podSmallLabel(const QString& text, QWidget* parent, bool muted = true)
{
    return skuSmallLabel(text, parent, muted);
}

// The top margin of 8 sets a section apart from the one before it. buildAddressHeader() clears
// these margins again, because its title has to line up with the arrow beside it.
QLabel* podSection(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    QFont f = label->font();
    f = uifont::scaled(f, 1.2);
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}

// Works on a copy of the label's palette and replaces the text colour alone, so the other palette
// roles stay as they were. It can be called again on each refresh, as refreshProduct() does when a
// code appears or disappears.
void podSetColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

/// A tinted box with an icon, a bold line and a text under it.
QWidget* podBanner(const QString& icon, const QString& title, QLabel** body, QWidget* parent)
{
    // The text label under the title is created empty and returned through `body`; the caller
    // fills it at once or keeps the pointer for later refreshes, as the reprint banner does.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("podBanner"));
    const QColor tint = uicolor::withAlpha(uicolor::primary(parent), 0.10);
    // The selector names the frame by its object name, so the background and the radius don't
    // spread to the labels inside. HexArgb is needed because the default colour name drops the
    // alpha part, which would turn the light tint into a solid block.
    box->setStyleSheet(QStringLiteral("QFrame#podBanner { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    auto* mark = new QLabel(box);
    mark->setPixmap(materialicons::pixmap(icon, uicolor::primary(parent), 22));
    mark->setAlignment(Qt::AlignTop);
    row->addWidget(mark);
    auto* column = new QVBoxLayout;
    auto* heading = new QLabel(title, box);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    heading->setWordWrap(true);
    column->addWidget(heading);
    *body = new QLabel(box);
    (*body)->setWordWrap(true);
    column->addWidget(*body);
    row->addLayout(column, 1);
    return box;
}

/// A field with its caption above and an optional help line below.
QWidget* podLabelled(QLabel** caption, const QString& text, QWidget* field, QWidget* parent)
{
    // The box becomes the parent of the field once the layout takes it in. refreshQuantity()
    // relies on this: it hides the quantity field's parent widget so that the caption disappears
    // together with the field.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    *caption = podSmallLabel(text, box);
    column->addWidget(*caption);
    column->addWidget(field);
    return box;
}

/// Reports focus changes of a line edit.
class PodFocusWatch : public QObject {
public:
    // The parent owns the watch, so nobody has to keep a pointer to it. Whatever `report` captures
    // must live as long as that parent.
    PodFocusWatch(QObject* parent, std::function<void(bool)> report) : QObject(parent), m_report(std::move(report)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_report(true);
        else if (event->type() == QEvent::FocusOut)
            m_report(false);
        // Focus events are observed and passed on, so the line edit still draws its cursor and
        // handles its selection as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_report;
};

/// Runs `onTap` for a press on the widget.
class PodTapWatch : public QObject {
public:
    PodTapWatch(QObject* parent, std::function<void()> onTap) : QObject(parent), m_onTap(std::move(onTap)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Reacts when the left button is released; other buttons go on to the widget. Labels
        // inside the watched widget ignore mouse events, so a click on them travels up to it and
        // counts as well, while a child button keeps its own clicks.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_onTap();
            // The click ends here; the watched widget doesn't see the release.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// The order of steps matters. The state comes first because the builders dereference it, the
// signals are connected before start() so that changes it reports aren't missed, and the closing
// refresh() fills the widgets even if start() reports nothing.
PodOrderScreen::PodOrderScreen(BookEditorProvider& book, const PodOrderScreenServices& services,
                               std::optional<int> quantity, std::optional<PodOrderRecord> reprintOf, QWidget* parent)
    : QWidget(parent)
{
    // The screen is passed as the parent, so Qt deletes the state together with the other
    // children, after the destructor's body has run.
    m_state = new PodOrderState(book, services, quantity, std::move(reprintOf), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar());

    m_body = new QStackedWidget(this);
    const AppLocalizations& t = uiTexts(this);
    m_notConfigured = new QWidget(m_body);
    {
        auto* c = new QVBoxLayout(m_notConfigured);
        c->addStretch(1);
        auto* icon = new QLabel(m_notConfigured);
        icon->setPixmap(materialicons::pixmap(QStringLiteral("print"), uicolor::muted(this), 64));
        icon->setAlignment(Qt::AlignCenter);
        c->addWidget(icon);
        auto* heading = new QLabel(t.podOrdNotConfiguredTitle(), m_notConfigured);
        QFont f = heading->font();
        f = uifont::scaled(f, 1.3);
        f.setBold(true);
        heading->setFont(f);
        heading->setAlignment(Qt::AlignCenter);
        c->addWidget(heading);
        auto* body = podSmallLabel(t.podOrdNotConfiguredBody(), m_notConfigured);
        body->setAlignment(Qt::AlignCenter);
        c->addWidget(body);
        c->addStretch(2);
    }
    // The order of the two addWidget() calls fixes the page numbers that refresh() uses: 0 is the
    // notice without a service, 1 is the scrolled form.
    m_body->addWidget(m_notConfigured);
    auto* scroll = new QScrollArea(m_body);
    // Lets the form follow the width of the scroll area, so wrapped labels and the button flow
    // adapt to the window and don't keep their initial size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_form = buildForm();
    scroll->setWidget(m_form);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    connect(m_state, &PodOrderState::changed, this, &PodOrderScreen::refresh);
    // The provider may be null. There is nothing to listen to then, and refresh() stays on the
    // notice page.
    if (PodProvider* pod = m_state->pod())
        connect(pod, &PodProvider::changed, this, &PodOrderScreen::refresh);
    m_state->start();
    refresh();
}

// The child objects still exist while this body runs, which is why the state can be used here; Qt
// removes them later in the base class destructor.
PodOrderScreen::~PodOrderScreen()
{
    // A screen that went without the regular close still writes its form.
    m_state->dispose();
}

// Does nothing when the screen isn't inside a modal screen, for example when it is embedded
// directly in another widget.
void PodOrderScreen::close()
{
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish();
}

// The bar sits outside the stacked widget, so the close button can be reached on both pages.
QWidget* PodOrderScreen::buildTitleBar()
{
    const AppLocalizations& t = uiTexts(this);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 8, 10);
    auto* icon = new QLabel(bar);
    icon->setPixmap(materialicons::pixmap(QStringLiteral("local_printshop"), uicolor::text(this), 22));
    row->addWidget(icon);
    row->addWidget(dialogHeading(t.podOrdTitle(), bar), 1);
    m_close = new QToolButton(bar);
    m_close->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(this), 20));
    m_close->setText(t.podOrdClose());
    m_close->setToolTip(t.podOrdClose());
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &PodOrderScreen::close);
    markModalCloseButton(m_close);
    row->addWidget(m_close);
    return bar;
}

QWidget* PodOrderScreen::buildForm()
{
    const AppLocalizations& t = uiTexts(this);
    // Created without a parent on purpose: the constructor gives it to the scroll area, which
    // takes ownership.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(kPodFormSpacing);

    // 1. The service row stays usable while an operation runs.
    auto* serviceRow = new QHBoxLayout;
    // The combo box stays empty here; refreshServiceBox() fills it. It lies outside m_orderOnly,
    // so the user can switch away from epubli while the order fields are hidden.
    m_service = new QComboBox(form);
    QLabel* serviceCaption = nullptr;
    serviceRow->addWidget(podLabelled(&serviceCaption, t.podOrdServiceLabel(), m_service, form), 1);
    m_sandbox = new QLabel(t.podOrdSandbox(), form);
    m_sandbox->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 10px; padding: 2px 8px; }")
                                 .arg(uicolor::outlineVariant(this).name()));
    serviceRow->addWidget(m_sandbox, 0, Qt::AlignBottom);
    column->addLayout(serviceRow);
    // `activated` comes from a user's choice and not from the clear() and setCurrentIndex() calls
    // of a refresh. The m_refreshing test is a second guard against a refresh being taken for a
    // choice.
    connect(m_service, &QComboBox::activated, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        const auto kind = static_cast<PodProviderKind>(m_service->itemData(index).toInt());
        // Picking the service that is already active is ignored, so it doesn't start a switch.
        if (kind != m_state->activeKind())
            m_state->productCodes().switchProvider(kind);
    });

    // Everything below belongs to the order form of Lulu, Expresta and Peecho.
    m_orderOnly = new QWidget(form);
    auto* order = new QVBoxLayout(m_orderOnly);
    order->setContentsMargins(0, 0, 0, 0);
    order->setSpacing(kPodFormSpacing);
    m_pagesLine = podSmallLabel(QString(), m_orderOnly);
    order->addWidget(m_pagesLine);
    m_formatFit = new PodFormatFitBox(*m_state, m_orderOnly);
    order->addWidget(m_formatFit);
    m_preflightCard = new PodPreflightCard(*m_state, m_orderOnly);
    order->addWidget(m_preflightCard);
    order->addWidget(buildProductSection(m_orderOnly));
    order->addWidget(buildQuantitySection(m_orderOnly));
    order->addWidget(buildAddressHeader(m_orderOnly));
    order->addWidget(buildAddressFields(m_orderOnly));
    order->addWidget(buildBanners(m_orderOnly));
    order->addWidget(buildActions(m_orderOnly));
    column->addWidget(m_orderOnly);
    // epubli takes no orders: its body replaces the order form.
    m_epubliBody = new PodEpubliBody(*m_state, form);
    column->addWidget(m_epubliBody);
    // Takes up the leftover height, so a short form stays at the top and isn't stretched over the
    // window.
    column->addStretch(1);
    return form;
}

// The widgets are created without their changing texts. refreshProduct() supplies these, and also
// decides which of the two code widgets in the shared row is visible.
QWidget* PodOrderScreen::buildProductSection(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(podSection(t.podOrdSectionProduct(), box));

    auto* info = new QHBoxLayout;
    auto* tune = new QLabel(box);
    tune->setPixmap(materialicons::pixmap(QStringLiteral("tune"), uicolor::primary(this), 18));
    tune->setAlignment(Qt::AlignTop);
    info->addWidget(tune);
    m_productInfo = podSmallLabel(QString(), box);
    info->addWidget(m_productInfo, 1);
    column->addLayout(info);

    m_skuLabel = podSmallLabel(QString(), box);
    column->addWidget(m_skuLabel);
    auto* codeRow = new QHBoxLayout;
    // Editable code for Lulu. The other order services show m_skuDisplay in the same place, where
    // the text can be selected but not typed.
    m_skuField = new QLineEdit(box);
    codeRow->addWidget(m_skuField, 1);
    m_skuDisplay = new QLabel(box);
    m_skuDisplay->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_skuDisplay->setMinimumHeight(28);
    codeRow->addWidget(m_skuDisplay, 1);
    m_compose = new QToolButton(box);
    m_compose->setIcon(materialicons::icon(QStringLiteral("tune"), uicolor::primary(this), 20));
    m_compose->setToolTip(t.podOrdCompose());
    m_compose->setAutoRaise(true);
    codeRow->addWidget(m_compose);
    column->addLayout(codeRow);
    m_skuHelp = podSmallLabel(QString(), box);
    column->addWidget(m_skuHelp);
    // textEdited is sent for typing but not for setText(), so the sync in refreshProduct() can't
    // come back here as an edit. The inner lambda borrows `text` by reference and must not be kept
    // beyond this call.
    connect(m_skuField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state->update([&] { m_state->productCodes().skuCtrl = text; });
    });
    connect(m_compose, &QToolButton::clicked, this,
            [this] { m_state->productCodes().composeSku(m_state->activeKind(), this); });

    m_skuDescription = podSmallLabel(QString(), box, false);
    column->addWidget(m_skuDescription);
    m_pageCountLine = podSmallLabel(QString(), box, false);
    column->addWidget(m_pageCountLine);
    m_previewActions = new PodPreviewActions(*m_state, box);
    column->addWidget(m_previewActions);
    return box;
}

// Holds both ways to choose an amount next to each other: a free number field for a normal order
// and a choice of one or two copies for a proof. refreshQuantity() shows one of them, depending on
// the state's proof flag.
QWidget* PodOrderScreen::buildQuantitySection(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(podSection(t.podOrdSectionQuantity(), box));
    auto* row = new QHBoxLayout;
    m_qty = new QLineEdit(box);
    m_qty->setFixedWidth(90);
    // A hint for on-screen keyboards, not a validator. The text reaches qtyCtrl as typed, so code
    // that reads it has to cope with an empty or non-numeric value.
    m_qty->setInputMethodHints(Qt::ImhDigitsOnly);
    QLabel* qtyCaption = nullptr;
    QWidget* qtyBox = podLabelled(&qtyCaption, t.podOrdQuantity(), m_qty, box);
    row->addWidget(qtyBox, 0, Qt::AlignBottom);
    // The keys are the numbers themselves as text. The handler below turns them back with toInt(),
    // and refreshQuantity() selects by QString::number(), so a new choice needs a key in this
    // form: three copies would be "3".
    m_proofCopies = new SegmentedChoice({{QStringLiteral("1"), t.podCopies(1), {}, {}},
                                         {QStringLiteral("2"), t.podCopies(2), {}, {}}},
                                        QStringLiteral("1"), box);
    row->addWidget(m_proofCopies, 0, Qt::AlignBottom);
    m_shippingBox = new QComboBox(box);
    QLabel* shippingCaption = nullptr;
    row->addWidget(podLabelled(&shippingCaption, t.podOrdShipping(), m_shippingBox, box), 1);
    column->addLayout(row);
    m_mailWarning = podSmallLabel(t.podOrdMailWarning(), box, false);
    podSetColor(m_mailWarning, uicolor::error(this));
    column->addWidget(m_mailWarning);
    m_shippingButton = new QPushButton(materialicons::icon(QStringLiteral("local_shipping"), uicolor::primary(this), 18),
                                       t.podQuoteLoadShipping(), box);
    column->addWidget(m_shippingButton, 0, Qt::AlignLeft);
    connect(m_shippingButton, &QPushButton::clicked, this, [this] { m_state->loadShipping(); });
    m_shippingList = new PodShippingOptionsList(*m_state, box);
    column->addWidget(m_shippingList);

    connect(m_qty, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state->update([&] { m_state->qtyCtrl = text; }); });
    connect(m_proofCopies, &SegmentedChoice::chosen, this, [this](const QString& value) {
        if (!m_refreshing)
            m_state->productCodes().chooseProofQuantity(value.toInt());
    });
    connect(m_shippingBox, &QComboBox::activated, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        // The item data carries the enum value as an integer, so the choice doesn't depend on the
        // row, which changes with the shipping options on offer.
        const auto level = static_cast<PodShippingLevel>(m_shippingBox->itemData(index).toInt());
        m_state->update([&] { m_state->shipping = level; });
    });
    return box;
}

// The header works as a large toggle for the address fields: a tap on it flips addressExpanded in
// the state. The button for saved addresses sits inside it but handles its own clicks, so opening
// the picker doesn't flip the section too.
QWidget* PodOrderScreen::buildAddressHeader(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    m_addressHeader = new QWidget(parent);
    m_addressHeader->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_addressHeader);
    row->setContentsMargins(0, 8, 0, 0);
    m_addressArrow = new QLabel(m_addressHeader);
    row->addWidget(m_addressArrow, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = podSection(t.podOrdAddressTitle(), m_addressHeader);
    title->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(title);
    m_addressSummary = podSmallLabel(QString(), m_addressHeader);
    m_addressSummary->setWordWrap(false);
    // Ignored lets the summary shrink below its text width. Without wrapping, a long address would
    // otherwise force the whole form to be as wide as that one line.
    m_addressSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_addressSummary);
    row->addLayout(texts, 1);
    m_savedAddress = new QPushButton(materialicons::icon(QStringLiteral("contacts"), uicolor::primary(this), 18),
                                     t.podOrdSavedAddress(), m_addressHeader);
    m_savedAddress->setFlat(true);
    row->addWidget(m_savedAddress, 0, Qt::AlignTop);
    connect(m_savedAddress, &QPushButton::clicked, this, &PodOrderScreen::pickSavedAddress);
    // Captures `this` alone, so the lambda can be copied into the tap watch and outlive this
    // function.
    const auto flip = [this] { m_state->update([this] { m_state->delivery().addressExpanded = !m_state->delivery().addressExpanded; }); };
    m_addressHeader->installEventFilter(new PodTapWatch(m_addressHeader, flip));
    return m_addressHeader;
}

// The order of the widgets is their order on screen. They are created once and permanently placed;
// the refresh methods later toggle them, so nothing moves when a banner comes or goes.
QWidget* PodOrderScreen::buildBanners(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPodFormSpacing);
    m_reprintBanner = podBanner(QStringLiteral("repeat"), t.podOrdReprintTitle(), &m_reprintText, box);
    column->addWidget(m_reprintBanner);
    // A local pointer is enough, because the proof text is set once right below. The reprint text
    // depends on the order being repeated and therefore has a member.
    QLabel* proofText = nullptr;
    m_proofBanner = podBanner(QStringLiteral("science"), t.podOrdProofTitle(), &proofText, box);
    proofText->setText(t.podOrdProofBody());
    column->addWidget(m_proofBanner);
    m_cartCard = new PodCartCard(*m_state, box);
    column->addWidget(m_cartCard);
    m_quoteCard = new PodQuoteCard(*m_state, m_state->services().prefs, box);
    column->addWidget(m_quoteCard);
    m_paymentsCard = new QWidget(box);
    m_paymentsCard->setObjectName(QStringLiteral("podPaymentsCard"));
    // The layout installs itself on the card through its parent argument and is reached through
    // layout() in the next line. The card starts empty; refreshPayments() is responsible for its
    // content.
    new QVBoxLayout(m_paymentsCard);
    m_paymentsCard->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_paymentsCard);
    m_statusLine = new QLabel(box);
    m_statusLine->setWordWrap(true);
    podSetColor(m_statusLine, uicolor::primary(this));
    column->addWidget(m_statusLine);
    return box;
}

// The log, proof and order buttons get no text here, since it depends on the state.
// refreshQuantity() sets text, icon and enabled state, so these buttons aren't usable before the
// first refresh.
QWidget* PodOrderScreen::buildActions(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget(box);
    auto* flow = new FlowLayout(buttons, 8);
    m_validateFiles = new QPushButton(materialicons::icon(QStringLiteral("checklist"), uicolor::primary(this), 18),
                                      t.podOrdValidateFiles(), buttons);
    m_validateFiles->setToolTip(t.podOrdValidateFilesTip());
    flow->addWidget(m_validateFiles);
    connect(m_validateFiles, &QPushButton::clicked, this, [this] { m_state->printFiles().validateFilesOnly(); });
    m_quoteButton = new QPushButton(materialicons::icon(QStringLiteral("calculate"), uicolor::primary(this), 18),
                                    t.podQuoteGet(), buttons);
    flow->addWidget(m_quoteButton);
    connect(m_quoteButton, &QPushButton::clicked, this, [this] { m_state->getQuote(); });
    m_logButton = new QPushButton(buttons);
    flow->addWidget(m_logButton);
    connect(m_logButton, &QPushButton::clicked, this, &PodOrderScreen::showOrderLog);
    m_proofButton = new QPushButton(buttons);
    flow->addWidget(m_proofButton);
    connect(m_proofButton, &QPushButton::clicked, this, [this] { m_state->productCodes().toggleProof(); });
    m_orderButton = new QPushButton(buttons);
    m_orderButton->setObjectName(QStringLiteral("podOrderButton"));
    m_orderButton->setDefault(true);
    flow->addWidget(m_orderButton);
    connect(m_orderButton, &QPushButton::clicked, this, [this] { m_state->placement().placeOrder(); });
    column->addWidget(buttons);
    m_footnote = podSmallLabel(QString(), box);
    column->addWidget(m_footnote);
    return box;
}

// setText() would move the cursor to the end, drop the selection and clear the undo history. When
// a refresh follows the user's own typing, both texts already agree and the field is left alone,
// so typing in the middle of a word works.
void PodOrderScreen::syncText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// The watch belongs to the line edit and goes with it. A second call for the same field adds a
// second watch, and both would report.
void PodOrderScreen::watchFocus(QLineEdit* edit, std::function<void(bool)> report)
{
    edit->installEventFilter(new PodFocusWatch(edit, std::move(report)));
}

// Entry point for changes of the state and of the provider. A call that arrives while a refresh is
// running is dropped, not queued; this stops endless recursion if a redraw step itself triggers a
// change.
void PodOrderScreen::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    PodProvider* pod = m_state->pod();
    // Every build follows the active service.
    m_state->productCodes().providerName = enumName(m_state->activeKind());
    // The null test must come first. The steps below, such as refreshServiceBox(), use the
    // provider without checking it again.
    const bool configured = pod && pod->isConfigured();
    m_body->setCurrentIndex(configured ? 1 : 0);
    if (configured) {
        refreshServiceBox();
        const bool epubli = m_state->geometry().isEpubli();
        // epubli has no test mode of its own: the order happens on its website.
        m_sandbox->setVisible(pod->sandbox() && !epubli);
        m_orderOnly->setVisible(!epubli);
        m_epubliBody->setVisible(epubli);
        // Just the body on display is brought up to date. The other one may hold old values while
        // hidden, which is harmless because a change of service runs through here again before it
        // is shown.
        if (epubli)
            m_epubliBody->refresh();
        if (!epubli) {
            m_formatFit->refresh(m_state->activeKind());
            m_preflightCard->refresh(m_state->activeKind());
            m_previewActions->refresh();
            refreshProduct();
            refreshQuantity();
            refreshAddress();
            refreshPricing();
        }
    }
    // Must be reached on each path that set the flag. An early return added above would leave it
    // set and block later refreshes as well as the guarded combo box handlers.
    m_refreshing = false;
}

// Rebuilds the list from scratch, since services can be switched on or off while the screen is
// open. Needs a provider, which refresh() has checked.
void PodOrderScreen::refreshServiceBox()
{
    const AppLocalizations& t = uiTexts(this);
    PodProvider* pod = m_state->pod();
    const PodProviderKind active = m_state->activeKind();
    m_service->clear();
    for (PodProviderKind kind :
         {PodProviderKind::lulu, PodProviderKind::expresta, PodProviderKind::epubli, PodProviderKind::peecho}) {
        // The active service stays in the list even when it is switched off, so the box can show
        // what the form is working with. With Peecho active and Lulu the sole service switched on,
        // the entries are Lulu and Peecho, and index 1 is selected.
        if (kind != active && !pod->isServiceActive(kind))
            continue;
        const QString label = kind == PodProviderKind::epubli ? t.podOrdEpubliEntry() : podkind::label(kind);
        m_service->addItem(label, static_cast<int>(kind));
    }
    m_service->setCurrentIndex(m_service->findData(static_cast<int>(active)));
}

// Redraws the page line, the code with its label and help, the description and the page count. The
// service decides how the code appears: editable for Lulu, shortened for Expresta, as the bare
// offering number for Peecho.
void PodOrderScreen::refreshProduct()
{
    const AppLocalizations& t = uiTexts(this);
    PodOrderState& s = *m_state;
    const PodProviderKind kind = s.activeKind();
    const bool busy = s.busy;
    const int pages = s.geometry().pageCount();
    const int raw = s.geometry().rawPageCount();
    m_pagesLine->setText(t.podPagesFormat(pages, s.geometry().trimSize()));
    m_productInfo->setText(t.podOrdProductInfo(podkind::label(kind)));

    const bool lulu = kind == PodProviderKind::lulu;
    m_skuField->setVisible(lulu);
    m_skuDisplay->setVisible(!lulu);
    syncText(m_skuField, s.productCodes().skuCtrl);
    // The trimmed copy is used for lookups alone. The field above gets the untrimmed text,
    // otherwise a space just typed at the end would vanish under the cursor.
    const QString code = s.productCodes().skuCtrl.trimmed();
    // The readable form of the code. It stays empty when a Peecho code can't be parsed, and the
    // display then shows the text for a missing code in a muted colour.
    std::optional<QString> shown;
    if (kind == PodProviderKind::expresta) {
        m_skuLabel->setText(t.podOrdExprestaSkuLabel());
        m_skuHelp->hide();
        shown = exprestaShortCode(code);
    } else if (kind == PodProviderKind::peecho) {
        m_skuLabel->setText(t.podOrdPeechoSkuLabel());
        m_skuHelp->setText(t.podOrdPeechoSkuHelp());
        m_skuHelp->show();
        if (const auto offering = PeechoOffering::fromCode(code))
            shown = QString::number(offering->offeringId);
    } else {
        m_skuLabel->setText(t.podOrdLuluSkuLabel());
        m_skuHelp->setText(t.podOrdLuluSkuHelp());
        m_skuHelp->show();
    }
    if (!lulu) {
        QFont f = m_skuDisplay->font();
        // Font and colour are set in both cases, because the same label is reused: after a code
        // disappears, the notice must not keep the bold monospace look.
        f.setBold(shown.has_value());
        f.setStyleHint(shown ? QFont::Monospace : QFont::AnyStyle);
        m_skuDisplay->setFont(f);
        m_skuDisplay->setText(shown ? *shown : t.podOrdSkuMissing());
        podSetColor(m_skuDisplay, shown ? uicolor::text(this) : uicolor::muted(this));
    }

    const std::optional<QString> description = s.placement().codeDescription(kind, code);
    m_skuDescription->setVisible(description.has_value());
    if (description)
        m_skuDescription->setText(*description);

    // Compares the pages to be printed with the pages of the book. 30 book pages printed as 30
    // give the plain line; 30 printed as 32 give the padded line, which also names the minimum and
    // the multiple behind the extra pages.
    if (pages <= raw)
        m_pageCountLine->setText(t.podPageCountPlain(raw));
    else
        m_pageCountLine->setText(
            t.podPageCountPadded(raw, pages, s.geometry().paddingPages(), s.geometry().minPages(), s.geometry().pageMultiple()));
    Q_UNUSED(busy);
}

// Covers more than the quantity: the shipping choice, the reprint and proof banners, the status
// line, the payments card, the action buttons and the footnote are updated here too.
void PodOrderScreen::refreshQuantity()
{
    const AppLocalizations& t = uiTexts(this);
    PodOrderState& s = *m_state;
    m_qty->setVisible(!s.proof);
    // The parent is the box from podLabelled(), so the caption goes with the field during a proof.
    m_qty->parentWidget()->setVisible(!s.proof);
    m_proofCopies->setVisible(s.proof);
    m_proofCopies->setEnabled(!s.busy);
    syncText(m_qty, s.qtyCtrl);
    if (s.proof)
        m_proofCopies->setValue(QString::number(s.geometry().qty()));

    QList<PodShippingLevel> levels;
    // Without loaded options the box offers the full list of levels, so a choice is possible
    // before any are fetched. An empty answer is treated like no answer.
    if (!s.shippingOptions || s.shippingOptions->isEmpty()) {
        for (PodShippingLevel level : enumValues<PodShippingLevel>())
            levels << level;
    } else {
        for (const PodShippingOption& option : *s.shippingOptions)
            levels << option.level;
        // Keeps the current choice visible even if it isn't among the offers. With offers A and B
        // and C chosen, the list becomes A, B, C and C is selected; without this step findData()
        // would return -1 and the box would look empty.
        if (!levels.contains(s.shipping))
            levels << s.shipping;
    }
    m_shippingBox->clear();
    for (PodShippingLevel level : levels)
        m_shippingBox->addItem(podshipping::label(level), static_cast<int>(level));
    m_shippingBox->setCurrentIndex(m_shippingBox->findData(static_cast<int>(s.shipping)));
    m_mailWarning->setVisible(s.shipping == PodShippingLevel::mail);

    // The banners and actions.
    const auto repeat = s.reprint();
    m_reprintBanner->setVisible(repeat.has_value());
    if (repeat)
        m_reprintText->setText(t.podReprintBanner(repeat->id, formatDateDotted(repeat->createdAt)));
    m_proofBanner->setVisible(s.proof);
    // While an operation reports progress, the line stays hidden even if a status text exists. The
    // text is still updated below, so it is current when the line appears again.
    m_statusLine->setVisible(s.status.has_value() && !s.run().progress.has_value());
    if (s.status)
        m_statusLine->setText(*s.status);
    m_proofButton->setText(s.proof ? t.podOrdProofEnd() : t.podOrdProof());
    m_proofButton->setIcon(materialicons::icon(s.proof ? QStringLiteral("close") : QStringLiteral("science"),
                                               uicolor::primary(this), 18));
    m_proofButton->setEnabled(!s.busy);
    m_orderButton->setText(s.proof ? t.podOrdOrderProof() : t.podOrdOrder());
    m_orderButton->setIcon(materialicons::icon(QStringLiteral("shopping_cart"), uicolor::primary(this), 18));
    // Ordering needs an idle state and an empty list of blockers; a single blocker keeps the
    // button disabled.
    m_orderButton->setEnabled(!s.busy && s.geometry().blockers().isEmpty());
    refreshPayments();
    // Offered for Lulu alone, and not when an earlier order is being repeated.
    m_validateFiles->setVisible(s.activeKind() == PodProviderKind::lulu && !repeat);
    m_validateFiles->setEnabled(!s.busy);
    m_logButton->setVisible(s.log.has_value() && !s.busy);
    if (s.log) {
        // One button serves both outcomes: a log with 3 errors shows the count and the error icon,
        // a log without errors shows the neutral text and the receipt icon.
        const bool errors = s.log->hasErrors();
        m_logButton->setText(errors ? t.podLogShowErrors(s.log->errorCount()) : t.podOrdShowLog());
        m_logButton->setIcon(materialicons::icon(errors ? QStringLiteral("error_outline")
                                                        : QStringLiteral("receipt_long"),
                                                 errors ? uicolor::error(this) : uicolor::primary(this), 18));
    }
    PodProvider* pod = s.pod();
    // The sandbox note needs a provider in sandbox mode; otherwise the note for live orders
    // appears.
    m_footnote->setText(pod && pod->sandbox() ? t.podOrdSandboxNote() : t.podOrdLiveNote());
}

// Updates the price side: the quote and shipping buttons, the list of shipping options, the cart
// and the quote card. Both buttons are locked while the state is busy, so a second request can't
// be started from them.
void PodOrderScreen::refreshPricing()
{
    const PodOrderState& s = *m_state;
    PodProvider* pod = s.pod();
    m_quoteButton->setEnabled(!s.busy);
    const bool listsShipping = pod && pod->supportsShippingOptions();
    m_shippingButton->setVisible(listsShipping);
    m_shippingButton->setEnabled(!s.busy);
    // The list is refreshed before the test below, so that hide() has the last word for a service
    // without shipping options, whatever the refresh did to its visibility.
    m_shippingList->refresh();
    if (!listsShipping)
        m_shippingList->hide();
    m_cartCard->setVisible(s.cart().cartShown());
    m_cartCard->refresh();
    m_quoteCard->refresh();
}

void PodOrderScreen::showOrderLog()
{
    // The log is optional and must be tested before it is dereferenced. The visibility test keeps
    // the dialog from opening over a screen that is hidden or not yet shown.
    if (m_state->log && isVisible())
        showPodOrderLogDialog(this, *m_state->log);
}

#include "moc_pod_order_form.cpp"
