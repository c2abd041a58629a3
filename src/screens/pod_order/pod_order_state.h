#pragma once

#include "screens/pod_order/pod_order_screen.h"
#include "data/project_repository.h"
#include "models/imprint_info.h"
#include "services/payment/payment_service.h"
#include "services/pod/address_lookup_service.h"
#include "services/pod/epubli_pod_service.h"
#include "services/pod/pod_models.h"
#include "services/pod/pod_order_geometry.h"
#include "services/pod/pod_order_log.h"
#include "services/pod/pod_order_record.h"
#include "services/pod/pod_sku.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppLocalizations;
class BookEditorProvider;
class QWidget;
class Timer;

/// The focus of one address field as the state sees it: losing the focus
/// runs the field's leave action (the look-ups of the address).
class PodFocusNode {
public:
    bool hasFocus() const { return m_focus; }
    /// The view reports every focus change here.
    void setFocus(bool focus);
    void setOnLeft(std::function<void()> onLeft) { m_onLeft = std::move(onLeft); }

private:
    bool m_focus = false;
    std::function<void()> m_onLeft;
};

/// One further product of the cart, printed in the same job as the screen's
/// own book: another book of the library (its print files are built anew
/// when ordering) or a repeat of an earlier order whose print files the
/// print service still holds.
struct PodCartItem {
    /// The book's title, or the repeated order's.
    QString title;
    /// Copies; starts at 1, never below 1.
    int quantity = 1;
    /// Printed interior pages.
    int pageCount = 0;
    /// The Lulu product code (pod_package_id), normally dotted.
    QString productCode;
    /// A library book: the editor the screen loaded for it, owned by the
    /// item and disposed with it (or with the screen).
    std::shared_ptr<BookEditorProvider> editor;
    std::optional<QString> bookId;
    /// A repeat: the earlier order.
    std::optional<PodOrderRecord> repeatOf;

    bool isRepeat() const { return repeatOf.has_value(); }
    /// The further line item of a quote: trim "210x210" (the product code
    /// carries the real trim), no files, the repeat's printable id.
    PodLineItem lineItem() const;
};

/// What the cart's add dialog offers: library books not yet in the order
/// and earlier orders of the active service that can be printed again.
struct PodCartOffer {
    QList<ProjectSummary> books;
    QList<PodOrderRecord> orders;
};

/// The add dialog's answer: a book id or an earlier order.
using PodCartChoice = std::variant<QString, PodOrderRecord>;

/// The progress of a running order or export, shown by the progress dialog.
struct PodOrderProgress {
    QStringList steps;
    int current = 0;
};

/// The publisher page of a print file: the listed books and their cover files.
struct PodPublisherRenderData {
    /// The cover file of a listed book by its id; none for a book not listed or without cover.
    std::function<std::optional<QString>(const QString& bookId)> cover;
    QList<PublisherEntry> entries;
};

/// The state of the print order screen: the product choice, quantity and
/// proof mode, shipping, the delivery address, quote and cart, the order log
/// and the progress of a running order, together with the operations on
/// them. Split over per-topic sources: start-up, form memory and close
/// (pod_order_state.cpp), geometry, product codes and the delivery address.
/// Every wait is guarded: an answer that arrives after the screen closed
/// changes nothing. UI thread only.
class PodOrderState : public QObject {
    Q_OBJECT
public:
    PodOrderState(BookEditorProvider& book, PodOrderScreenServices services, std::optional<int> quantity,
                  std::optional<PodOrderRecord> reprintOf, QObject* parent = nullptr);
    ~PodOrderState() override;

    /// Start-up: imprint defaults, the active service, the book's product
    /// codes and last epubli export; the form memory is restored on the next
    /// turn of the event loop and the service status refreshed.
    void start();
    /// The close: writes the form (once it was restored) and, for epubli, the
    /// book's epubli settings; the future ends when that book write has ended.
    QFuture<void> dispose();
    bool isClosed() const { return m_closed; }
    bool isRestored() const { return m_restored; }

    BookEditorProvider& book() const { return m_book; }
    const PodOrderScreenServices& services() const { return m_services; }
    PodProvider* pod() const { return m_services.pod; }
    const AppLocalizations& texts() const;
    std::optional<int> openedQuantity() const { return m_quantity; }

    /// Every change the form shows goes through here.
    void update(const std::function<void()>& change = {});

