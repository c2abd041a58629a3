#pragma once

#include "screens/pod_order/pod_order_progress.h"
#include "screens/pod_order/pod_order_screen.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "models/cinema_settings.h"
#include "data/project_repository.h"
#include "models/imprint_info.h"
#include "services/payment/payment_service.h"
#include "services/pod/address_lookup_service.h"
#include "services/pod/epubli_pod_service.h"
#include "services/pod/pod_models.h"
#include "services/pod/pod_order_geometry.h"
#include "services/pod/pod_order_journal.h"
#include "services/pod/pod_order_log.h"
#include "models/pod_order_record.h"
#include "services/pod/pod_sku.h"
#include "services/pdf/pdf_export_options.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppLocalizations;
class BookEditorProvider;
class PdfExportService;
class PrintPreflight;
class QUrl;
class QWidget;
class Timer;
struct PdfPreviewParams;
struct PreflightReport;
class PodOrderState;
class PodWrapCoverPreview;
class TimerSource;
struct LuluValidation;

/// The focus of one address field as the state sees it: losing the focus
/// is reported as `left`, which runs the field's leave action (the look-ups
/// of the address).
class PodFocusNode : public QObject {
    Q_OBJECT
public:
    bool hasFocus() const { return m_focus; }
    /// The view reports every focus change here.
    void setFocus(bool focus);

signals:
    void left();

private:
    bool m_focus = false;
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

/// The print files of one book as uploaded for an order: signed links, the
/// MD5 of exactly the uploaded (flattened) bytes and the interior page count
/// the order is placed with (the count Lulu's check reported, when it did).
/// The third service's single file has empty cover values.
struct PodPrintFiles {
    QString interiorUrl;
    QString interiorMd5;
    QString coverUrl;
    QString coverMd5;
    int pageCount = 0;

    bool operator==(const PodPrintFiles&) const = default;
};

/// What differs when the print files of another book (a cart book) are built.
struct PodPrintFileOverrides {
    /// The book; null: the screen's own.
    BookEditorProvider* editor = nullptr;
    std::optional<PrintProduct> product;
    std::optional<int> pages;
    std::optional<int> pageMultiple;
};

/// How the print files of a book are made, decided once per book so that
/// the step plan and the build walk the same steps.
enum class PodPrintFilePath {
    /// Lulu with a readable trim: interior, check, cover size, cover, check (seven steps).
    lulu,
    /// Interior and wrap cover without a file check (four steps).
    cover,
    /// One file with cover and back cover as first and last page (two steps).
    singleFile,
};

/// An interior build in the order's geometry; every absent value is the
/// one of the current order.
struct PodInteriorBuild {
    /// The book; null: the screen's own.
    BookEditorProvider* editor = nullptr;
    /// None: `imprint()` and the book's effective presentation settings.
    std::optional<ImprintInfo> imprint;
    std::optional<CinemaSettings> presentation;
    /// The cover placement; none: `interiorLayout()`.
    std::optional<PodInteriorLayout> layout;
    /// The product whose trim and bleed apply; none: the order's.
    std::optional<PrintProduct> product;
    /// Pages padded to; none: `pageCount()`.
    std::optional<int> padToPages;
    std::optional<int> pageMultiple;
    /// The back cover page even without a back-cover image or text.
    bool forceBackCover = false;
    int jpegQuality = 95;
    PdfProgressCallback onProgress;
};

/// A wrap-cover build (back, spine and front on one sheet); every absent
/// value is the one of the current order, the trim is the book's format.
struct PodWrapCoverBuild {
    BookEditorProvider* editor = nullptr;
    /// None: `imprint()` (its publisher name is printed on the spine).
    std::optional<ImprintInfo> imprint;
    std::optional<int> pageCount;
    std::optional<double> spineMm;
    /// None: `bleedMm()`.
    std::optional<double> bleedMm;
    std::optional<double> trimWidthMm;
    std::optional<double> trimHeightMm;
};

/// What the cart's add dialog offers: library books not yet in the order
/// and earlier orders of the active service that can be printed again.
struct PodCartOffer {
    QList<ProjectSummary> books;
    QList<PodOrderRecord> orders;
};

/// The add dialog's answer: a book id or an earlier order.
using PodCartChoice = std::variant<QString, PodOrderRecord>;

/// The publisher page of a print file: the listed books and their cover files.
struct PodPublisherRenderData {
    /// The cover file of a listed book by its id; none for a book not listed or without cover.
    std::function<std::optional<QString>(const QString& bookId)> cover;
    QList<PublisherEntry> entries;
};

/// What the format fit says about the book's page format and the chosen
/// product: exactly one of `fit` and `mismatch`, hint lines, and (only with
/// a mismatch) a page format the book could switch to.
struct PodFormatVerdict {
    std::optional<QString> fit;
    std::optional<QString> mismatch;
    QStringList hints;
    std::optional<PdfFormat> suggested;
};

/// The outside pieces the checks and previews reach: the PDF builder and
/// the print check (the app's installed set), the file chooser, the preview
/// screens, the flattening, the builds of the print files and the question.
/// The methods are the order's own; a test overrides what it scripts.
class PodPreviewParts {
public:
    /// Takes the PDF builder and the print check from `state`'s services.
    explicit PodPreviewParts(PodOrderState& state);
    virtual ~PodPreviewParts() = default;

