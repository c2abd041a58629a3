#pragma once

#include <QWidget>

class PodOrderState;
class QPushButton;

/// The caption "Vorschau der Druck-PDFs" and its five buttons (look at and
/// save interior and cover); all disabled while the screen is busy.
class PodPreviewActions : public QWidget {
    Q_OBJECT
public:
    PodPreviewActions(PodOrderState& state, QWidget* parent = nullptr);

    void refresh();

    QPushButton* interiorButton() const { return m_interior; }
    QPushButton* coverButton() const { return m_cover; }
    QPushButton* wrapButton() const { return m_wrap; }
    QPushButton* saveInteriorButton() const { return m_saveInterior; }
    QPushButton* saveCoverButton() const { return m_saveCover; }

private:
    PodOrderState& m_state;
    QPushButton* m_interior = nullptr;
    QPushButton* m_cover = nullptr;
    QPushButton* m_wrap = nullptr;
    QPushButton* m_saveInterior = nullptr;
    QPushButton* m_saveCover = nullptr;
};