    // --- form memory (pod_order_state.cpp) ---------------------------------
    void restoreForm();
    /// The remembered form of the current state: the 15 keys in their order.
    QList<std::pair<QString, QString>> formEntries() const;
    void persistForm();
    /// The order printed again from stored files, or none.
    std::optional<PodOrderRecord> reprint() const;
    bool noRepeatInSandbox() const;
    void logError(const QString& message);

    // --- product codes and the service (pod_order_state_sku.cpp) ------------
    void loadSkuMapFromBook();
    QString encodeSkuMap() const;
    QFuture<void> saveSkuToBook();
    /// Saves the old service's code, stores the new service app-wide, then shows its code.
    QFuture<void> switchProvider(PodProviderKind kind);
    /// Opens the service's configurator and takes over the code it returns.
    QFuture<void> composeSku(PodProviderKind kind, QWidget* parent);
    void toggleProof();
    /// Sets the quantity of a proof segment and drops the quote.
    void chooseProofQuantity(int copies);
    EpubliBookSettings epubliSettings() const;
    QFuture<void> saveEpubliBookSettings(std::optional<EpubliBookSettings> settings = std::nullopt);
    void applyEpubliBookSettings();
    QString epubliExportPrefKey() const;
    PodProviderKind activeKind() const;

    // --- geometry (pod_order_state_geometry.cpp) ---------------------------
    PodOrderGeometryInput geometryInput() const;
    bool isEpubli() const;
    std::optional<PeechoOffering> peechoOffering() const;
    QString bindingCode() const;
    int rawPageCount() const;
    int minPages() const;
    int pageMultiple() const;
    int pageCount() const;
    int paddingPages() const;
    double caliperMm() const;
    double spineMm() const;
    QFuture<void> refreshExprestaSpine();
    double bleedMm() const;
    double coverBleedMm() const;
    double printBleedMm() const;
    std::optional<PageSizeMm> printTrim() const;
    PageSizeMm pageMm() const;
    QString trimSize() const;
    PodInteriorLayout interiorLayout() const;
    /// The publisher page of the screen's book or of `editor`'s (a cart book).
    QFuture<PodPublisherRenderData> publisherRenderData(ImprintInfo imprint, BookEditorProvider* editor = nullptr);
    bool hasCover() const;
    bool hasBackContent() const;
    PrintProduct printProduct() const;
    int qty() const;
    QStringList blockers() const;

    // --- delivery address (pod_order_address.cpp) ---------------------------
    std::optional<ShippingAddress> address() const;
    std::optional<QString> addressProblem(PodProviderKind kind) const;
    /// As addressProblem; a problem also unfolds the address fields.
    std::optional<QString> addressError(PodProviderKind kind);
    bool addressComplete() const;
    QString addressSummary() const;
    QString countryCode() const;
    QString countryName() const;
    /// The codes and German names of the country choice (an unknown current code last).
    QList<std::pair<QString, QString>> countryChoices() const;
    QFuture<void> checkStreet();
    void applyStreetSuggestion(const QString& street);
    void onStreetLeft();
    QFuture<void> onCityLeft();
    QFuture<void> onPostcodeLeft();
    void onPhoneLeft();
    void chooseCountry(const QString& code);
    void pickPlace(const QString& place);
    void pickPostcode(const QString& postcode);
    // The typing handlers: each drops the results that no longer fit.
    void editStreet(const QString& text);
    void editPostcode(const QString& text);
    void editCity(const QString& text);
    void editPhone(const QString& text);
    void fillAddress(const QMap<QString, QString>& map);
    void resetAddressChecks();

    // --- quote and tiers (pod_order_state_quote.cpp) ---------------------
    /// The quantities of the tier table, in the order asked and shown.
    static const QList<int>& tierQuantities();
    /// The arrival text of the chosen shipping level, or empty.
    QString selectedEta() const;
    /// The request for the main book with `quantity` copies and the given
    /// further line items; none without a complete address.
    std::optional<PodQuoteRequest> quoteRequest(int quantity, QList<PodLineItem> lineItems) const;
    /// "Preis berechnen": checks, the code, a silent first load of the
    /// shipping options, then the quote; a failure keeps the old quote.
    QFuture<void> getQuote();
    /// "Echte Versandoptionen laden".
    QFuture<void> loadShipping();
    /// The tier chip: the seven tier quotes one after another, kept all or
    /// none; runs under `loadingTiers`, never `busy`.
    QFuture<void> loadTiers();
    /// The operator's margin applies to the shown price (a margin, no proof).
    bool showsRetail() const;
    /// What the user pays for a quote total.
    double payable(double total) const;