    PdfExportService* pdf = nullptr;
    std::shared_ptr<PrintPreflight> preflight;

    /// A file to write (title, suggested name, filter); none when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                            const QString& filter);
    /// Opens the PDF preview screen; returns when it has closed.
    virtual void openPreview(QWidget* context, PdfPreviewParams params);
    /// Shows the wrap-cover view (taking it over) as a modal screen; returns when it has closed.
    virtual void showWrapCover(QWidget* context, PodWrapCoverPreview* view);
    /// Removes transparency (pages become 300 dpi images).
    virtual QFuture<QByteArray> flatten(const QByteArray& pdf);
    /// The interior print file of the order in the given layout (unflattened).
    virtual QFuture<QByteArray> buildInterior(const PodInteriorLayout& layout);
    /// The wrap cover of the order in the local geometry with `bleedMm` (unflattened).
    virtual QFuture<QByteArray> buildWrapCover(double bleedMm);
    /// Asks a yes/no question (title, message, confirm label) and answers once it is closed.
    virtual QFuture<bool> confirm(QWidget* parent, const QString& title, const QString& message,
                                  const QString& confirm);

protected:
    QPointer<PodOrderState> m_state;
};

/// One line of the epubli order sheet: what to enter on the epubli site.
struct PodEpubliSheetRow {
    QString label;
    QString value;
    /// epubli cannot take the value (a format it does not offer).
    bool flagged = false;

    bool operator==(const PodEpubliSheetRow&) const = default;
};

/// The wait and the questions of paying and placing. The payment part's
/// own dialogs answer unless a test hands others.
class PodPaymentDialogs {
public:
    virtual ~PodPaymentDialogs() = default;
    /// The wait for the approval; true: paid.
    virtual QFuture<bool> awaitPayPal(const PaymentCheckout& checkout, const QString& currency, double amount) = 0;
    /// After a paid order failed: true for "Geld zurück".
    virtual QFuture<bool> askRefund(const QString& body) = 0;
    /// The confirmation "Bestellung prüfen"; true: order.
    virtual QFuture<bool> confirmOrder() = 0;
    /// The success dialog (title, text), ending when it closes.
    virtual QFuture<void> showSuccess(const QString& title, const QString& text) = 0;
};

/// The files of `book`'s image folder by their stored names, resolved without
/// the book holder, so PDF builds and checks may call it on their own thread.
PdfFileForName podImageLookup(const BookEditorProvider& book);

/// The delivery address of the order: its fields, their checks and
/// look-ups, the place and postcode suggestions and the focus of the fields
/// whose leaving runs a look-up.
class PodOrderAddress {
public:
    explicit PodOrderAddress(PodOrderState& state) : m_state(state) {}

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
    bool addressExpanded = true;

private:
    PodOrderState& m_state;
};

/// The print files of the order: building the interior and the wrap cover,
/// flattening, the fingerprints that decide whether earlier files are used
/// again, the upload attempts, Lulu's file check and the removal of the
/// uploads.
class PodOrderPrintFiles {
public:
    explicit PodOrderPrintFiles(PodOrderState& state) : m_state(state) {}

