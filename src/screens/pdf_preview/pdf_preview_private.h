#pragma once

#include "screens/pdf_preview/page_viewer.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/preview_progress.h"
#include "services/pdf/export_inventory.h"

#include <QHash>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <memory>
#include <optional>

class PreviewBleedStepper;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class Timer;
struct BookDetailsUpdate;

/// The state and actions of one preview screen. The actions are public so
/// that the screen's controls and the tests drive the same code.
class PdfPreviewScreenPrivate : public QObject {
    Q_OBJECT
public:
    PdfPreviewScreenPrivate(PdfPreviewScreen* screen, PdfPreviewParams params, PdfPreviewDeps deps);
    ~PdfPreviewScreenPrivate() override;

    void start();
    const PdfPreviewParams& params() const { return m_params; }
    LayoutPrefs* prefs() const { return m_deps.prefs; }
    /// The screen closes: a pending bleed width is stored, the clock stops.
    void shutdown();

    /// The page viewer's state: how the pages are laid out (one, spreads or
    /// the grid), the zoom, hover previews in the grid and the print
    /// overlays. Mode, zoom and hover are kept in the layout prefs.
    class Paging {
    public:
        explicit Paging(PdfPreviewScreenPrivate& d) : d(d) {}
        /// Takes the kept mode, zoom and hover choice.
        void load();
        void setViewMode(PreviewViewMode mode);
        void setZoom(double zoom);
        void setHoverPreview(bool on);
        /// A page picked in the grid opens on its own.
        void openPageFromGrid(int index);
        void setSafeZone(bool on);
        void setPrintSimulation(bool on);
        PreviewViewMode viewMode() const { return m_viewMode; }
        double zoom() const { return m_zoom; }
        bool hoverPreview() const { return m_hoverPreview; }
        bool safeZone() const { return m_safeZone; }
        bool printSimulation() const { return m_printSimulation; }
        /// Puts the layout, zoom and overlays into the viewer's state.
        void fill(PageViewerState& state) const;

    private:
        PdfPreviewScreenPrivate& d;
        PreviewViewMode m_viewMode = PreviewViewMode::single;
        double m_zoom = 1;
        bool m_hoverPreview = true;
        bool m_safeZone = true;
        bool m_printSimulation = false;
    };
    Paging& paging() { return m_paging; }

    // Builds.
    /// A rebuild; a busy one disables the print settings until it is done.
    void rebuild(bool busy);
    bool isBuilding() const { return m_running || m_pendingGen.has_value(); }
    /// The newest build has made its bytes: saving and printing may use them.
    bool exportReady() const { return m_bytes.has_value() && m_bytesGen == m_latestGen; }
    const std::optional<QByteArray>& bytes() const { return m_bytes; }
    const std::optional<QList<PreviewPage>>& pages() const { return m_pages; }
    const std::optional<QString>& error() const { return m_error; }
    /// Number of builds handed to the builder or the service so far.
    int buildsStarted() const { return m_buildsStarted; }

    // Print settings.
    void setCoverPos(CoverPos pos);
    void setBackCoverPos(CoverPos pos);
    CoverPos coverPos() const { return m_coverPos; }
    CoverPos backCoverPos() const { return m_backPos; }
    void togglePageNumbers();
    void chooseLineHeight(double value);
    /// One stepper press on the interior bleed (or, in cover mode, the cover bleed).
    void stepBleed(int direction);
    /// A width from the width dialog, applied at once.
    void applyBleedWidth(double mm);
    double bleedMm() const { return m_bleedMm; }
    bool debouncePending() const;
    void togglePrintVersion();
    bool busy() const { return m_busy; }

    // Cover mode.
    void chooseCoverSel(CoverSel sel);
    CoverSel coverSel() const { return m_coverSel; }
    void toggleCoverBleed();
    bool coverBleed() const { return m_coverBleed; }
    void applyCoverPageSize(std::optional<int> width, std::optional<int> height);

    /// The checks of the newest build: scene pictures too coarse for print
    /// (and their upscaling), files the build could not find, texts that do
    /// not fit their page, and the print preflight.
    class Checks {
    public:
        explicit Checks(PdfPreviewScreenPrivate& d) : d(d) {}
        int lowResCount() const { return m_lowRes; }
        bool upscaling() const { return m_upscaling; }
        /// Asks, then upscales the coarse pictures and rebuilds.
        void upscaleLowRes();
        /// Checks the built pages for print, with a progress dialog, and shows the report.
        void runPreflight();
        /// The scene pages of the newest interior build whose text does not fit.
        const QList<PdfTextCut>& textCuts() const { return m_textCuts; }
        void setTextCuts(const QList<PdfTextCut>& cuts) { m_textCuts = cuts; }
        /// The files the newest interior build could not find.
        const QList<MissingExportFile>& missingFiles() const { return m_missingFiles; }
        void setMissingFiles(const QList<MissingExportFile>& files) { m_missingFiles = files; }
        /// Counts the coarse pictures of a print version (none otherwise).
        void checkResolution(int generation);

