#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

/// The tinted card over the scene list that counts the open annotations of
/// the book: "Anzeigen" opens the book-wide list, the close button hides
/// the card for this visit of the editor.
class AnnotationHint : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationHint(QWidget* parent = nullptr);

    /// Shows the count; hidden for none or after a dismissal.
    void setOpenCount(int count);
    bool isDismissed() const { return m_dismissed; }
    void dismiss();

    QLabel* textLabel() const { return m_text; }
    QToolButton* showButton() const { return m_show; }
    QToolButton* closeButton() const { return m_close; }

signals:
    /// "Anzeigen": the book-wide annotation list is wanted.
    void showRequested();

private:
    bool m_dismissed = false;
    QLabel* m_text = nullptr;
    QToolButton* m_show = nullptr;
    QToolButton* m_close = nullptr;
};
