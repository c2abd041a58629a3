#pragma once

#include "providers/book_editor/book_details_update.h"
#include "screens/cover_design/cover_design_env.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class BookEditorProvider;
class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace spinedesign {

/// Spine width for previews and the panorama: the book's stored width when
/// above 0, else 0.12 mm per sheet of the interior pages (at least 2 mm).
/// A missing or failing counter counts the scenes + 4 pages.
double spineMm(const Project& project, const std::vector<Scene>& visibleScenes,
               const std::function<int(const Project&, const std::vector<Scene>&)>& pageCount);
/// The thickness field as stored: a whole number of 1 or more, else none.
std::optional<qint64> parseThickness(const QString& text);
/// The thickness the preview draws: the field's number, else 12 mm.
double previewThicknessMm(const QString& text);
/// Pixels per millimetre of the 460 px tall preview for the book's page height.
double previewScale(const Project& project);
/// Pixel size of the spine text for a thickness at a preview scale.
double previewFontPx(double thicknessMm, double scale);

/// The ten spine fields the dialog edits.
struct SpineFields {
    bool showTitle = true;
    bool showAuthor = false;
    bool showPublisher = false;
    QString titleAlign = QStringLiteral("center");
    QString authorAlign = QStringLiteral("left");
    QString publisherAlign = QStringLiteral("right");
    /// The thickness field's text: the stored number, or empty.
    QString thickness;
    QString coverColor;
    QString textColor;
    QString fontFamily;

    static SpineFields fromProject(const Project& project);
    BookDetailsUpdate toUpdate() const;
    /// The spine text colour when set, else the ink that reads on the background.
    QString effectiveInk() const;
};

} // namespace spinedesign

/// The small colour dialog behind every "Farbwahl" button: the colour
/// editor with "Abbrechen" and "Speichern"; the last reported colour on
/// "Speichern" (the start colour when nothing changed), none otherwise.
/// Window-modal; `picked` gets the answer once it closes, while `parent` lives.
using SpineColorAnswer = std::function<void(std::optional<QString>)>;
void pickSpineColor(QWidget* parent, const QString& colorHex, const QString& title,
                    const std::optional<QString>& coverImage, SpineColorAnswer picked);

/// "Buchrücken": which texts the spine shows, where, its thickness, colours
/// and font, with a scaled preview. Nothing is written before "Speichern".
class SpineDesignDialog : public QDialog {
    Q_OBJECT
public:
    SpineDesignDialog(BookEditorProvider& book, const CoverDesignEnv& env, QWidget* parent = nullptr);

    const spinedesign::SpineFields& fields() const { return m_fields; }
    spinedesign::SpineFields& fields() { return m_fields; }
    /// Rebuilds the controls and the preview from the working values.
    void rebuild();

    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* preview() const { return m_preview; }
    QScrollArea* scrollArea() const { return m_scroll; }
    /// The buttons of the two colour rows, found by their text in tests.
    QList<QPushButton*> colorButtons() const;

private:
    void buildControls(QVBoxLayout* column);
    QWidget* colorRow(const QString& hex, QList<QPushButton*> buttons);

    BookEditorProvider& m_book;
    CoverDesignEnv m_env;
    QString m_publisher;
    spinedesign::SpineFields m_fields;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_preview = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Shows the spine dialog; on "Speichern" writes the ten fields with one
/// `updateBookDetails`. The future ends once that write has ended.
QFuture<void> editSpineLayout(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env);