    /// The imprint of the settings (empty without a settings holder).
    ImprintInfo imprint() const;
    /// The book's effective presentation settings (the screen's book or `editor`'s).
    CinemaSettings presentationSettings(BookEditorProvider* editor = nullptr) const;
    /// Builds the interior PDF of the current order (or of a cart book) with
    /// the order's bleed, trim, padding and cover placement; not flattened.
    /// Used for the uploaded files, the saved interior and the preview.
    QFuture<QByteArray> buildInteriorPdf(PodInteriorBuild build = {});
    /// As buildInteriorPdf, its progress reports driving the current step;
    /// a cancel ends the wait with Cancelled at the next report.
    QFuture<QByteArray> trackedInteriorBuild(PodInteriorBuild build);
    /// Builds the wrap cover of the current order in the local geometry
    /// (spine, bleed and page count of the order unless given); not flattened.
    QFuture<QByteArray> buildWrapCoverPdf(PodWrapCoverBuild build = {});
    /// `pdf` with its transparency rendered away (unchanged without any),
    /// computed off the UI thread.
    static QFuture<QByteArray> flattenPdf(QByteArray pdf);
    /// 32 lower-case hexadecimal digits.
    static QString md5Hex(const QByteArray& bytes);

    /// How the print files of the screen's book (or of `product`) are made.
    PodPrintFilePath printFilePath(const std::optional<PrintProduct>& product = std::nullopt) const;
    /// The steps `buildAndUploadPrintFiles` walks for that path; `n` sizes them.
    PodStepPlan printFilePlan(int n, const std::optional<PrintProduct>& product = std::nullopt) const;
    /// The book's scenes that have an image (the size of its build steps).
    int imageSceneCount() const;
    /// Names the printed product for the reuse check; none without a code.
    std::optional<QString> productKey() const;
    /// MD5 of everything that shapes the print files of the screen's book.
    QString bookFingerprint(const std::optional<QString>& key, int pages) const;
    /// The fingerprint of explicit inputs (the same in every process).
    static QString fingerprintOf(const Project& project, const QList<Scene>& scenes, const std::optional<QString>& key,
                                 int pages, const PodInteriorLayout& layout);
    /// FNV-1a (32 bit) of the text's UTF-8 bytes: a text hash without a per-process seed.
    static quint32 textHash(const QString& text);
    /// Offers the files of an unchanged earlier order; true: go on.
    QFuture<bool> offerFileReuse(const QString& fingerprint);
    enum class ReuseAnswer { none, cancel, rebuild, reuse };
    /// The question whether earlier print files are used again ("Abbrechen",
    /// "Neu erstellen" and, as default, `useLabel`); none when dismissed.
    QFuture<ReuseAnswer> askReuse(const QString& dialogName, const QString& title, const QString& message,
                                  const QString& useLabel, int textWidth);
    /// Builds, flattens, uploads (and for Lulu checks) the print files of
    /// the book; none when the run ended without files (refused, timed out,
    /// screen closed). Service failures and cancellations are thrown.
    QFuture<std::optional<PodPrintFiles>> buildAndUploadPrintFiles(ImprintInfo imprint, CinemaSettings presentation,
                                                                   PodPrintFileOverrides overrides = {});
    QFuture<std::optional<PodPrintFiles>> buildAndUploadPeechoFile(ImprintInfo imprint, CinemaSettings presentation);
    /// True when Lulu passed the files; otherwise reports, removes the uploads and answers false.
    QFuture<bool> checkLuluValidation(LuluValidation validation);
    /// "Druckdateien prüfen lassen": builds and uploads both files, has Lulu
    /// check them and removes them again.
    QFuture<void> validateFilesOnly();
    /// Removes this attempt's uploaded files of the book and of every cart book.
    QFuture<void> removeUploads();
    /// Ends the progress, removes the uploads and reports the cancel.
    QFuture<void> cancelCleanup();
    /// Starts a new upload attempt: later uploads and removals use its file
    /// names, so a later attempt never touches the files of an earlier one
    /// (a placed order's files stay until the service has fetched them).
    /// The build of the screen's own book starts one; a run that builds
    /// only cart books starts one itself.
    void newUploadAttempt();
    /// Shows Lulu's refusal with a recommendation per message; ends when it closes.
    QFuture<int> showRefusal(const QStringList& messages);
    /// Shows that Lulu accepted both files of `pages` interior pages; ends when it closes.
    QFuture<int> showAccepted(int pages);
    /// The order log's dialog, when a log exists and the screen is shown.
    void openLog();
    /// "interior-{attempt}.pdf" and "cover-{attempt}.pdf" of the current attempt.
    QString interiorFileName() const;
    QString coverFileName() const;