    private:
        void startUpscale();

        PdfPreviewScreenPrivate& d;
        int m_lowRes = 0;
        QList<PdfTextCut> m_textCuts;
        QList<MissingExportFile> m_missingFiles;
        bool m_upscaling = false;
    };
    Checks& checks() { return m_checks; }

    // Saving, printing.
    void save();
    void print();
    QString fileName() const;

    const PreviewProgress& progress() const { return m_progress; }

    // Widgets, for the screen and its tests.
    PageViewer* viewer() const { return m_viewer; }
    QToolButton* button(const QString& name) const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyText() const { return m_bodyText; }
    QWidget* busyStrip() const { return m_busyStrip; }
    QWidget* missingBanner() const { return m_missingBanner; }
    QWidget* textCutBanner() const { return m_textCutBanner; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    PreviewBleedStepper* stepper() const { return m_stepper; }

private:
    /// Redraws everything from the state.
    void refresh();
    /// Stores `update` in the book, then rebuilds once the book holds it.
    void updateThenRebuild(const BookDetailsUpdate& update, bool busy);
    PreviewLayout currentLayout() const;
    void toggleDropCap();
    void toggleBleed();
    void editSpine();
    /// The bytes to save or print (flattened when asked); none before the first build.
    QFuture<std::optional<QByteArray>> exportBytes();
    void printOn(const PrinterChoice& printer);
    std::pair<double, double> trimSizeMm() const;
    QString progressText() const;
    void buildUi();
    void rebuildChips();
    void refreshProgress();
    void startBuild(int generation);
    void finishBuild(int generation);
    QFuture<QByteArray> makeBytes(int generation);
    QFuture<QByteArray> makeInteriorBytes(int generation);
    void onBuildProgress(int generation, const PdfBuildProgress& progress);
    void startClock();
    void stopClock();
    void restartDebounce();
    void applyDebounced();
    bool accountRefuses();
    /// The desktop in use: the deps' one, else the standard one (which only
    /// flattens and asks: without a desktop nothing is saved or printed).
    PdfPreviewDesktop& desktop();
    void storePref(const QString& key, double value);
    PreviewPhaseUnits phaseUnits() const;
    QList<Scene> visibleScenes() const;
    BookEditorProvider& book() const { return *m_params.provider; }
    TimerSource& timers() const;
    void say(const QString& text, int kind);

    PdfPreviewScreen* q;
    QPointer<PdfPreviewScreen> m_guard;
    PdfPreviewParams m_params;
    PdfPreviewDeps m_deps;

    Paging m_paging{*this};
    CoverPos m_coverPos = CoverPos::start;
    CoverPos m_backPos = CoverPos::end;
    bool m_pageNumbers = true;
    CoverSel m_coverSel = CoverSel::both;
    bool m_coverBleed = false;
    double m_coverBleedMm = 0;
    std::optional<int> m_coverW;
    std::optional<int> m_coverH;
    double m_bleedMm = 0;
    bool m_printVersion = false;
    bool m_busy = false;
    Checks m_checks{*this};

    PreviewProgress m_progress;
    std::unique_ptr<Timer> m_clock;
    std::unique_ptr<Timer> m_debounce;

    int m_latestGen = 0;
    int m_buildsStarted = 0;
    bool m_running = false;
    std::optional<int> m_pendingGen;
    std::optional<QByteArray> m_bytes;
    int m_bytesGen = -1;
    std::optional<QList<PreviewPage>> m_pages;
    std::optional<QString> m_error;
    /// The newest build has shown its result (pages or error).
    bool m_latestDone = false;
    std::shared_ptr<QPromise<QList<PreviewPage>>> m_pagesPromise;
    QFuture<QList<PreviewPage>> m_pagesFuture;
    bool m_closed = false;

    QLabel* m_title = nullptr;
    QHash<QString, QToolButton*> m_buttons;
    QWidget* m_chipScroll = nullptr;
    QWidget* m_chipBar = nullptr;
    QWidget* m_missingBanner = nullptr;
    QLabel* m_missingText = nullptr;
    QWidget* m_lowResBanner = nullptr;
    QLabel* m_lowResText = nullptr;
    QWidget* m_textCutBanner = nullptr;
    QLabel* m_textCutText = nullptr;
    QWidget* m_busyStrip = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QLabel* m_busyText = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_waiting = nullptr;
    QProgressBar* m_waitBar = nullptr;
    QLabel* m_waitText = nullptr;
    QLabel* m_bodyText = nullptr;
    PageViewer* m_viewer = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_wheelHint = nullptr;
    PreviewBleedStepper* m_stepper = nullptr;
    QString m_chipSignature;
};
