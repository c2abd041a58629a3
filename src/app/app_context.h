#pragma once

#include "providers/theme_provider.h"
#include "services/backend/cloud_config.h"
#include "widgets/navigation/navigator.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

class ActiveCinemaExit;
class AiUsageProvider;
class AudioRecorder;
class BackendClient;
class AuthorListProvider;
class IsbnPoolProvider;
class AppDatabase;
class BackupService;
struct CinemaScreenEnv;
struct SpecialPagesEnv;
struct PdfPreviewDeps;
class ImageViewerPeers;
class BookDesignPeers;
class DesignerCinemaPeers;
class PromptBlockGuides;
class CachedSecureStore;
class CloudProvider;
class PodProvider;
class PodCommitLayer;
class PodOrderCommitter;
class PodOrderJournal;
class DriftProjectRepository;
class FeedbackBadgeProvider;
class FeedbackService;
class LayoutPrefs;
class LayoutVisibilityProvider;
class OpenBookRegistry;
class ManagedAiService;
class ManagedImageService;
class ManagedKeyService;
class OpenAiClient;
class StoryAnalysisService;
class StoryToolsService;
class ImageGenerationPolicy;
class ImageGenerationService;
class ProjectListProvider;
class ProjectRepository;
class QNetworkAccessManager;
class QWidget;
class RepositoryExecutor;
class SettingsProvider;
class SettingsService;
class TtsService;
class LanguageToolService;
class ScreenshotController;
class PdfExportService;
class PrintPreflight;
class PodUploadService;
class FxRateService;
class AuthService;
class BackendClient;
class PaymentService;
class ProfileService;
class AdminService;
class SyncService;
class RealtimeClient;

/// The theme settings read and written through the settings store.
class SettingsThemeStore final : public ThemeSettings {
public:
    explicit SettingsThemeStore(SettingsService& settings) : m_settings(settings) {}
    std::optional<QString> getPaletteId() override;
    std::optional<QString> getThemeMode() override;
    QString getUiFont() override;
    void setPaletteId(const QString& id) override;
    void setThemeMode(const QString& mode) override;
    void setUiFont(const QString& font) override;

private:
    SettingsService& m_settings;
};

/// Everything start-up builds, owned for the whole run and handed to the
/// views explicitly. Members that are null were not built (their part of
/// start-up failed and the program goes on without them).
class AppContext {
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    std::unique_ptr<LayoutPrefs> prefs;
    /// The screenshot mode over `prefs`; made before the first view.
    std::unique_ptr<ScreenshotController> screenshots;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<BackupService> backup;
    QFuture<void> backupRun;
    /// Loaded once at start; the settings below read and write its memory copy.
    std::unique_ptr<CachedSecureStore> secureStore;
    std::unique_ptr<SettingsService> settings;
    std::optional<QString> imagesRoot;
    /// The one ordered worker for repository work (live queries, list loads);
    /// made before the repository and its users, idle and gone after them.
    std::unique_ptr<RepositoryExecutor> executor;
    std::unique_ptr<DriftProjectRepository> repository;
    std::unique_ptr<SettingsThemeStore> themeSettings;
    std::unique_ptr<AiUsageProvider> aiUsage;
    std::unique_ptr<ThemeProvider> theme;

    CloudConfig cloudConfig;
    /// Fixed by start-up: a backend client was initialised.
    bool backendAvailable = false;
    /// The configuration is complete but the backend could not be reached.
    bool offline = false;
    std::unique_ptr<ManagedAiService> managedAi;
    std::unique_ptr<ManagedImageService> managedImages;
    std::unique_ptr<ManagedKeyService> managedKeys;
    /// The one AI gateway.
    std::unique_ptr<OpenAiClient> openAi;
    /// The text, vision and structured-output tools over `openAi`.
    std::unique_ptr<StoryToolsService> storyTools;
    /// Story splitting into scenes over `openAi`.
    std::unique_ptr<StoryAnalysisService> storyAnalysis;
    /// What the image service asks of the settings and the backend; outlives it.
    std::unique_ptr<ImageGenerationPolicy> imagePolicy;
    std::unique_ptr<ImageGenerationService> imageGeneration;
    std::unique_ptr<FeedbackService> feedback;

