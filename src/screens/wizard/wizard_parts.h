#pragma once

#include "widgets/widget_texts.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QString>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

// Small building blocks the wizard's steps share.
namespace wizardui {

/// A wrapping label; `muted` for explanations.
inline QLabel* text(const QString& content, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, uicolor::muted(parent));
        label->setPalette(p);
    }
    return label;
}

/// A bold heading in the primary colour.
inline QLabel* heading(const QString& content, QWidget* parent)
{
    auto* label = text(content, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, uicolor::primary(parent));
    label->setPalette(p);
    return label;
}

/// A one-line field accepting digits only.
inline QLineEdit* digitsField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    return field;
}

/// A multi-line field showing `lines` lines.
inline QPlainTextEdit* linesField(const QString& placeholder, int lines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(line * lines + 14);
    return field;
}

/// A multi-line field that grows with its text (at least `minLines` high);
/// its height follows every change of the text and of its width.
class GrowingTextEdit : public QPlainTextEdit {
public:
    GrowingTextEdit(int minLines, QWidget* parent) : QPlainTextEdit(parent), m_minLines(minLines)
    {
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QObject::connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                         [this] { fit(); });
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // The plain text layout measures its height in (wrapped) lines.
        const int lines =
            std::max<int>(m_minLines, static_cast<int>(document()->documentLayout()->documentSize().height()));
        const int height = fontMetrics().lineSpacing() * lines + static_cast<int>(2 * document()->documentMargin()) +
                           2 * frameWidth() + 6;
        if (height != this->height())
            setFixedHeight(height);
    }
    int m_minLines;
};

inline QPlainTextEdit* growingField(const QString& placeholder, QWidget* parent, int minLines = 2)
{
    auto* field = new GrowingTextEdit(minLines, parent);
    field->setPlaceholderText(placeholder);
    return field;
}

/// A labelled caption above a field.
inline QWidget* labelled(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    field->setParent(box);
    layout->addWidget(field);
    return box;
}

/// A flat tool button with a text glyph and a tooltip.
inline QToolButton* iconButton(const QString& glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}

/// Takes a widget out of view and deletes it once control is back in the
/// event loop: the widget (or a button inside it) may be the one whose click
/// is being handled.
inline void discard(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

/// A vertically scrolling page around `content`.
inline QScrollArea* scrollPage(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

} // namespace wizardui
