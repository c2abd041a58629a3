/*
 * Shows how much of a book is illustrated as a caption, a count text and a slim bar. The counts
 * come in through the constructor or setCounts, which stores them and then writes text and bar
 * together, so the two stay in step. One helper works out the share, and share(), percent() and
 * the text all rest on it.
 */
#include "screens/book_editor/illustration_progress.h"

#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The casts make this a floating-point division, so 3 of 8 gives 0.375 and not 0; a total of 0 or
// less gives 0 instead of a division by zero.
double illustrationShare(int illustrated, int total)
{
    return total > 0 ? double(illustrated) / double(total) : 0.0;
}

// Rounds to the nearest whole percent: 3 of 8 is 37.5 and becomes 38, and 299 of 300 already reads
// 100.
int illustrationPercent(int illustrated, int total)
{
    return int(std::lround(illustrationShare(illustrated, total) * 100.0));
}

} // namespace

IllustrationProgressView::IllustrationProgressView(int illustrated, int total, QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(uiTexts(this).illProgressLabel(), this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_text);
    col->addLayout(row);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("illustrationProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    // Counts in thousandths, finer than the text's whole percent: 3 of 8 stands at 375.
    m_bar->setRange(0, 1000);
    m_bar->setStyleSheet(QStringLiteral("#illustrationProgressBar { border: none; border-radius: 6px;"
                                        " background: rgba(0,0,0,0.08); }"
                                        "#illustrationProgressBar::chunk { border-radius: 6px;"
                                        " background: palette(highlight); }"));
    col->addWidget(m_bar);
    // Comes last because setCounts writes to m_text and m_bar, which must exist by then.
    setCounts(illustrated, total);
}

void IllustrationProgressView::setCounts(int illustrated, int total)
{
    m_illustrated = illustrated;
    m_total = total;
    m_text->setText(formatProgress(illustrated, total));
    m_bar->setValue(int(std::lround(share() * 1000.0)));
}

double IllustrationProgressView::share() const
{
    return illustrationShare(m_illustrated, m_total);
}

int IllustrationProgressView::percent() const
{
    return illustrationPercent(m_illustrated, m_total);
}

QString IllustrationProgressView::label() const
{
    return m_label->text();
}

QString IllustrationProgressView::progressText() const
{
    return m_text->text();
}

QString IllustrationProgressView::formatProgress(int illustrated, int total)
{
    return uiTexts(nullptr).illProgressText(illustrated, total, illustrationPercent(illustrated, total));
}

#include "moc_illustration_progress.cpp"