    /// The upload attempt whose file names are in use; empty before the first.
    QString uploadAttempt;
    std::optional<PodOrderRecord> reuseFrom;

private:
    PodOrderState& m_state;
};

/// The geometry of the order: page count and padding, spine, bleed and trim
/// of the chosen product, the interior layout, the cover and back content and
/// what still blocks an order.
class PodOrderGeometry {
public:
    explicit PodOrderGeometry(PodOrderState& state) : m_state(state) {}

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

    std::optional<PodCachedSpine> exprestaSpine;

private:
    PodOrderState& m_state;
};

/// The epubli export of the order: the bleed fields and their guideline, the
/// fingerprint of the last export, the order sheet, the written files and the
/// opened folder.
class PodOrderEpubli {
public:
    explicit PodOrderEpubli(PodOrderState& state) : m_state(state) {}

    double epubliInteriorBleedMm() const;
    /// The cover field; empty or unreadable: 11 mm for a hardcover, else 3 mm.
    double epubliCoverBleedMm() const;
    /// Interior 3 mm and the cover bleed of the binding's guideline (11 mm hardcover, else 3 mm).
    bool epubliBleedIsGuideline() const;
    /// Sets the binding; a cover bleed still at the old binding's guideline follows the new one.
    void chooseEpubliBinding(BookBinding value);
    /// Sets both bleed fields to the guideline of the current binding.
    void applyEpubliGuideline();
    /// MD5 of everything the two epubli PDFs are built from.
    QString epubliFingerprint() const;
    /// The last export was made from the current book and choices.
    bool epubliExportCurrent() const;
    /// The eight rows of "Angaben für epubli".
    QList<PodEpubliSheetRow> epubliOrderSheet() const;
    /// The title as a file name base; "Buch" when nothing is left.
    static QString epubliFileBase(const QString& title);
    /// `path` ("/login", "/buch-erstellen") on the epubli website.
    static QUrl epubliSiteUrl(const QString& path);
    /// Opens the address; an error snack when that failed.
    void openEpubli(const QUrl& url);
    /// Opens the folder of the last export result (only an existing folder).
    void openEpubliFolder();
    /// Puts the text on the clipboard and confirms with `message`.
    void copyEpubli(const QString& text, const QString& message);
    /// "Druckdaten erzeugen & speichern": offers an unchanged earlier export,
    /// asks for a folder and writes interior and wrap cover there.
    QFuture<void> exportForEpubli();
    /// The done dialog; its folder and print answers are carried out.
    QFuture<void> showEpubliDone(const QString& folder, const QString& interior, const QString& cover,
                        std::optional<qint64> interiorBytes = std::nullopt,
                        std::optional<qint64> coverBytes = std::nullopt);
    /// The last epubli export run; the screen's caller waits for it before
    /// letting go of the book, so a run outlives a closed screen.
    QFuture<void> epubliRun() const { return m_epubliRun; }

    QString epubliInteriorBleedCtrl = QStringLiteral("3");
    QString epubliCoverBleedCtrl = QStringLiteral("3");
    std::optional<EpubliExport> lastEpubliExport;
    std::optional<QString> epubliFolder;

private:
    PodOrderState& m_state;
    QFuture<void> m_epubliRun;
};

/// The cart of the order: the further books and repeats printed in the same
/// job, their line items and product codes and the add dialog.
class PodOrderCart {
public:
    explicit PodOrderCart(PodOrderState& state) : m_state(state) {}

