#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QDialog>
#include <QWidget>
#include <optional>

#include "screens/pdf_preview/pdf_export_choice.h"

struct Project;
class QAbstractButton;
class QCheckBox;
class QLabel;
class SegmentedChoice;

/// One chip of the paper formats: the dialog's own key, its label and the
/// size label of the portrait format (empty for the custom size).
struct PdfFormatChip {
    QString key;
    QString label;
    QString sizeLabel;
    /// "A4 · 21 × 29,7 cm", or the label alone.
    QString text() const;
};

/// The eleven chips in their order.
QList<PdfFormatChip> pdfFormatChips();

/// Everything the dialog lets the author change; the controls only edit
/// these fields.
struct PdfExportFormatState {
    PdfExportTarget target = PdfExportTarget::interior;
    QString formatKey = QStringLiteral("square");
    bool landscape = false;
    bool bleedActive = false;
    double bleedMm = 0;
    double coverBleedMm = 0;

    /// The state a project opens the dialog with (margins clamped to 0..50).
    static PdfExportFormatState fromProject(const Project& project);
    /// The `PdfFormat` name of the key and orientation.
    QString compose() const;
    /// Orientation applies to the A formats only.
    bool orientationEnabled() const;
    PdfExportChoice choice() const;
};

/// The dialog key of a stored format name ("a5Landscape" → "a5"; an unknown
/// name reads as "square").
QString pdfFormatKeyOf(const QString& formatName);

/// The lowest and highest margin a stepper offers, and its step.
inline constexpr double kExportMarginMin = 0;
inline constexpr double kExportMarginMax = 50;
inline constexpr double kExportMarginStep = 0.5;

/// A margin stepper row: label, minus, value ("3,5"), plus.
class ExportMarginStepper : public QWidget {
    Q_OBJECT
public:
    ExportMarginStepper(const QString& label, double value, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    QAbstractButton* minusButton() const { return m_minus; }
    QAbstractButton* plusButton() const { return m_plus; }
    QString shownText() const;

signals:
    void valueChanged(double value);

private:
    void refresh();

    double m_value = 0;
    QAbstractButton* m_minus = nullptr;
    QAbstractButton* m_plus = nullptr;
    QLabel* m_shown = nullptr;
};

/// The body of "Als PDF exportieren": target, paper format chips,
/// orientation, the margin switch with its help button and the steppers,
/// "Abbrechen" and "Weiter".
class PdfExportFormatDialog : public QDialog {
    Q_OBJECT
public:
    explicit PdfExportFormatDialog(const PdfExportFormatState& initial, QWidget* parent = nullptr);

    const PdfExportFormatState& state() const { return m_state; }
    /// Set when "Weiter" was pressed.
    std::optional<PdfExportChoice> result() const { return m_result; }

    // For the author's actions and tests.
    void chooseTarget(PdfExportTarget target);
    void chooseFormat(const QString& key);
    void chooseLandscape(bool landscape);
    void setBleedActive(bool on);
    void accept() override;
    void reject() override;

    SegmentedChoice* targetChoice() const { return m_target; }
    SegmentedChoice* orientationChoice() const { return m_orientation; }
    QAbstractButton* chip(const QString& key) const;
    QCheckBox* bleedSwitch() const { return m_bleedSwitch; }
    ExportMarginStepper* interiorStepper() const { return m_interior; }
    ExportMarginStepper* coverStepper() const { return m_cover; }
    QAbstractButton* continueButton() const { return m_continue; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QWidget* formatSection() const { return m_formatSection; }

private:
    void refresh();

    PdfExportFormatState m_state;
    std::optional<PdfExportChoice> m_result;
    SegmentedChoice* m_target = nullptr;
    SegmentedChoice* m_orientation = nullptr;
    QWidget* m_formatSection = nullptr;
    QList<QAbstractButton*> m_chips;
    QCheckBox* m_bleedSwitch = nullptr;
    ExportMarginStepper* m_interior = nullptr;
    ExportMarginStepper* m_cover = nullptr;
    QAbstractButton* m_continue = nullptr;
    QAbstractButton* m_cancel = nullptr;
};

/// Asks what to export, in which format and with which margins, and returns
/// at once; the future ends with the choice once the dialog closes, none when
/// the author cancels. Changes nothing: the caller stores changed margins.
QFuture<std::optional<PdfExportChoice>> pickPdfExportFormat(QWidget* context, const Project& project);
