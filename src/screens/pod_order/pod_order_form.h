#pragma once

#include "screens/pod_order/pod_order_screen.h"
#include "models/pod_config.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class PodEpubliBody;
class PodFormatFitBox;
class PodOrderState;
class PodPreflightCard;
class PodPreviewActions;
class PodCartCard;
class PodOrderState;
class PodQuoteCard;
class PodShippingOptionsList;
class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SegmentedChoice;

/// The print order screen: the title bar, the card shown without a print
/// service and the order form of the active service over one
/// `PodOrderState`. Built once; every change of the state or of the print
/// service redraws what it shows. Actions of later steps (quote, order,
/// previews, cart, checks) have their places in the form but stay hidden.
class PodOrderScreen : public QWidget {
    Q_OBJECT
public:
    PodOrderScreen(BookEditorProvider& book, const PodOrderScreenServices& services, std::optional<int> quantity,
                   std::optional<PodOrderRecord> reprintOf, QWidget* parent = nullptr);
    ~PodOrderScreen() override;

    PodOrderState& state() const { return *m_state; }
    /// Closes the modal screen it is shown in.
    void close();

    // What tests reach.
    QToolButton* closeButton() const { return m_close; }
    QWidget* notConfiguredCard() const { return m_notConfigured; }
    QWidget* formPage() const { return m_form; }
    QComboBox* serviceBox() const { return m_service; }
    QLabel* sandboxChip() const { return m_sandbox; }
    QLineEdit* skuField() const { return m_skuField; }
    QLabel* skuDisplay() const { return m_skuDisplay; }
    QLabel* skuLabel() const { return m_skuLabel; }
    QLabel* skuDescription() const { return m_skuDescription; }
    QToolButton* composeButton() const { return m_compose; }
    QLabel* pagesLine() const { return m_pagesLine; }
    QLabel* pageCountLine() const { return m_pageCountLine; }
    QLineEdit* quantityField() const { return m_qty; }
    SegmentedChoice* proofCopies() const { return m_proofCopies; }
    QComboBox* shippingBox() const { return m_shippingBox; }
    QLabel* mailWarning() const { return m_mailWarning; }
    QWidget* addressHeader() const { return m_addressHeader; }
    QLabel* addressSummaryLine() const { return m_addressSummary; }
    QPushButton* savedAddressButton() const { return m_savedAddress; }
    QWidget* addressFields() const { return m_addressFields; }
    QWidget* reprintBanner() const { return m_reprintBanner; }
    QWidget* proofBanner() const { return m_proofBanner; }
    QPushButton* proofButton() const { return m_proofButton; }
    /// "Bestellen" / "Probeexemplar bestellen".
    QPushButton* orderButton() const { return m_orderButton; }
    /// The open payments and an order sent without answer.
    QWidget* paymentsCard() const { return m_paymentsCard; }
    QPushButton* logButton() const { return m_logButton; }
    QPushButton* validateFilesButton() const { return m_validateFiles; }
    QLabel* statusLine() const { return m_statusLine; }
    QLabel* footnote() const { return m_footnote; }
    /// The address field of a remembered-form key ("name", "street1" … "email").
    QLineEdit* addressField(const QString& key) const;
    QComboBox* countryBox() const { return m_country; }
    QLabel* streetMark() const { return m_streetMark; }
    QLabel* streetHelp() const { return m_streetHelp; }
    QWidget* streetSuggestions() const { return m_streetChoices; }
    QWidget* placeSuggestions() const { return m_placeChoices; }
    QWidget* postcodeSuggestions() const { return m_postcodeChoices; }
    QLabel* phoneErrorLine() const { return m_phoneError; }
    QLabel* phoneLabel() const { return m_phoneLabel; }
    QLabel* emailLabel() const { return m_emailLabel; }
    PodFormatFitBox* formatFitBox() const { return m_formatFit; }
    PodPreflightCard* preflightCard() const { return m_preflightCard; }
    PodPreviewActions* previewActions() const { return m_previewActions; }
    // The price side and the cart.
    QPushButton* quoteButton() const { return m_quoteButton; }
    QPushButton* shippingButton() const { return m_shippingButton; }
    PodShippingOptionsList* shippingOptionsList() const { return m_shippingList; }
    PodCartCard* cartCard() const { return m_cartCard; }
    PodQuoteCard* quoteCard() const { return m_quoteCard; }

