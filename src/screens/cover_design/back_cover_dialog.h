#pragma once

#include "screens/cover_design/back_cover_layout_preview.h"
#include "screens/cover_design/back_cover_state.h"
#include "screens/cover_design/cover_design_dialog.h"
#include "screens/cover_design/cover_design_env.h"

#include <QFuture>
#include <functional>
#include <optional>

class BookEditorProvider;
class QVBoxLayout;

/// Opens "Rückseite gestalten" for the book as a modal screen over `parent`'s
/// window and returns at once; the future ends once it has closed, true only
/// after "Speichern & Bild erzeugen" (offered with `allowGenerate`). Every
/// way out saves first.
QFuture<bool> showBackCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env,
                                        bool allowGenerate = false);

/// The questions of the back-cover dialog: those of the cover dialog and the logo file.
class BackCoverQuestions : public CoverDesignQuestions {
public:
    /// An image file chosen for the logo, answered at once; none when cancelled.
    virtual std::optional<QString> pickLogoFile(QWidget* parent) = 0;
};

/// The back-cover design dialog: which of the twelve elements show and where,
/// painted or laid-over texts, colours, lettering, mood and series templates,
/// with a live preview, drafts and the lettering check. It edits a working
/// copy that one `updateBookDetails` writes when it closes.
class BackCoverDesignDialog : public CoverDesignDialogBase {
    Q_OBJECT
public:
    BackCoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                          BackCoverQuestions* questions = nullptr, QWidget* parent = nullptr);

    BackCoverDesignState& state() { return m_state; }

    /// The trimmed summary of the book, which is the blurb.
    QString blurb() const;
    QStringList expectedTexts() const override;
    Project draftProject() const override;
    void applySeries(const SeriesTemplate& chosen) override;

    QFuture<void> pickLogo();
    void toggleElement(BackElement element, bool on);
    void applyTemplate(BackCoverTextLayout value);
    void setTextInImage(bool on);
    void setColorHex(const QString& hex);
    void placeInGrid(BackElement element, int cell);

protected:
    bool useCoverReference() const override { return m_state.useCover; }
    Basics basics() const override { return {m_state.textInImage, m_state.textColor, m_state.colorHex}; }
    QString draftPrompt() const override;
    QFuture<void> writeBook() override;
    QWidget* buildPreview(bool bare) override;
    void buildSettings(QVBoxLayout* column) override;
    QStringList extraLegend() const override;
    SeriesTemplate seriesOf(const QString& name) const override;

public:
    /// The inputs of the back-cover preview from the unsaved state; `bare`
    /// leaves out the heading and the guides.
    BackCoverLayoutPreviewInput previewInput(bool bare) const;

private:
    void buildElementInputs(QVBoxLayout* column);
    void buildGridPlacer(QVBoxLayout* column);
    /// A text field of an element; typing redraws the preview only.
    void addElementField(QVBoxLayout* column, BackElement element, QString& target, const QString& label,
                         const QString& placeholder, const QString& name, const QString& help = {});

    /// None: the program's file dialog picks the logo.
    BackCoverQuestions* m_backQuestions;
    BackCoverDesignState m_state;
    int m_gridChosen = int(BackElement::blurb);
    std::optional<Json> m_pendingCover;
};
