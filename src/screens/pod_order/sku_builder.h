#pragma once

#include "models/pod_config.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The Lulu product-code builder: one list per segment of the package id,
/// an explanation under quality, binding, paper and finish, and the dotted
/// code of the current choices, which "Anwenden" returns. Every combination
/// may be chosen; Lulu judges it when it prices the book.
class LuluSkuBuilderDialog : public QDialog {
    Q_OBJECT
public:
    /// The segments of `initial` that are listed are taken over once; every
    /// other segment keeps its default (0850X0850.FC.STD.PB.080CW444.GXX).
    explicit LuluSkuBuilderDialog(const QString& initial, QWidget* parent = nullptr);

    /// The dotted code of the current choices.
    QString code() const;
    /// What "Anwenden" returned; none before or after "Abbrechen".
    const std::optional<QString>& result() const { return m_result; }

    /// In segment order: trim, colour, quality, binding, paper, finish.
    QComboBox* segmentBox(int index) const { return m_boxes[index]; }
    /// The explanation under quality (0), binding (1), paper (2), finish (3).
    QLabel* infoLabel(int index) const { return m_infos[index]; }
    QLabel* codeLabel() const { return m_codeLabel; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void prefillFrom(const QString& code);
    void refresh();

    std::array<QString, 6> m_segments;
    std::array<QComboBox*, 6> m_boxes{};
    std::array<QLabel*, 4> m_infos{};
    QLabel* m_codeLabel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    std::optional<QString> m_result;
};

/// The plain code dialog of a service whose product id cannot be composed
/// from parts: one field, returned trimmed (an empty text clears the code).
class GenericSkuBuilderDialog : public QDialog {
    Q_OBJECT
public:
    GenericSkuBuilderDialog(PodProviderKind kind, const QString& initial, QWidget* parent = nullptr);

    const std::optional<QString>& result() const { return m_result; }
    QLineEdit* field() const { return m_field; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    std::optional<QString> m_result;
};

/// Opens the Lulu builder for `PodProviderKind::lulu`, else the plain code
/// dialog, window-modal; ends once it closes with the code "Anwenden" gave, or
/// none when cancelled or dismissed. Stores nothing.
QFuture<std::optional<QString>> showSkuBuilder(QWidget* parent, const QString& initial, PodProviderKind kind);
