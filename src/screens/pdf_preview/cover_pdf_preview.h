#pragma once

#include "models/book_setup.h"
#include "screens/pdf_preview/preview_types.h"

#include <QDialog>
#include <QList>
#include <memory>
#include <optional>
#include <utility>

class BookEditorProvider;
class PdfExportService;
struct PdfPreviewDeps;
class QComboBox;
class QLineEdit;
struct Project;

namespace coverpreview {

/// The cover page size of a trim format: the trim plus 9 mm overhang and
/// the cover bleed once in the width and twice in the height, rounded.
std::pair<int, int> coverSizeFor(PdfFormat format, const Project& project, double coverBleedMm);
/// The formats the page-size dialog lists, in its order.
QList<PdfFormat> coverSizeFormats();
/// The cover part a preview starts with: the stored one, `cover` without
/// back-cover content, `both` for a stored wrap cover where none is offered
/// (`cover` when there is no back either).
CoverSel startingCoverSel(double stored, bool hasBackCover, bool allowWrapCover);
/// A typed page side: a whole number of at least 1, else none.
std::optional<int> parsePageSide(const QString& text);

/// The cover builder of the open book on the print PDF service.
CoverBuilder bookCoverBuilder(BookEditorProvider& book, PdfExportService& pdf, const QString& publisherName);

} // namespace coverpreview

/// "Cover-Seitengröße": a format to derive the size from, or width and
/// height typed in whole mm.
class CoverPageSizeDialog : public QDialog {
    Q_OBJECT
public:
    CoverPageSizeDialog(std::optional<int> width, std::optional<int> height, const Project& project,
                        double coverBleedMm, QWidget* parent = nullptr);
    QComboBox* formatBox() const { return m_formats; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    /// Width and height as applied (none each for the interior format).
    std::pair<std::optional<int>, std::optional<int>> applied() const { return m_result; }

private:
    QComboBox* m_formats;
    QLineEdit* m_width;
    QLineEdit* m_height;
    std::pair<std::optional<int>, std::optional<int>> m_result;
};

/// Opens the cover preview of the open book (cover mode with its own
/// builder) with the program's preview deps; returns when it is closed.
void pushCoverPdfPreview(QWidget* context, BookEditorProvider& book, std::shared_ptr<const PdfPreviewDeps> deps);
