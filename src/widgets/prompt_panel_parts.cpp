/*
 * Styles panels and labels with theme colours, and fits pictures and text into a given space. The
 * functions keep no state between calls. Colours are read at the time of the call, so a caller has
 * to call again to pick up a changed theme.
 */
#include "widgets/prompt_panel_parts.h"

#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

void stylePromptPanel(QWidget* panel)
{
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background to the panel itself, not its children. The name is
    // read here once, so it must be set before this call.
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                             .arg(panel->objectName(),
                                  uicolor::withAlpha(uicolor::outlineVariant(panel), 0.25).name(QColor::HexArgb)));
}

QToolButton* promptHeaderButton(QWidget* parent, const QString& text, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

void setPromptMutedText(QLabel* label, double scale)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, uicolor::muted(label));
    label->setPalette(pal);
    QFont f = label->font();
    f = uifont::scaled(f, scale);
    label->setFont(f);
}

QPixmap promptCoverPixmap(const QImage& image, QSize box, double radius, QColor fallback)
{
    QPixmap out(box);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
    p.setClipPath(clip);
    if (image.isNull()) {
        p.fillRect(out.rect(), fallback);
        return out;
    }
    // The scaled size is at least the box on both sides, so the offsets are zero or negative and
    // the overflow is cut evenly: 200 × 100 in a 50 × 50 box becomes 100 × 50, drawn at x = -25.
    const QSize covered = image.size().scaled(box, Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(QPoint((box.width() - covered.width()) / 2, (box.height() - covered.height()) / 2), covered), image);
    return out;
}

QString promptElidedLines(const QString& text, const QFontMetrics& fm, int width, int maxLines)
{
    QStringList lines;
    QString rest = text.simplified();
    while (!rest.isEmpty() && lines.size() < maxLines) {
        if (lines.size() == maxLines - 1 || fm.horizontalAdvance(rest) <= width) {
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        qsizetype cut = rest.size();
        while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > width) {
            const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
            // Go back to the previous space, or by one character when a single word is too wide.
            // The cut stays at 1 or more, so each pass uses up text and the outer loop ends.
            cut = space > 0 ? space : cut - 1;
        }
        lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}
