#pragma once

#include "screens/pdf_preview/pdf_export_choice.h"
#include "screens/pdf_preview/pdf_preview_requests.h"
#include "widgets/small_dialogs.h"

#include <QColor>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class AppLocalizations;
class AudiobookExporter;
class BookEditorProvider;
class CloudProvider;
class EpubExportService;
class PodProvider;
class QDialog;
class QWidget;
class SettingsProvider;
class SettingsService;
struct BookDetailsUpdate;
struct ExportFileNeeds;
struct Project;

/// The platform dialogs the hub asks through.
class ExportHubDialogs {
public:
    virtual ~ExportHubDialogs() = default;
    /// A target file (title, allowed extension without dot, suggested name); none when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& extension,
                                            const QString& suggestedName) = 0;
    /// A folder; none when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title) = 0;
    /// Opens a file or folder with the system's default application.
    virtual void openPath(const QString& path) = 0;
    /// The options of the scene list once asked; none when cancelled. The
    /// answer is cancelled when its dialog goes unanswered.
    virtual QFuture<std::optional<SceneListOptions>> sceneListOptions(QWidget* parent) = 0;
};

/// The system's file dialogs and default application; tests derive from it
/// to answer some of them.
class PlatformExportDialogs : public ExportHubDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& extension,
                                    const QString& suggestedName) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title) override;
    void openPath(const QString& path) override;
    QFuture<std::optional<SceneListOptions>> sceneListOptions(QWidget* parent) override;
};

/// The PDF side of the hub: the format dialog and the previews. The app
/// implements it over its PDF preview, tests put a fake in.
class ExportPdfHost {
public:
    virtual ~ExportPdfHost() = default;
    /// The PDF format dialog for the book; none when nothing was chosen.
    virtual QFuture<std::optional<PdfExportChoice>> pickPdfFormat(QWidget* where, BookEditorProvider& book) = 0;
    virtual void openPdfPreview(QWidget* where, BookEditorProvider& book, const PdfPreviewRequest& request) = 0;
    /// Writes pending saves and opens the cover PDF preview.
    virtual void coverPdfPreview(QWidget* where, BookEditorProvider& book) = 0;
    virtual void openSceneListPdf(QWidget* where, BookEditorProvider& book, const SceneListPdfRequest& request) = 0;
};

/// The hub's targets outside the book's files: the film and the print order.
class ExportHubHost {
public:
    virtual ~ExportHubHost() = default;
    virtual void runFilmExport(QWidget* where, BookEditorProvider& book, double secondsPerPage) = 0;
    /// The print order screen is there.
    virtual bool offersPrintOrder() const = 0;
    virtual void orderPrintedBook(QWidget* where, BookEditorProvider& book) = 0;
};

/// What the export hub reaches. A target left null takes its option away.
struct ExportHubDeps {
    /// The remembered consent and the default imprint.
    SettingsService* settings = nullptr;
    SettingsProvider* settingsProvider = nullptr;
    CloudProvider* cloud = nullptr;
    PodProvider* pod = nullptr;
    EpubExportService* epub = nullptr;
    AudiobookExporter* audiobook = nullptr;
    /// Null: neither the PDF nor the scene list is offered.
    std::shared_ptr<ExportPdfHost> pdfPreview;
    /// Null: neither the film nor the print order is offered.
    std::shared_ptr<ExportHubHost> host;
    std::shared_ptr<ExportHubDialogs> dialogs = std::make_shared<PlatformExportDialogs>();
};

/// One option of the sheet.
struct ExportOption {
    QString key;
    QString glyph;
    QRgb accent = 0;
    QString title;
    QString subtitle;
    bool operator==(const ExportOption&) const = default;
};

/// The conditions the options depend on.
struct ExportOptionState {
    bool printAvailable = false;
    bool admin = false;
    bool voiceSetting = true;
    bool visibleNarration = false;
    /// The targets that are there.
    bool pdf = true, epub = true, film = true, audiobook = true, print = true;
};

/// The options in their fixed order, each only when its condition holds.
QList<ExportOption> exportHubOptions(const AppLocalizations& t, const ExportOptionState& state);
/// The conditions for this book from the hub's holders.
ExportOptionState exportOptionState(const ExportHubDeps& deps, const BookEditorProvider& book);

/// `path` with ".<extension>" appended unless it ends so already (any letter case).
QString withExportExtension(const QString& path, const QString& extension);
/// The base of the scene list's file name: the title with < > : / \ | ? * "
/// replaced by "_", trimmed, "Kinderbuch" when empty; then "-Szenenliste".
QString sceneListFileBase(const QString& title);
/// The seconds per page of the film: the book's cinema setting, else 12.
double filmSecondsPerPage(const Project& project);
/// The bleed settings to store before a PDF export; none when nothing changed.
/// The cover bleed is compared and stored only when the target is not the interior.
std::optional<BookDetailsUpdate> pdfBleedUpdate(const Project& project, const PdfExportChoice& choice);

/// The export flows of the open book. Each checks after every awaited step
/// that `context` still lives and stops silently when not; the futures end
/// when the flow is over.
namespace exporthub {

/// The sheet "Exportieren", then the chosen export.
QFuture<void> openExport(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps);
/// True at once when accepted before; else asks "Hinweis zu KI-Bildern" and
/// stores the acceptance only on "Verstanden".
QFuture<bool> ensureExportConsent(QWidget* context, SettingsService* settings);
/// Names every file the export needs but the book's folder lacks and asks
/// whether to go on ("exportMissingFiles"); true at once when none is missing.
QFuture<bool> confirmMissingFiles(QWidget* context, BookEditorProvider& book, ExportFileNeeds needs);
QFuture<void> openPdf(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps);
QFuture<void> exportEpub(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps);
/// The book archive as ZIP.
QFuture<void> exportArchive(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps);
QFuture<void> exportSceneList(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps);

/// Writes `bytes` to `path` through a file written aside, so that a failure
/// leaves no partial file; the German error text on failure, else empty.
QString writeExportFile(const QString& path, const QByteArray& bytes);

} // namespace exporthub
