#pragma once

#include "screens/pdf_preview/preview_types.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class SegmentedChoice;

namespace previewsettings {

inline constexpr double kBleedMin = 0;
inline constexpr double kBleedMax = 50;
inline constexpr double kBleedStep = 0.5;
inline constexpr int kBleedDebounceMs = 2000;

/// The entered bleed width: trimmed, comma read as point, no number as 0,
/// clamped to 0 … 50.
double parseBleedWidth(const QString& text);
/// One press of the stepper (±0.5), clamped to 0 … 50.
double stepBleed(double value, int direction);
/// The line heights the menu offers: the fixed ones and the book's own, ascending.
QList<double> lineHeightChoices(double current);
/// A line height with two decimals and a decimal comma ("1,50").
QString formatLineHeight(double value);

} // namespace previewsettings

/// Minus, the width as text (opens the width dialog), plus. Each press
/// shows the new width at once; the owner debounces the rebuild.
class PreviewBleedStepper : public QWidget {
    Q_OBJECT
public:
    explicit PreviewBleedStepper(double value, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }
    QToolButton* valueButton() const { return m_text; }

signals:
    /// A press changed the width.
    void stepped(double value);
    /// The width dialog applied a different width.
    void applied(double value);

private:
    void refresh();

    double m_value;
    QToolButton* m_minus;
    QToolButton* m_text;
    QToolButton* m_plus;
};

/// "Beschnittbreite (mm)": a field for digits, point and comma; answers the
/// parsed width on "Anwenden" or Enter.
class BleedWidthDialog : public QDialog {
    Q_OBJECT
public:
    BleedWidthDialog(double value, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    double result() const { return previewsettings::parseBleedWidth(m_fieldText); }

private:
    QLineEdit* m_field;
    QString m_fieldText;
};

/// Opens the width dialog window-modal and returns it; it goes once closed.
/// Its `accepted` tells of an entered width (result()), unless cancelled.
BleedWidthDialog* showBleedWidthDialog(QWidget* parent, double value);

/// "Cover & Rückseite": where the front and the back cover go ("Aus",
/// "Anfang", "Ende"); every choice is reported at once.
class CoverPlacementDialog : public QDialog {
    Q_OBJECT
public:
    CoverPlacementDialog(CoverPos cover, CoverPos back, QWidget* parent = nullptr);
    SegmentedChoice* coverChoice() const { return m_cover; }
    SegmentedChoice* backChoice() const { return m_back; }

signals:
    void coverChosen(CoverPos pos);
    void backChosen(CoverPos pos);

private:
    SegmentedChoice* m_cover;
    SegmentedChoice* m_back;
};