    // --- cart (pod_order_state_cart.cpp) ---------------------------------
    /// The cart card is shown: Lulu active, no proof mode, no repeat.
    bool cartShown() const;
    /// The quote's further line items, in cart order; empty while the cart
    /// card is hidden (the items stay for when it shows again).
    QList<PodLineItem> cartItems() const;
    /// The cart products an order takes along: all while the cart card is
    /// shown, else none.
    QList<PodCartItem> orderCart() const;
    /// The product code of a further book: the main book's Lulu product
    /// with the further book's own trim, "SS" turned "PB" above 48 pages.
    QString cartPackageId(const BookEditorProvider& editor, int pages) const;
    /// The further book's page size "{width}x{height}" in mm.
    static QString trimSizeOf(const BookEditorProvider& editor);
    /// The books and earlier orders the add dialog offers now.
    PodCartOffer cartOffer() const;
    /// "Buch hinzufügen": offers books and orders, adds the chosen one.
    QFuture<void> addToCart();
    /// Loads the library book, counts and codes it and adds it.
    QFuture<void> addBookToCart(const QString& bookId);
    void addRepeatToCart(const PodOrderRecord& order);
    /// Plus or minus one copy of the item at `index` (never below 1).
    void changeCartQuantity(int index, int delta);
    void removeCartItem(int index);
    /// The add dialog; unset: `showPodCartPicker` over the screen.
    std::function<std::optional<PodCartChoice>(const PodCartOffer&)> pickCartEntry;

    // --- the 56 fields of the screen's state ------------------------------
    BookBinding binding = BookBinding::paperback;
    PrintColor color = PrintColor::color;
    PaperType paper = PaperType::standard;
    EpubliPaper epubliPaper = EpubliPaper::white140;
    PodShippingLevel shipping = PodShippingLevel::priority;
    PodSkuMap skuMap;
    QString providerName;
    QString qtyCtrl = QStringLiteral("1");
    QList<PodCartItem> cart;
    bool addingToCart = false;
    QString skuCtrl;
    QString epubliInteriorBleedCtrl = QStringLiteral("3");
    QString epubliCoverBleedCtrl = QStringLiteral("3");
    std::optional<EpubliExport> lastEpubliExport;
    QString nameCtrl;
    QString street1Ctrl;
    QString street2Ctrl;
    QString cityCtrl;
    QString stateCtrl;
    QString postcodeCtrl;
    QString countryCtrl = QStringLiteral("DE");
    QString phoneCtrl;
    std::unique_ptr<AddressLookupService> lookup;
    PodFocusNode postcodeFocus;
    PodFocusNode cityFocus;
    PodFocusNode streetFocus;
    PodFocusNode phoneFocus;
    QStringList placeSuggestions;
    QStringList postcodeSuggestions;
    std::optional<StreetCheck> streetCheck;
    bool checkingStreet = false;
    std::optional<QString> phoneError;
    QString emailCtrl;
    std::optional<PodQuote> quote;
    std::optional<QList<PodShippingOption>> shippingOptions;
    bool busy = false;
    std::optional<QString> status;
    std::optional<PodOrderProgress> progress;
    std::unique_ptr<Timer> stepTimer;
    std::optional<QString> paymentId;
    std::optional<double> paidAmount;
    std::optional<QString> paidCurrency;
    QList<OpenPayment> openPayments;
    bool proof = false;
    std::optional<QMap<int, PodQuote>> tiers;
    bool loadingTiers = false;
    std::optional<PodOrderLog> log;
    int tick = 0;
    bool cancelRequested = false;
    QPointer<QWidget> progressDialogContext;
    std::optional<QString> epubliFolder;
    std::optional<QString> orderRef;
    SettingsService* settings = nullptr;
    bool addressExpanded = true;
    std::optional<PodCachedSpine> exprestaSpine;
    std::optional<PodOrderRecord> reuseFrom;

signals:
    /// Something the form shows changed.
    void changed();
    /// The progress dialog should redraw (the `tick` notifier).
    void ticked();

private:
    BookEditorProvider& m_book;
    PodOrderScreenServices m_services;
    std::optional<int> m_quantity;
    std::optional<PodOrderRecord> m_reprintOf;
    bool m_closed = false;
    bool m_restored = false;
};
