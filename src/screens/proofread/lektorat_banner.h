#pragma once

#include <QLabel>
#include <QWidget>

/// The violet bar shown above every screen while the signed-in account
/// works in the proofreading role: a spell-check symbol and "Lektoratsmodus
/// – nur Buchtexte bearbeitbar" in white, cut with an ellipsis (never
/// wrapped) when the window is narrow.
class LektoratBar : public QLabel {
    Q_OBJECT
public:
    static constexpr QRgb kColor = 0xFF6A4BA1;
    explicit LektoratBar(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A screen with the proofreading bar above it.
class LektoratBanner : public QWidget {
    Q_OBJECT
public:
    explicit LektoratBanner(QWidget* child, QWidget* parent = nullptr);
    LektoratBar* bar() const { return m_bar; }
    QWidget* child() const { return m_child; }

private:
    LektoratBar* m_bar;
    QWidget* m_child;
};
