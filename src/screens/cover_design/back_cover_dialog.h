#pragma once

#include "screens/cover_design/back_cover_state.h"
#include "screens/cover_design/cover_design_dialog.h"
#include "screens/cover_design/cover_design_env.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

/// Opens "Rückseite gestalten" for the book as a modal screen over `parent`'s
/// window and waits until it has closed. True only after "Speichern & Bild
/// erzeugen" (offered with `allowGenerate`). Every way out saves first.
bool showBackCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env,
                               bool allowGenerate = false);

/// The questions of the back-cover dialog: those of the cover dialog and the logo file.
struct BackCoverSeams {
    CoverDesignSeams common = CoverDesignSeams::standard();
    /// An image file chosen for the logo; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent)> pickLogoFile;

    static BackCoverSeams standard();
};

/// The back-cover design dialog: which of the twelve elements show and where,
/// painted or laid-over texts, colours, lettering, mood and series templates,
/// with a live preview, drafts and the lettering check. It edits a working
/// copy that one `updateBookDetails` writes when it closes.
class BackCoverDesignDialog : public QWidget {
    Q_OBJECT
public:
    using Source = CoverDesignDialog::Source;

    BackCoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                          BackCoverSeams seams = BackCoverSeams::standard(), QWidget* parent = nullptr);
    ~BackCoverDesignDialog() override;

    BackCoverDesignState& state() { return m_state; }
    BackCoverViewFlags& viewFlags() { return m_flags; }

    /// Saves (the back-cover fields, then an applied template's cover part)
    /// and closes with `generate`. A failed write keeps the dialog open with
    /// the error; the next close request offers to leave without saving.
    QFuture<void> save(bool generate = false);
    void requestClose();
    bool isClosed() const { return m_closed; }
    std::optional<bool> result() const { return m_result; }

    /// The trimmed summary of the book, which is the blurb.
    QString blurb() const;
    QStringList expectedTexts() const;
    Project draftProject() const;

    QFuture<void> makeDrafts();
    QFuture<void> adoptDraft();
    void discardDrafts();
    void chooseDraft(int index);
    QFuture<void> checkLettering();
    QFuture<void> fixLettering();
    QFuture<void> pickLogo();
    const QList<std::shared_ptr<const QByteArray>>& drafts() const { return m_drafts; }
    std::shared_ptr<const QByteArray> currentDraft() const { return m_sample; }
    bool isGenerating() const { return m_generating; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<ImageTextCheck> shownCheck();
    Source currentSource();
    const std::optional<coverink::CellLuminances>& cellLuminance() const { return m_cellLuminance; }

    void saveSeries();
    void applySeries(const SeriesTemplate& chosen);
    std::optional<QString> appliedSeriesName() const { return m_appliedSeriesName; }

    void toggleElement(BackElement element, bool on);
    void applyTemplate(BackCoverTextLayout value);
    void setTextInImage(bool on);
    void setColorHex(const QString& hex);
    void placeInGrid(BackElement element, int cell);

    void rebuild();
    QWidget* previewColumn() const { return m_previewColumn; }
    QWidget* settingsColumn() const { return m_settingsColumn; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void buildPreviewColumn(QVBoxLayout* column);
    void buildSettings(QVBoxLayout* column);
    void buildElementInputs(QVBoxLayout* column);
    void buildGridPlacer(QVBoxLayout* column);
    QWidget* buildDraftControls();
    QWidget* buildCheckPanel();
    void fillSeriesMenu();
    void updateLuminance();
    void finish(bool generate);
    QString publisherName() const;
    QString printGuideMode() const;
    QString backPrompt(const Project& draft) const;
    bool aiAllowed();

    BookEditorProvider& m_book;
    std::shared_ptr<BookEditorProvider> m_bookHold;
    CoverDesignEnv m_env;
    bool m_allowGenerate;
    BackCoverSeams m_seams;
    BackCoverDesignState m_state;
    BackCoverViewFlags m_flags;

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
    bool m_rebuildQueued = false;
    BackElement m_gridChosen = BackElement::blurb;
    std::optional<Json> m_pendingCover;
    std::optional<QString> m_appliedSeriesName;

    QScrollArea* m_previewScroll = nullptr;
    QScrollArea* m_settingsScroll = nullptr;
    QScrollArea* m_narrowScroll = nullptr;
    QWidget* m_split = nullptr;
    bool m_narrow = false;
    QWidget* m_previewColumn = nullptr;
    QWidget* m_settingsColumn = nullptr;
    QWidget* m_preview = nullptr;
    QLabel* m_banner = nullptr;
    QMenu* m_seriesMenu = nullptr;
};
