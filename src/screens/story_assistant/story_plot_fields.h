#pragma once

#include <QPlainTextEdit>

class QTextDocument;

/// A multi-line field on a caller's document that is always as tall as its
/// text (at least `minLines`), so that the list around it scrolls instead.
class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextField(QTextDocument* document, int minLines, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int m_minLines;
};
