/*
 * Builds a tinted row of icon, text and two buttons whose visibility follows from the open count
 * and a dismissal flag. The owner feeds it through setOpenCount; the show button only emits a
 * signal, while the close button sets the flag that later counts respect.
 */
#include "screens/book_editor/annotation_hint.h"

#include "widgets/widget_texts.h"
#include "widgets/shared_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

AnnotationHint::AnnotationHint(QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("annotationHint"));
    // Without this the widget would not paint the translucent window colour set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x6A, 0x4B, 0xA1, 0x26));
    setPalette(p);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 6, 8);
    row->setSpacing(8);
    auto* icon = new EmojiLabel(QStringLiteral("🗒"), this);
    row->addWidget(icon);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_show = new QToolButton(this);
    m_show->setObjectName(QStringLiteral("annotationHintShow"));
    m_show->setText(t.annotHintShow());
    m_show->setAutoRaise(true);
    connect(m_show, &QToolButton::clicked, this, &AnnotationHint::showRequested);
    row->addWidget(m_show);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("annotationHintClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(t.annotHintHide());
    m_close->setAccessibleName(t.annotHintHide());
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &AnnotationHint::dismiss);
    row->addWidget(m_close);
    // Hidden explicitly, so showing the parent does not reveal the card before a count has
    // arrived.
    hide();
}

void AnnotationHint::setOpenCount(int count)
{
    m_text->setText(uiTexts(this).annotationHintText(count));
    // The text is refreshed even after a dismissal, but the flag is not cleared here, so a new
    // count cannot bring the card back.
    setVisible(count > 0 && !m_dismissed);
}

void AnnotationHint::dismiss()
{
    m_dismissed = true;
    hide();
}

#include "moc_annotation_hint.cpp"
