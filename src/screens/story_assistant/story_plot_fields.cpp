/*
 * Keeps a plain text editor as tall as its document: edits and resizes both lead to fit(), which
 * counts the wrapped lines and fixes the height.
 */
#include "screens/story_assistant/story_plot_fields.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

GrowingTextField::GrowingTextField(QTextDocument* document, int minLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines)
{
    setDocument(document);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document, &QTextDocument::contentsChanged, this, &GrowingTextField::fit);
    fit();
}

void GrowingTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingTextField::fit()
{
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // With minLines 5, a text of 3 lines still gets room for 5, and one of 7 lines gets room for
    // 7.
    const int height = fontMetrics().lineSpacing() * std::max(m_minLines, lines) + 2 * frameWidth() +
                       static_cast<int>(2 * document()->documentMargin()) + 4;
    // A new height causes another resize and so another fit(); this check ends the loop.
    if (height != this->height())
        setFixedHeight(height);
}

#include "moc_story_plot_fields.cpp"
