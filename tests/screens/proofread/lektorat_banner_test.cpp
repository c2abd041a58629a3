/*
 * Shows the banner around a content widget at two widths and checks its position, its text and its
 * height.
 */
#include "screens/proofread/lektorat_banner.h"

#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(LektoratBanner, StandsAboveTheScreenAndCutsItsTextInANarrowWindow)
{
    uicheck::ThemeScope look;
    // Needs no delete: the banner becomes the label's parent, and Qt destroys children with their
    // parent.
    auto* content = new QLabel(QStringLiteral("Buchtext"));
    LektoratBanner banner(content);
    banner.resize(900, 300);
    banner.show();
    QApplication::processEvents();
    EXPECT_EQ(content->parentWidget(), &banner);
    EXPECT_LT(banner.bar()->geometry().bottom(), content->geometry().top());
    EXPECT_EQ(banner.bar()->shownText(), QStringLiteral("Lektoratsmodus – nur Buchtexte bearbeitbar"));
    saveWidgetShot(banner, "lektorat_banner");
    uicheck::expectUiClean(banner, "lektorat_banner");

    banner.resize(160, 300);
    QApplication::processEvents();
    const QString cut = banner.bar()->shownText();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // The full text has 42 characters, so a length below 40 proves that words were really dropped
    // before the ellipsis.
    EXPECT_LT(cut.size(), 40);
    // One line: the bar keeps its height.
    EXPECT_EQ(banner.bar()->height(), banner.bar()->sizeHint().height());
}
