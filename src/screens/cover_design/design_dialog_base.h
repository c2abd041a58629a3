#pragma once

#include "models/series_template.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "records/tables.h"
#include "providers/book_editor/book_details_update.h"
#include "services/settings/layout_prefs.h"
#include "screens/cover_design/cover_design_env.h"
#include "screens/cover_design/cover_design_state.h"
#include "utils/cover_ink.h"
#include "utils/image_text_check.h"

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class BookEditorProvider;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;
struct Project;

/// The questions the design dialogs ask. Each answer ends once its dialog
/// has closed, and is cancelled when the asking widget went first; tests
/// answer at once.
class CoverDesignQuestions {
public:
    virtual ~CoverDesignQuestions() = default;

    /// A yes/no question (the panorama, leaving without saving).
    virtual QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                                  const QString& confirmLabel) = 0;
    /// The colour dialog of the background ("Hintergrund"); none when cancelled.
    virtual QFuture<std::optional<QString>> pickColor(QWidget* parent, const QString& hex, const QString& title,
                                                      const std::optional<QString>& image) = 0;
    /// The name of a new series template; none when cancelled.
    virtual QFuture<std::optional<QString>> askSeriesName(QWidget* parent) = 0;
};

/// The program's own dialogs for the design dialogs' questions.
class DialogCoverDesignQuestions : public CoverDesignQuestions {
public:
    QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                          const QString& confirmLabel) override;
    QFuture<std::optional<QString>> pickColor(QWidget* parent, const QString& hex, const QString& title,
                                              const std::optional<QString>& image) override;
    QFuture<std::optional<QString>> askSeriesName(QWidget* parent) override;
};

/// What tells the front-cover and the back-cover dialog apart inside their
/// shared frame.
struct DesignDialogKind {
    /// The book editor's image slot: "cover" or "back".
    QString asset;
    /// Start of the widgets' object names: "cover" or "back".
    QString prefix;
    /// Start of the preference keys: "coverDesign." or "backDesign.".
    QString prefsPrefix;
    QString title;
    QString adoptLabel;
    QString noDraftHint;
};

/// The frame both design dialogs share: title bar, split or narrow list,
/// the live preview with its tools, shop thumbnails and wrap panel, the
/// aspect hint, drafts, the lettering check, the panorama, series templates
/// and the close-always-saves rule. A dialog adds its state, its settings
/// list, its preview and the write of the book.
class CoverDesignDialogBase : public QWidget {
    Q_OBJECT
public:
    /// Where a luminance grid or a lettering check comes from: a draft's
    /// bytes (compared by identity) or the saved image's path.
    using Source = std::variant<std::monostate, std::shared_ptr<const QByteArray>, QString>;

    ~CoverDesignDialogBase() override;

    DesignViewFlags& viewFlags() { return m_flags; }

    /// Saves and closes with `generate`. A failed write keeps the dialog open
    /// with the error; the next close request then asks whether to leave
    /// without saving.
    QFuture<void> save(bool generate = false);
    /// Every close request but the dialog's own buttons (Ctrl+Backspace, the modal screen).
    void requestClose();
    bool isClosed() const { return m_closed; }
    std::optional<bool> result() const { return m_result; }

    // Drafts, lettering check and panorama.
    QFuture<void> makeDrafts();
    QFuture<void> adoptDraft();
    void discardDrafts();
    void chooseDraft(int index);
    void setDraftCount(int count);
    QFuture<void> checkLettering();
    QFuture<void> fixLettering();
    QFuture<void> runPanorama();
    const QList<std::shared_ptr<const QByteArray>>& drafts() const { return m_drafts; }
    std::shared_ptr<const QByteArray> currentDraft() const { return m_sample; }
    bool isGenerating() const { return m_generating; }
    bool isChecking() const { return m_checking; }
    std::optional<QString> errorText() const { return m_errorText; }
    /// The check result when it belongs to the current source.
    std::optional<ImageTextCheck> shownCheck();
    /// The texts the painted lettering must show.
    virtual QStringList expectedTexts() const = 0;
    /// The book with the dialog's unsaved values.
    virtual Project draftProject() const = 0;
    Source currentSource();
    const std::optional<coverink::CellLuminances>& cellLuminance() const { return m_cellLuminance; }

    // Series templates: applying changes only the dialog until it saves.
    void saveSeries();
    virtual void applySeries(const SeriesTemplate& chosen) = 0;
    std::optional<QString> appliedSeriesName() const { return m_appliedSeriesName; }

    /// Rebuilds both columns from the state (queued after every change).
    void rebuild();
    /// Rebuilds only the preview and its panels (typing, luminance, darkening).
    void refreshPreview();
    QWidget* previewColumn() const { return m_previewColumn; }
    QWidget* settingsColumn() const { return m_settingsColumn; }
    QWidget* preview() const { return m_preview; }

signals:
    /// Once, with the result, when the dialog has closed.
    void closed(bool generate);

protected:
    /// Without `questions` the dialog asks through its own dialogs; given
    /// ones must outlive it.
    CoverDesignDialogBase(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                          CoverDesignQuestions* questions, DesignDialogKind kind, QWidget* parent);