    /// The items card is shown: Lulu active, no proof mode, no repeat.
    bool cartShown() const;
    /// The quote's further line items, in items order; empty while the items
    /// card is hidden (the items stay for when it shows again).
    QList<PodLineItem> cartItems() const;
    /// The items products an order takes along: all while the items card is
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

    QList<PodCartItem> items;
    bool addingToCart = false;

private:
    PodOrderState& m_state;
};

/// The payment of the order: whether and how it is paid through PayPal, the
/// payment of the current attempt, the open payments no order has taken and
/// their refund.
class PodOrderPayment {
public:
    explicit PodOrderPayment(PodOrderState& state) : m_state(state) {}

    /// The order is paid through PayPal: the service asks for it and the user is no admin.
    bool mustPayViaPayPal() const;
    PaymentService& payment() const;
    /// P1–P9: a completed payment for this attempt (reused or new); false
    /// after telling the user why.
    QFuture<bool> collectPayment();
    /// The wait dialog over the screen.
    QFuture<bool> awaitPayPal(const PaymentCheckout& checkout, const QString& currency, double amount);
    /// After a paid attempt failed: offers a retry or the refund; the text to append.
    QFuture<QString> afterPaidFailure(const QString& message);
    QFuture<void> loadOpenPayments();
    QFuture<void> refundOpen(const OpenPayment& payment);
    /// Only https addresses on an allowed PayPal host.
    bool isPayPalUrl(const QUrl& url) const;
    /// An https address without user part whose host is one of `hosts` or below one.
    static bool allowedPayPalUrl(const QUrl& url, const QStringList& hosts);
    /// The wait and questions in use (the part's own unless set).
    PodPaymentDialogs& dialogs();
    void setDialogs(std::unique_ptr<PodPaymentDialogs> dialogs) { m_dialogs = std::move(dialogs); }
    /// "{amount} {currency}" with two decimals.
    static QString money(double amount, const QString& currency);

    std::optional<QString> paymentId;
    std::optional<double> paidAmount;
    std::optional<QString> paidCurrency;
    QList<OpenPayment> openPayments;
    /// Hosts whose https addresses may be opened for PayPal (a subdomain counts).
    QStringList payPalHosts{QStringLiteral("paypal.com")};

private:
    PodOrderState& m_state;
    std::unique_ptr<PodPaymentDialogs> m_dialogs;
};

/// Placing the order: the confirmation, the order request and record, the
/// journal of an unfinished order and its recovery after a crash.
class PodOrderPlacement {
public:
    explicit PodOrderPlacement(PodOrderState& state) : m_state(state) {}

    /// "Bestellen": the whole order pipeline.
    QFuture<void> placeOrder();
    /// The confirmation dialog; true only when the user confirms.
    QFuture<bool> confirmOrder();
    QMap<QString, QString> addressMap() const;
    int cartQuantity() const;
    /// The German description of a product code of `kind`; none when it cannot be read.
    std::optional<QString> codeDescription(PodProviderKind kind, const QString& code) const;
    /// What the order is printed as, in one line (the code's description).
    QString productDescription() const;
    /// "#RRGGBB" of the low 24 bits.
    static QString hex(quint32 argb);
    /// The request for the order with the book's files and the cart lines.
    PodOrderRequest orderRequest(const std::optional<PodPrintFiles>& files, QList<PodLineItem> lines) const;
    /// The record of a placed order.
    PodOrderRecord orderRecord(const PodOrder& order, const std::optional<std::pair<double, QString>>& finalCost,
                               const std::optional<QString>& fingerprint, bool paid) const;
    /// What the quote was asked for, to see whether it still fits the order.
    QString quoteKey() const;
    /// The book's unfinished order, as the journal holds it.
    std::optional<PodJournalEntry> journalEntry() const;
    /// Records what a crash left of this book's order and reports it.
    QFuture<void> recoverOrder();
    /// The user found no order at the print service: a retry may send it again.
    void releasePendingSubmission();
    /// The card's line for a submission without answer; none when there is none.
    std::optional<QString> pendingSubmission() const;
    /// The quote key `quote` was made for.
    std::optional<QString> quotedFor;

