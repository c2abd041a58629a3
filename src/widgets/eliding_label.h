#pragma once

#include <QLabel>
#include <QString>

/// A plain-text label that wraps onto at most `maxLines` lines and ends the
/// last one with an ellipsis when the text is longer; the whole text is then
/// its tooltip. It asks for the height of the lines it shows.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The shown text at `width` and how many lines it takes.
    QString shownAt(int width, int* lines = nullptr) const;
    void refresh();

    QString m_full;
    int m_maxLines;
};