    /// The saved image of the dialog's slot.
    std::optional<QString> savedImage() const;
    /// Whether every draft takes the front cover along as reference.
    virtual bool useCoverReference() const { return false; }
    /// The settings the shared frame reads: painted or laid-over texts, the
    /// text colour (empty: follows the picture) and the background colour text.
    struct Basics {
        bool textInImage = false;
        QString textColor;
        QString colorHex;
    };
    virtual Basics basics() const = 0;
    virtual QString draftPrompt() const = 0;
    /// The one write of the book when the dialog closes.
    virtual QFuture<void> writeBook() = 0;
    /// The live preview; `bare` leaves out the heading and the guides.
    virtual QWidget* buildPreview(bool bare) = 0;
    virtual void buildSettings(QVBoxLayout* column) = 0;
    virtual QStringList extraLegend() const { return {}; }
    /// The series template of the dialog's values, named `name`.
    virtual SeriesTemplate seriesOf(const QString& name) const = 0;

    void scheduleRebuild();
    /// The image-mood section bound to the dialog's choices.
    QWidget* scenePanel(PromptChoices& scene, QWidget* host);
    /// Text colour, shadow and darkening bound to the dialog's fields.
    QWidget* textLookPanel(QString& textColor, bool& shadow, double& scrim, QWidget* host);
    /// Fills the picture part shared by the cover and back-cover prompts.
    template <class PromptInput>
    void fillPromptScene(PromptInput& in, const Project& draft, const PromptChoices& scene) const;
    /// Writes `update`, then, when given, `then` on the book as just updated.
    QFuture<void> writeBookThen(const BookDetailsUpdate& update,
                                std::function<QFuture<void>(BookEditorProvider&)> then);
    QString publisherName() const;
    QString printGuideMode() const;
    bool aiAllowed();
    QString objectName(const char* suffix) const { return m_kind.prefix + QLatin1String(suffix); }

    BookEditorProvider& m_book;
    std::shared_ptr<BookEditorProvider> m_bookHold;
    CoverDesignEnv m_env;
    bool m_allowGenerate;
    std::unique_ptr<CoverDesignQuestions> m_ownQuestions;
    CoverDesignQuestions* m_questions;
    DesignDialogKind m_kind;
    DesignViewFlags m_flags;

    QList<std::shared_ptr<const QByteArray>> m_drafts;
    std::shared_ptr<const QByteArray> m_sample;
    QString m_samplePrompt;
    bool m_generating = false;
    std::optional<QString> m_errorText;
    std::optional<coverink::CellLuminances> m_cellLuminance;
    Source m_luminanceKey;
    bool m_checking = false;
    std::optional<ImageTextCheck> m_textCheck;
    Source m_checkedKey;
    bool m_closed = false;
    std::optional<QString> m_appliedSeriesName;

    QWidget* m_previewColumn = nullptr;
    QWidget* m_settingsColumn = nullptr;
    QWidget* m_preview = nullptr;

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPreviewColumn(QVBoxLayout* column);
    QWidget* buildPreviewSection();
    QWidget* buildDraftControls();
    QWidget* buildWrapPanel();
    void fillSeriesMenu();
    void updateLuminance();
    void finish(bool generate);
    /// The panorama once confirmed.
    QFuture<void> startPanorama();
    /// The end of an adoption or panorama: not busy, drafts dropped on success, else the error.
    QFuture<void> settleImageJob(QFuture<void> job);

    bool m_saving = false;
    bool m_saveFailed = false;
    std::optional<bool> m_result;
    bool m_rebuildQueued = false;

    QScrollArea* m_previewScroll = nullptr;
    QScrollArea* m_settingsScroll = nullptr;
    /// Below 600 px the preview and the settings share one scrolling list.
    QScrollArea* m_narrowScroll = nullptr;
    QWidget* m_split = nullptr;
    bool m_narrow = false;
    QWidget* m_previewSection = nullptr;
    QLabel* m_banner = nullptr;
    QMenu* m_seriesMenu = nullptr;
};

/// Opens `dialog` as a modal screen of `window` and returns at once; the
/// future ends once it has closed, true only after "Speichern & Bild
/// erzeugen". The book stays held while the dialog is open.
QFuture<bool> openDesignDialog(QWidget* window, CoverDesignDialogBase* dialog, BookEditorProvider& book,
                               const QString& id, LayoutPrefs* prefs);

template <class PromptInput>
void CoverDesignDialogBase::fillPromptScene(PromptInput& in, const Project& draft, const PromptChoices& scene) const
{
    in.title = draft.title;
    in.style = draft.stylePrompt;
    in.setting = draft.setting;
    in.withStyleReference = !const_cast<BookEditorProvider&>(m_book).references().styleReferenceImages().isEmpty();
    in.characters = m_book.subjects().assetCharacterContext(m_kind.asset);
    in.places = m_book.subjects().assetPlacesContext(m_kind.asset);
    in.elements = m_book.subjects().assetElementsContext(m_kind.asset);
    in.perspective = scene.perspective;
    in.shotSize = scene.shotSize ? promptPhrase(*scene.shotSize) : QString();
    in.mood = scene.mood ? promptPhrase(*scene.mood) : QString();
    in.dayTime = scene.dayTime ? promptPhrase(*scene.dayTime) : QString();
    in.weather = scene.weather ? promptPhrase(*scene.weather) : QString();
    in.colorMode = enumFromName<ColorMode>(draft.colorMode);
}
