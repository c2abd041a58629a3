#pragma once

#include "screens/pdf_preview/preview_types.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class LayoutVisibilityProvider;
class PdfExportService;
class PrintPreflight;
class PrintSink;
class TimerSource;
struct ImprintInfo;

/// How one preview is opened; fixed for the life of the screen. Without a
/// cover or document builder the screen builds the book's interior itself.
struct PdfPreviewParams {
    /// The open book; required.
    BookEditorProvider* provider = nullptr;
    /// Guides drawn over the pages; also offers the guide and print-colour chips.
    std::optional<SafeZoneGuides> safeZoneGuides;
    /// Saved and printed bytes lose their transparency first.
    bool flattenOnExport = false;
    /// Cover mode: makes the cover PDF for the chosen part.
    CoverBuilder coverBuilder;
    /// The book has back-cover content (offers the back-cover parts).
    bool hasBackCover = false;
    /// Offers the whole wrap cover ("Gesamtcover").
    bool allowWrapCover = false;
    /// First part of the file name in cover mode.
    std::optional<QString> coverFileBase;
    /// The paper format of the interior; none: the book's own.
    std::optional<QString> pageFormatName;
    /// None shows "PDF-Export".
    std::optional<QString> title;
    /// The file name offered in document and interior mode.
    std::optional<QString> fileName;
    /// Document mode: makes the PDF from the current layout.
    DocumentBuilder documentBuilder;
    /// In document mode, shows the interior layout options.
    bool documentLayoutOptions = false;
    /// Prefix of the caller's own preference keys.
    QString prefsPrefix = QStringLiteral("pdfPreview");
    /// Cover placement and page numbering; none: read from the preferences.
    std::optional<PreviewLayout> initialLayout;
    std::optional<int> expectedPageCount;
    /// The book's own PDF: saving and printing refuse a blocked account.
    bool isBookExport = false;

    PreviewMode mode() const
    {
        return coverBuilder ? PreviewMode::cover : documentBuilder ? PreviewMode::document : PreviewMode::interior;
    }
};

/// The printer the user picked in the system print dialog.
struct PrinterChoice {
    QString printerName;
    int copies = 1;
};

/// What the preview reads and opens of the program; the app implements it once.
class PdfPreviewHost {
public:
    virtual ~PdfPreviewHost() = default;

    /// The signed-in account is blocked (false while nobody is signed in).
    virtual bool accountBlocked() const = 0;
    /// The imprint settings of interior and cover builds.
    virtual ImprintInfo imprint() const = 0;
    /// The file of an image of any book (publisher covers); none: not there.
    virtual std::optional<QString> resolveImage(const QString& bookId, const std::optional<QString>& name) const = 0;
    /// The spine editor of the open book; the future ends when it closes.
    virtual QFuture<void> editSpine(QWidget* context, BookEditorProvider& book) = 0;
};

/// The desktop side of saving and printing: the file chooser, the file
/// writes, the print dialog, the flattening of the exported bytes and the
/// upscale question. The standard ones are the system's and the program's
/// own; a test overrides what it scripts.
class PdfPreviewDesktop {
public:
    virtual ~PdfPreviewDesktop() = default;
    /// A file to write (title, suggested name, filter); none when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                            const QString& filter);
    /// Writes the bytes; the reason on failure, none on success.
    virtual std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);
    /// The system print dialog: the choice once it closes, none when cancelled.
    virtual QFuture<std::optional<PrinterChoice>> pickPrinter(QWidget* parent);
    /// Removes transparency from the exported bytes.
    virtual QFuture<QByteArray> flatten(const QByteArray& pdf);
    /// A yes/no question (title, message, confirm label) that `prefs` may
    /// skip by its "Nicht mehr fragen" key.
    virtual QFuture<bool> confirm(QWidget* parent, LayoutPrefs* prefs, const QString& title, const QString& message,
                                  const QString& confirm, const QString& dontAskAgainKey);
};

/// What the preview reaches of the program. The app makes one set at
/// start-up and hands it to whoever opens a preview; tests build their own.
struct PdfPreviewDeps {
    LayoutPrefs* prefs = nullptr;
    /// The one print PDF service (interior mode).
    PdfExportService* pdf = nullptr;
    /// Timers and the clock; null: the system's.
    TimerSource* timers = nullptr;
    /// The app's help-text switch (the wheel hint); null: shown.
    LayoutVisibilityProvider* visibility = nullptr;
    /// None: nobody is signed in, the default imprint, no covers of other
    /// books, and the "Buchrücken" chip is not offered.
    std::shared_ptr<PdfPreviewHost> host;
    /// The print check; null: "Druckprüfung" is not offered.
    std::shared_ptr<PrintPreflight> preflight;
    /// Where printed bytes go; null: "Drucken" is not offered.
    std::shared_ptr<PrintSink> printSink;
    /// Saving and printing; null: neither is offered (the flattening and
    /// the question are then the standard ones).
    std::shared_ptr<PdfPreviewDesktop> desktop;
    /// Rasters a PDF page by page; empty: the built-in QtPdf raster.
    PdfRasterer raster;

    /// The standard desktop and the system's printers.
    static PdfPreviewDeps standard();
};

class PdfPreviewScreenPrivate;

/// The one screen through which every PDF of the program is looked at before
/// it is saved or printed: it builds the PDF in memory, rasters each page,
/// shows the pages, offers the print settings that shape the PDF and
/// rebuilds it, checks, saves and prints the newest bytes.
class PdfPreviewScreen : public QWidget {
    Q_OBJECT
public:
    PdfPreviewScreen(PdfPreviewParams params, PdfPreviewDeps deps, QWidget* parent = nullptr);
    ~PdfPreviewScreen() override;

    const PdfPreviewParams& params() const;
    PdfPreviewScreenPrivate& state() const { return *d; }

signals:
    /// The screen asks to be closed ("Zurück zum Buch").
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<PdfPreviewScreenPrivate> d;
};

/// Shows `screen` as the modal screen "pdfPreview" (at most 1280 × 900) over
/// `context`'s window; returns when it is closed.
void openPdfPreview(QWidget* context, PdfPreviewScreen* screen);
/// Makes the screen from `params` and `deps` and shows it.
void openPdfPreview(QWidget* context, PdfPreviewParams params, PdfPreviewDeps deps);