    /// Offers the remembered addresses and fills the chosen one.
    void pickSavedAddress();
    /// Shows the order log when there is one.
    void showOrderLog();

private:
    QWidget* buildTitleBar();
    QWidget* buildForm();
    QWidget* buildProductSection(QWidget* parent);
    QWidget* buildQuantitySection(QWidget* parent);
    QWidget* buildAddressHeader(QWidget* parent);
    QWidget* buildAddressFields(QWidget* parent);
    QWidget* buildBanners(QWidget* parent);
    QWidget* buildActions(QWidget* parent);
    void refresh();
    void refreshServiceBox();
    void refreshProduct();
    void refreshQuantity();
    void refreshAddress();
    void refreshPricing();
    /// The card of open payments and of an order sent without answer (pod_order_payments_card.cpp).
    void refreshPayments();
    void refreshChoices(QWidget* host, const QStringList& items, const std::function<void(const QString&)>& pick);
    /// Keeps `edit` on `text` without moving the cursor while they agree.
    static void syncText(QLineEdit* edit, const QString& text);
    /// Reports the field's focus to the state's focus node.
    void watchFocus(QLineEdit* edit, std::function<void(bool)> report);

    PodOrderState* m_state = nullptr;
    bool m_refreshing = false;
    QToolButton* m_close = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_notConfigured = nullptr;
    QWidget* m_form = nullptr;
    QComboBox* m_service = nullptr;
    QLabel* m_sandbox = nullptr;
    QLabel* m_pagesLine = nullptr;
    QWidget* m_orderOnly = nullptr;
    PodEpubliBody* m_epubliBody = nullptr;
    QLabel* m_productInfo = nullptr;
    QLabel* m_skuLabel = nullptr;
    QLineEdit* m_skuField = nullptr;
    QLabel* m_skuDisplay = nullptr;
    QLabel* m_skuHelp = nullptr;
    QToolButton* m_compose = nullptr;
    QLabel* m_skuDescription = nullptr;
    QLabel* m_pageCountLine = nullptr;
    QLineEdit* m_qty = nullptr;
    SegmentedChoice* m_proofCopies = nullptr;
    QComboBox* m_shippingBox = nullptr;
    QLabel* m_mailWarning = nullptr;
    QWidget* m_addressHeader = nullptr;
    QLabel* m_addressArrow = nullptr;
    QLabel* m_addressSummary = nullptr;
    QPushButton* m_savedAddress = nullptr;
    QWidget* m_addressFields = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_street1 = nullptr;
    QLineEdit* m_street2 = nullptr;
    QLineEdit* m_postcode = nullptr;
    QLineEdit* m_city = nullptr;
    QLineEdit* m_stateField = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QComboBox* m_country = nullptr;
    QLabel* m_streetMark = nullptr;
    QLabel* m_streetHelp = nullptr;
    QWidget* m_streetChoices = nullptr;
    QWidget* m_placeChoices = nullptr;
    QWidget* m_postcodeChoices = nullptr;
    QLabel* m_phoneLabel = nullptr;
    QLabel* m_phoneError = nullptr;
    QLabel* m_emailLabel = nullptr;
    QWidget* m_reprintBanner = nullptr;
    QLabel* m_reprintText = nullptr;
    QWidget* m_proofBanner = nullptr;
    QLabel* m_statusLine = nullptr;
    QPushButton* m_proofButton = nullptr;
    QPushButton* m_orderButton = nullptr;
    QWidget* m_paymentsCard = nullptr;
    /// What the payments card shows now; it is rebuilt only when this changes.
    QString m_paymentsShown;
    QPushButton* m_logButton = nullptr;
    QPushButton* m_validateFiles = nullptr;
    QLabel* m_footnote = nullptr;
    PodFormatFitBox* m_formatFit = nullptr;
    PodPreflightCard* m_preflightCard = nullptr;
    PodPreviewActions* m_previewActions = nullptr;
    QPushButton* m_quoteButton = nullptr;
    QPushButton* m_shippingButton = nullptr;
    PodShippingOptionsList* m_shippingList = nullptr;
    PodCartCard* m_cartCard = nullptr;
    PodQuoteCard* m_quoteCard = nullptr;
    QStringList m_shownStreetChoices;
    QStringList m_shownPlaceChoices;
    QStringList m_shownPostcodeChoices;
};
