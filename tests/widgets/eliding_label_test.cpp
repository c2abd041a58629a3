/*
 * A label limited to a number of lines cuts its text to the width it has, and this test follows it
 * through a narrow size, a wide size and a new text. What text() returns is the shortened form,
 * while the tooltip and fullText() keep the whole.
 */
#include "widgets/eliding_label.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(ElidingLabel, ALongTextEndsWithAnEllipsisOnItsLastLineAndTheTooltipHoldsItAll)
{
    const QString title = QStringLiteral("Ein sehr langer Titel über einen Dackel, der fliegen lernen wollte");
    ElidingLabel label(title, 2);
    label.resize(180, 200);
    label.show();
    QApplication::processEvents();
    const QFontMetrics fm(label.font());
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_EQ(label.toolTip(), title);
    // The needed height is the lines in use times the line spacing plus one pixel: two lines here,
    // one line once the label is wide.
    EXPECT_EQ(label.heightForWidth(180), fm.lineSpacing() * 2 + 1);
    EXPECT_LE(label.heightForWidth(label.width()), label.height());

    // Room enough: the whole text, no tooltip, one line's height.
    label.resize(2000, 200);
    QApplication::processEvents();
    EXPECT_EQ(label.text(), title);
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_EQ(label.heightForWidth(2000), fm.lineSpacing() + 1);

    label.setFullText(QStringLiteral("Mo"));
    EXPECT_EQ(label.text(), QStringLiteral("Mo"));
    EXPECT_EQ(label.fullText(), QStringLiteral("Mo"));
}
