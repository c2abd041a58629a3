#pragma once

#include "screens/cover_design/cover_layout_preview.h"
#include "screens/cover_design/design_dialog_base.h"
#include "models/series_template.h"
#include "screens/cover_design/cover_design_state.h"
#include "utils/cover_ink.h"
#include "utils/image_text_check.h"

#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <optional>

class BookEditorProvider;
class QVBoxLayout;

/// Opens "Cover gestalten" for the book as a modal screen over `parent`'s
/// window and returns at once; the future ends once it has closed, true only
/// after "Speichern & Bild erzeugen" (offered with `allowGenerate`); the
/// caller then starts the new cover itself. Every way out saves the dialog's
/// settings first.
QFuture<bool> showCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env,
                                    bool allowGenerate = false);

/// The cover design dialog: texts, template, lettering, colours and mood of
/// the front cover with a live preview, drafts, the lettering check and the
/// panorama wrap. It edits a working copy that one `updateBookDetails`
/// writes when it closes; view flags and the draft count are stored when it goes.
class CoverDesignDialog : public CoverDesignDialogBase {
    Q_OBJECT
public:
    CoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                      CoverDesignQuestions* questions = nullptr, QWidget* parent = nullptr);

    CoverDesignState& state() { return m_state; }
    const CoverDesignState& state() const { return m_state; }

    QStringList expectedTexts() const override;
    Project draftProject() const override;
    void applySeries(const SeriesTemplate& chosen) override;

    /// The inputs of the cover preview from the unsaved state; `bare`
    /// leaves out the heading and the guides.
    CoverLayoutPreviewInput previewInput(bool bare) const;

    // Settings actions of the list.
    void toggleElement(CoverElement element, bool on);
    void applyTemplate(CoverTemplate value);
    void placeInGrid(CoverElement element, int cell);
    void setTextInImage(bool on);
    void setColorHex(const QString& hex);
    void pickBackground();

protected:
    Basics basics() const override { return {m_state.textInImage, m_state.textColor, m_state.colorHex}; }
    QString draftPrompt() const override;
    QFuture<void> writeBook() override;
    QWidget* buildPreview(bool bare) override;
    void buildSettings(QVBoxLayout* column) override;
    SeriesTemplate seriesOf(const QString& name) const override;

private:
    CoverDesignState m_state;
    int m_gridChosen = 0;
    std::optional<Json> m_pendingBack;
};
