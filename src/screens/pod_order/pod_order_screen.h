#pragma once

#include "models/user_profile.h"
#include "models/pod_order_record.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AddressLookupService;
class BookEditorProvider;
class CloudProvider;
class LayoutPrefs;
class PaymentService;
class PdfExportService;
struct PdfPreviewDeps;
class PodOrderCommitter;
class PodUploadService;
class TimerSource;
class PodProvider;
class ProjectListProvider;
class QUrl;
class QWidget;
class SettingsProvider;
class SettingsService;

/// Loads another book of the library for the print order's cart.
class PodCartBookLoader {
public:
    virtual ~PodCartBookLoader() = default;
    virtual QFuture<std::shared_ptr<BookEditorProvider>> loadCartBook(const QString& bookId) = 0;
};

/// What the print order reaches of the desktop: the folder chooser, the
/// system's opener of addresses and folders and the clipboard.
class PodDesktop {
public:
    virtual ~PodDesktop() = default;
    /// A folder to write into (title, start folder); none when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    /// Opens a web address or a folder's file address; false when that failed.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void copyText(const QString& text) = 0;
};

/// The system's folder dialog, QDesktopServices and clipboard.
class PodSystemDesktop : public PodDesktop {
public:
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    bool openUrl(const QUrl& url) override;
    void copyText(const QString& text) override;
};

/// The app-wide objects the print order screen works with; the app makes
/// them once at start and opens every print order screen with them.
struct PodOrderScreenServices {
    PodProvider* pod = nullptr;
    /// The remembered order form and address book.
    SettingsService* settings = nullptr;
    /// The default imprint (recipient name and e-mail of a new form).
    SettingsProvider* settingsProvider = nullptr;
    LayoutPrefs* prefs = nullptr;
    /// Builds the print files (interior, wrap cover).
    PdfExportService* pdf = nullptr;
    /// Puts the print files into the backend storage.
    PodUploadService* upload = nullptr;
    /// The clock of the progress tick and the logs; null: the system's.
    TimerSource* timers = nullptr;
    /// Makes the screen's own address look-up; empty: one with the deployment's directories.
    std::function<std::unique_ptr<AddressLookupService>()> makeAddressLookup;
    /// The library the cart offers further books from; null: none offered.
    ProjectListProvider* projects = nullptr;
    /// Loads another book of the library for the cart; null: no books offered.
    std::shared_ptr<PodCartBookLoader> cartBooks;
    /// Collects the buyer's payment; null: the stand-by (nothing can be paid).
    PaymentService* payment = nullptr;
    /// Places and records orders beyond the screen's life (owned by the app).
    PodOrderCommitter* committer = nullptr;
    /// The signed-in user's profile, whose role decides whether an order is
    /// paid through PayPal; null or no profile: autor.
    CloudProvider* cloud = nullptr;
    /// The browser, the folder chooser and the clipboard; null: PodSystemDesktop.
    std::shared_ptr<PodDesktop> desktop;
    /// What the print file previews reach of the program; none: the bare preview.
    std::shared_ptr<const PdfPreviewDeps> preview;

    bool isComplete() const { return pod && settings; }
};

/// Opens the modal print order screen "podOrder" (at most 900 × 820) for the
/// open book and returns at once; the future ends when it has closed and its
/// close-time writes to the book have ended (ended already when the print
/// services are missing), and only from then on may the caller dispose of
/// the book.
/// `quantity` pre-fills the quantity over the remembered one; `reprintOf` is
/// the id of a stored order whose print files are printed again (both only
/// from the orders list). The book holder is never disposed.
QFuture<void> showPodOrderScreen(QWidget* parent, BookEditorProvider& book, const PodOrderScreenServices& services,
                                 std::optional<int> quantity = {}, std::optional<QString> reprintOf = {});

/// As above with the given services and the order record itself.
QFuture<void> showPodOrderScreenWith(QWidget* parent, BookEditorProvider& book,
                                     const PodOrderScreenServices& services, std::optional<int> quantity = {},
                                     std::optional<PodOrderRecord> reprintOf = {});