    std::optional<QString> orderRef;

private:
    PodOrderState& m_state;
};

/// The progress of a running order: its steps and their share, the upload and
/// check ticks, the progress dialog and the cancel.
class PodOrderRunProgress {
public:
    explicit PodOrderRunProgress(PodOrderState& state);
    ~PodOrderRunProgress();

    /// The caller's start of a run: busy, no status, no cancel, a new progress of `plan`.
    void beginProgress(const PodStepPlan& plan);
    /// Moves to the next step; throws Cancelled after a cancel.
    void beginStep(const QString& label);
    /// Throws Cancelled after a cancel.
    void stepProgress(double fraction);
    void stepDetail(const QString& text);
    /// The upload's progress callback.
    void transferProgress(qint64 sent, qint64 total);
    /// Progress while Lulu checks a file; throws Cancelled after a cancel.
    void validationTick(const QString& label, std::chrono::milliseconds elapsed);
    /// Opens the progress dialog over `parent` (the screen when null).
    void showProgressDialog(QWidget* parent = nullptr);
    /// Stops the tick, closes the dialog and drops the progress.
    void endProgress();
    /// The dialog's cancel button.
    void requestCancel();
    /// The clock of the screen (the system's unless the services give one).
    TimerSource& timers() const;

    std::optional<PodOrderProgress> progress;
    std::unique_ptr<Timer> stepTimer;
    int tick = 0;
    bool cancelRequested = false;
    QPointer<QWidget> progressDialogContext;

private:
    /// Adds 1 to `tick` and tells the dialog.
    void bumpTick();

    PodOrderState& m_state;
};

/// The product codes of the order: the code per print service as the book
/// keeps it, the configurators that compose one, the proof mode and the
/// book's epubli settings.
class PodOrderCodes {
public:
    explicit PodOrderCodes(PodOrderState& state) : m_state(state) {}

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

    PodSkuMap skuMap;
    QString skuCtrl;
    QString providerName;

private:
    PodOrderState& m_state;
};

/// The state of the print order screen: the product choice, quantity and
/// proof mode, shipping, quote and tiers, the order log and what all topics
/// share (the book, the services, the texts, the change notification). Each
/// further topic is a part the state owns and hands out (`delivery()`,
/// `printFiles()`, `geometry()` …); a part reaches what stays shared through
/// the state. Start-up, form memory and close are in pod_order_state.cpp.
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
    /// The stored order the screen was opened to print again, if any.
    const std::optional<PodOrderRecord>& reprintOf() const { return m_reprintOf; }

    /// The widget the state's dialogs and messages belong to (the screen).
    QWidget* host() const;
    /// The print service in use.
    PodProviderKind activeKind() const;

    // The parts, each owning one topic's fields and operations; they live as
    // long as the state. A const state hands them out too: the views read
    // them, the operations change them.
    PodOrderAddress& delivery() const { return *m_delivery; }
    PodOrderCodes& productCodes() const { return *m_productCodes; }
    PodOrderEpubli& epubli() const { return *m_epubli; }
    PodOrderGeometry& geometry() const { return *m_geometry; }
    PodOrderPrintFiles& printFiles() const { return *m_printFiles; }
    PodOrderRunProgress& run() const { return *m_run; }
    PodOrderCart& cart() const { return *m_cart; }
    PodOrderPayment& billing() const { return *m_billing; }
    PodOrderPlacement& placement() const { return *m_placement; }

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

    // --- checks: preflight, image resolution, format fit (pod_order_state_checks.cpp)
    /// The whole-book print check under a progress dialog over `context`;
    /// none when it failed (error snack) or the screen closed meanwhile.
    QFuture<std::shared_ptr<const PreflightReport>> runPreflight(QWidget* context);
    /// Runs the print check and shows its report.
    QFuture<void> openPreflight(QWidget* context);
    /// "{label} – {dpi} dpi" for the cover and every book scene whose image
    /// is below 300 dpi printed full-page (long side against long side);
    /// unreadable images are left out. Reads one header after the other off the UI thread.
    QFuture<QStringList> lowResImages() const;
    /// The pixel size from the encoded header, without decoding; none when unreadable.
    static std::optional<QSize> imageSize(const QString& file);
    /// The low-resolution question; true: order anyway.
    QFuture<bool> confirmLowRes(QWidget* context, const QStringList& entries);
    /// Book scenes without an image file set.
    int scenesWithoutImage() const;
    /// The card's warnings in their order; the standing 300 dpi line last.
    QStringList preflightWarnings() const;
    /// The label of the binding the order is printed with (from the product code).
    QString bindingLabel() const;
    /// The format fit of the book against the product of `kind`; none: nothing to say.
    std::optional<PodFormatVerdict> formatFit(PodProviderKind kind) const;
    /// Asks, then sets the book's page format to `format` and redraws.
    QFuture<void> switchBookFormat(PdfFormat format, QWidget* context);