    std::unique_ptr<ProjectListProvider> projectList;
    /// The books open in this run; quitting flushes them before the database closes.
    std::unique_ptr<OpenBookRegistry> openBooks;
    std::unique_ptr<SettingsProvider> settingsProvider;
    std::unique_ptr<FeedbackBadgeProvider> feedbackBadge;
    /// The cloud session (nobody signed in until the cloud sign-in exists).
    std::unique_ptr<CloudProvider> cloud;
    /// The print-on-demand state (disabled without a print service).
    std::unique_ptr<PodProvider> pod;
    /// The editor's pane switches (made by the root view over `prefs`).
    std::unique_ptr<LayoutVisibilityProvider> layoutVisibility;
    /// What every presentation of the run reaches of the app (made with the cinema's routes).
    std::shared_ptr<CinemaScreenEnv> cinemaEnv;
    /// The exit of the open presentation, shared by the presentations and
    /// the shutdown (which leaves an open one instead of quitting).
    std::shared_ptr<ActiveCinemaExit> cinemaExit;
    /// What the designer's special pages and the presentation's imprint and
    /// author pages use of the program (made with the special pages' hooks).
    std::shared_ptr<SpecialPagesEnv> specialPages;
    /// What every PDF preview of the run reaches of the program; filled with
    /// the preview's openers, shared by everyone who opens a preview.
    std::shared_ptr<PdfPreviewDeps> pdfPreview;
    /// The views every image viewer of the run opens (made by the root view).
    std::unique_ptr<ImageViewerPeers> imageViewerPeers;
    /// The picture guides every prompt composer of the run opens (made by the root view).
    std::unique_ptr<PromptBlockGuides> blockGuides;
    /// The cover dialogs and the publisher programme the designer and the
    /// book editor open (made with the special pages' hooks).
    std::unique_ptr<BookDesignPeers> bookDesign;
    /// The presentation's views the designer's page extras and special pages
    /// show (made with the cinema's routes).
    std::unique_ptr<DesignerCinemaPeers> designerCinema;
    /// The one navigator of the run: every feature registers its routes here
    /// at start-up, and the screens open each other's through it.
    Navigator navigator;
    /// Makes an HTTP client for a service; start-up asks for one only for
    /// services that talk to the network.
    std::function<std::unique_ptr<QNetworkAccessManager>()> makeHttpClient;
    /// Makes the narration recorder over the platform's microphone.
    std::function<std::unique_ptr<AudioRecorder>()> makeAudioRecorder;

    /// The grammar check of the page text over the settings' LanguageTool account.
    std::unique_ptr<LanguageToolService> languageTool;

    /// The one print PDF service; every print build of the program runs on it.
    std::unique_ptr<PdfExportService> pdfExport;
    /// The managed authors and the ISBN pool, each followed once for the
    /// whole run (the book properties form picks from them).
    std::unique_ptr<AuthorListProvider> authorList;
    std::unique_ptr<IsbnPoolProvider> isbnPool;
    /// The print check of the PDF preview; none until start-up provides one.
    std::shared_ptr<PrintPreflight> printPreflight;
    /// The one print-file upload of the run (the stand-by without a backend client).
    std::unique_ptr<PodUploadService> podUpload;
    /// The one exchange-rate look-up of the run (US dollars to the user's currency).
    std::unique_ptr<FxRateService> fxRates;
    /// The one backend client (null without a complete configuration); every
    /// backend service runs over it, none owns it.
    std::shared_ptr<BackendClient> backendClient;
    /// The backend services; stand-bys unless the backend client started.
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<ProfileService> profile;
    std::unique_ptr<PaymentService> payment;
    std::unique_ptr<AdminService> admin;
    /// The realtime connection of the phone remote (null without a started
    /// backend); also the remote control's shared client while set.
    std::shared_ptr<RealtimeClient> realtime;
    /// Print orders in flight, on disk, and the committer that places and
    /// records them beyond the print order screen's life (made with its opener).
    std::unique_ptr<PodOrderJournal> podJournal;
    /// What the committer places and records through; outlives it.
    std::unique_ptr<PodCommitLayer> podCommitLayer;
    std::unique_ptr<PodOrderCommitter> podCommitter;

    ProjectRepository* projectRepository() const;
    /// The signed-in account is blocked (false without the cloud holder or a profile).
    bool accountBlocked() const;
    /// Speech synthesis over `openAi`, made at the first call (most sessions
    /// never read aloud); null without a gateway.
    TtsService* tts();
    /// The print-on-demand state holder, made at the first call with the
    /// settings and `backendClient`; its init starts then and is not awaited.
    PodProvider* podProvider();
    /// Makes `realtime` for the cloud configuration and hands it to the
    /// remote control; start-up calls it once the backend client started.
    void startRealtime();

private:
    std::unique_ptr<TtsService> m_tts;
};

/// The short note after an AI text action ("KI-Textaktion: ~… Tokens ·  ca. …")
/// or after a whole batch ("Pummelwicht fertig · ~… Tokens gesamt ·  ca. …").
QString aiCostHintText(qint64 tokens, const QString& formattedCost, bool summary);
