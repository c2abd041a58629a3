#pragma once

#include <QDialog>
#include <QString>

class DesignerContext;
class QLabel;
class QVBoxLayout;
class QWidget;

/// The page dialog of one scene (at most 760 × 820, 24 in from the window
/// edges): a header with the scene title (or its pages' label) and a close
/// button, and the scene's page row. It looks the scene up again on every
/// change of the book and stays empty once the scene is gone.
class PageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;
    static constexpr int kMaxHeight = 820;
    static constexpr int kWindowInset = 24;

    PageDialog(DesignerContext& context, const QString& sceneId, QWidget* parent = nullptr);

    QString sceneId() const { return m_sceneId; }
    /// The header text shown now; empty while the scene is gone.
    QString headerText() const;
    /// The scene no longer exists and the dialog shows nothing.
    bool isEmpty() const { return m_empty; }
    /// The scene's page row (null once the scene is gone).
    QWidget* body() const { return m_body; }
    /// Rebuilds from the book (called on every change).
    void rebuild();

    /// The dialog's size in a window of `window` size.
    static QSize sizeIn(QSize window);

protected:
    void showEvent(QShowEvent* event) override;

private:
    DesignerContext& m_context;
    QString m_sceneId;
    QLabel* m_title = nullptr;
    QWidget* m_header = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    bool m_empty = false;
};

/// Opens the page dialog of `sceneId` over `parent`'s window; returns when it closes.
void openPageDialog(QWidget* parent, DesignerContext& context, const QString& sceneId);