    // --- previews and saved print PDFs (pod_order_previews.cpp) --------------
    /// The book title as a file name ("Buch" when nothing is left).
    QString fileStem() const;
    QFuture<void> previewInterior(QWidget* context);
    QFuture<void> previewCoverPdf(QWidget* context);
    /// Renders page 1 of the wrap cover at 110 dpi and shows it with its guides.
    QFuture<void> previewCover(QWidget* context);
    QFuture<void> saveInteriorPdf(QWidget* context);
    QFuture<void> saveCoverPdf(QWidget* context);
    /// Builds and flattens, then asks for the target and writes it safely;
    /// ".pdf" is appended unless the name ends with it (any case).
    QFuture<void> savePdf(QWidget* context, const QString& stem, std::function<QFuture<QByteArray>()> build);
    /// The parts above: the order's own, made on first use, unless set.
    PodPreviewParts& previewParts();
    void setPreviewParts(std::unique_ptr<PodPreviewParts> parts) { m_previewParts = std::move(parts); }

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

    // --- the fields the topics share ------------------------------------
    BookBinding binding = BookBinding::paperback;
    PrintColor color = PrintColor::color;
    PaperType paper = PaperType::standard;
    EpubliPaper epubliPaper = EpubliPaper::white140;
    PodShippingLevel shipping = PodShippingLevel::priority;
    QString qtyCtrl = QStringLiteral("1");
    std::optional<PodQuote> quote;
    std::optional<QList<PodShippingOption>> shippingOptions;
    bool busy = false;
    std::optional<QString> status;
    bool proof = false;
    std::optional<QMap<int, PodQuote>> tiers;
    bool loadingTiers = false;
    std::optional<PodOrderLog> log;
    SettingsService* settings = nullptr;

signals:
    /// Something the form shows changed.
    void changed();
    /// The progress dialog should redraw (the `tick` notifier).
    void ticked();

private:
    /// The page format change once the switch was confirmed.
    QFuture<void> applyBookFormat(PdfFormat format, QPointer<QWidget> where, const QString& target);

    BookEditorProvider& m_book;
    PodOrderScreenServices m_services;
    std::optional<int> m_quantity;
    std::optional<PodOrderRecord> m_reprintOf;
    std::unique_ptr<PodPreviewParts> m_previewParts;
    bool m_closed = false;
    bool m_restored = false;
    std::unique_ptr<PodOrderAddress> m_delivery = std::make_unique<PodOrderAddress>(*this);
    std::unique_ptr<PodOrderPrintFiles> m_printFiles = std::make_unique<PodOrderPrintFiles>(*this);
    std::unique_ptr<PodOrderGeometry> m_geometry = std::make_unique<PodOrderGeometry>(*this);
    std::unique_ptr<PodOrderEpubli> m_epubli = std::make_unique<PodOrderEpubli>(*this);
    std::unique_ptr<PodOrderCart> m_cart = std::make_unique<PodOrderCart>(*this);
    std::unique_ptr<PodOrderPayment> m_billing = std::make_unique<PodOrderPayment>(*this);
    std::unique_ptr<PodOrderPlacement> m_placement = std::make_unique<PodOrderPlacement>(*this);
    std::unique_ptr<PodOrderRunProgress> m_run = std::make_unique<PodOrderRunProgress>(*this);
    std::unique_ptr<PodOrderCodes> m_productCodes = std::make_unique<PodOrderCodes>(*this);
};
