#pragma once

#include "screens/cover_design/cover_design_env.h"
#include "models/series_template.h"
#include "screens/cover_design/cover_design_state.h"
#include "utils/cover_ink.h"
#include "utils/image_text_check.h"

#include <QByteArray>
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
class QPushButton;
class QScrollArea;
class QVBoxLayout;

/// Opens "Cover gestalten" for the book as a modal screen over `parent`'s
/// window and waits until it has closed. True only after "Speichern & Bild
/// erzeugen" (offered with `allowGenerate`); the caller then starts the new
/// cover itself. Every way out saves the dialog's settings first.
bool showCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env,
                           bool allowGenerate = false);

/// The questions the cover dialog asks; tests answer them here.
struct CoverDesignSeams {
    /// A yes/no question (the panorama, leaving without saving).
    std::function<bool(QWidget* parent, const QString& message, const QString& title, const QString& confirm)> confirm;
    /// The colour dialog of the background ("Hintergrund").
    std::function<std::optional<QString>(QWidget* parent, const QString& hex, const QString& title,
                                         const std::optional<QString>& image)>
        pickColor;
    /// The name of a new series template; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent)> askSeriesName;

    static CoverDesignSeams standard();
};

/// The cover design dialog: texts, template, lettering, colours and mood of
/// the front cover with a live preview, drafts, the lettering check and the
/// panorama wrap. It edits a working copy that one `updateBookDetails`
/// writes when it closes; view flags and the draft count are stored when it goes.
class CoverDesignDialog : public QWidget {
    Q_OBJECT
public:
    /// Where a luminance grid or a lettering check comes from: a draft's
    /// bytes (compared by identity) or the cover file's path.
    using Source = std::variant<std::monostate, std::shared_ptr<const QByteArray>, QString>;

    CoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                      CoverDesignSeams seams = CoverDesignSeams::standard(), QWidget* parent = nullptr);
    ~CoverDesignDialog() override;

    CoverDesignState& state() { return m_state; }
    const CoverDesignState& state() const { return m_state; }
    CoverDesignViewFlags& viewFlags() { return m_flags; }

    /// Saves (one update of the book row) and closes with `generate`. A failed
    /// write keeps the dialog open with the error; the next close request then
    /// asks whether to leave without saving.
    QFuture<void> save(bool generate = false);
    /// Every close request but the dialog's own buttons (Ctrl+Backspace, the modal screen).
    void requestClose();
    bool isClosed() const { return m_closed; }
    std::optional<bool> result() const { return m_result; }
    /// Called once with the result when the dialog has closed.
    void setOnClosed(std::function<void(bool)> onClosed) { m_onClosed = std::move(onClosed); }

    // Drafts, lettering check and panorama.
    QFuture<void> makeDrafts();
    QFuture<void> adoptDraft();
    void discardDrafts();
    void chooseDraft(int index);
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
    QStringList expectedTexts() const;
    Source currentSource();
    const std::optional<coverink::CellLuminances>& cellLuminance() const { return m_cellLuminance; }

    // Series templates: saving takes the dialog's cover settings; applying
    // changes only the dialog until it saves, which then also writes the
    // template's back-cover part.
    void saveSeries();
    void applySeries(const SeriesTemplate& chosen);
    std::optional<QString> appliedSeriesName() const { return m_appliedSeriesName; }

    // Settings actions of the list.
    void toggleElement(CoverElement element, bool on);
    void applyTemplate(CoverTemplate value);
    void setTextInImage(bool on);
    void setColorHex(const QString& hex);
    void pickBackground();

    /// Rebuilds both columns from the state (queued after every change).
    void rebuild();
    QWidget* previewColumn() const { return m_previewColumn; }
    QWidget* settingsColumn() const { return m_settingsColumn; }
    QWidget* preview() const { return m_preview; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void buildPreviewColumn(QVBoxLayout* column);
    void buildSettings(QVBoxLayout* column);
    QWidget* buildDraftControls();
    QWidget* buildCheckPanel();
    QWidget* buildWrapPanel();
    void fillSeriesMenu();
    void updateLuminance();
    void finish(bool generate);
    QString publisherName() const;
    QString printGuideMode() const;
    QString coverPrompt(const Project& draft) const;
    bool aiAllowed();

    BookEditorProvider& m_book;
    std::shared_ptr<BookEditorProvider> m_bookHold;
    CoverDesignEnv m_env;
    bool m_allowGenerate;
    CoverDesignSeams m_seams;
    CoverDesignState m_state;
    CoverDesignViewFlags m_flags;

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

    bool m_saving = false;
    bool m_saveFailed = false;
    bool m_closed = false;
    std::optional<bool> m_result;
    std::function<void(bool)> m_onClosed;
    bool m_rebuildQueued = false;
    CoverElement m_gridChosen = CoverElement::title;
    std::optional<Json> m_pendingBack;
    std::optional<QString> m_appliedSeriesName;

    QScrollArea* m_previewScroll = nullptr;
    QScrollArea* m_settingsScroll = nullptr;
    /// Below 600 px the preview and the settings share one scrolling list.
    QScrollArea* m_narrowScroll = nullptr;
    QWidget* m_split = nullptr;
    bool m_narrow = false;
    QWidget* m_previewColumn = nullptr;
    QWidget* m_settingsColumn = nullptr;
    QWidget* m_preview = nullptr;
    QLabel* m_banner = nullptr;
    class QMenu* m_seriesMenu = nullptr;
};
