#pragma once

#include "screens/book_properties/book_properties_form.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// The print-format hints of one section of the book properties form, kept
/// in step with the form's working values by setValues():
/// - `bookFormat` (with the image settings): the Lulu line ("… ist
///   druckfertig für Lulu." or the suitable formats with "Seitenformat
///   übernehmen") and the warning box;
/// - `pdf` (with the page format choice): the epubli line and the warning box.
/// The widget only shows; a chosen page format goes out through
/// pageFormatChosen() and the form takes it as its working value.
class PrintFormatChecks : public QWidget {
    Q_OBJECT
public:
    enum class Section { bookFormat, pdf };

    explicit PrintFormatChecks(Section section, QWidget* parent = nullptr);

    /// Shows the hints for `values`; `coverRatio` is the cover image's
    /// width ÷ height when known.
    void setValues(const BookPropertiesValues& values, std::optional<double> coverRatio);

    /// The warnings shown (zero, one or two).
    QStringList warnings() const { return m_warnings; }
    QLabel* luluLine() const { return m_lulu; }
    QPushButton* takeFormatButton() const { return m_take; }
    QLabel* epubliLine() const { return m_epubli; }
    QWidget* warningBox() const { return m_box; }

signals:
    /// "Seitenformat übernehmen": the first page format that suits the images.
    void pageFormatChosen(PdfFormat format);

private:
    Section m_section;
    QLabel* m_lulu = nullptr;
    QPushButton* m_take = nullptr;
    QLabel* m_epubli = nullptr;
    QWidget* m_box = nullptr;
    QVBoxLayout* m_boxRows = nullptr;
    QStringList m_warnings;
    std::optional<PdfFormat> m_offer;
};

/// A bleed margin row: the label, "−", the value ("2,5 mm") and "+"; each
/// press moves the value by 0.5 mm within 0 … 50 and reports it.
class MmStepper : public QWidget {
    Q_OBJECT
public:
    explicit MmStepper(const QString& label, QWidget* parent = nullptr);

    void setValue(double mm);
    double value() const { return m_value; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }
    QLabel* valueLabel() const { return m_text; }

signals:
    /// A press; the new value in millimetres (the form stores it and calls setValue).
    void valueChanged(double mm);

private:
    void step(bool up);

    double m_value = 0;
    QToolButton* m_minus = nullptr;
    QToolButton* m_plus = nullptr;
    QLabel* m_text = nullptr;
};

namespace printchecks {

/// The width ÷ height of the cover image at `path` from its header alone
/// (no full decode); none when it cannot be read or has no height.
std::optional<double> readCoverAspect(const QString& path);

} // namespace printchecks
