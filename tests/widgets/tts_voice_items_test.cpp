/*
 * Checks that the voice list is grouped the same way in a combo box and in a popup menu, with
 * headers that can't be chosen and are recognised by the "__header_" prefix of their data.
 */
#include "widgets/tts_voice_items.h"

#include <QComboBox>
#include <QMenu>
#include <QStandardItemModel>
#include <gtest/gtest.h>

TEST(TtsVoiceItems, DropdownGroupsWithDisabledHeaders)
{
    QComboBox box;
    fillTtsVoiceDropdown(&box);
    // Three headers and twelve voices: six after index 0, four after 7 and two after 12.
    ASSERT_EQ(box.count(), 15);
    EXPECT_EQ(box.itemData(0).toString(), "__header_female");
    EXPECT_EQ(box.itemText(0), "Weibliche Stimmen");
    EXPECT_EQ(box.itemData(1).toString(), "nova");
    EXPECT_EQ(box.itemData(7).toString(), "__header_male");
    EXPECT_EQ(box.itemText(7), "Männliche Stimmen");
    EXPECT_EQ(box.itemData(12).toString(), "__header_neutral");
    EXPECT_EQ(box.itemData(14).toString(), "rhyme");
    // QComboBox has no call to ask whether an entry is enabled, so its item model is read.
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    EXPECT_FALSE(model->item(0)->isEnabled());
    EXPECT_TRUE(model->item(1)->isEnabled());
    EXPECT_EQ(model->item(0)->font().weight(), QFont::ExtraBold);
}

TEST(TtsVoiceItems, PopupTicksOnlyTheCurrentVoice)
{
    // The second id belongs to no voice and must leave every entry unticked.
    for (const QString current : {QStringLiteral("onyx"), QStringLiteral("unbekannt")}) {
        QMenu menu;
        fillTtsVoicePopup(&menu, current);
        QStringList ids, ticked;
        int separators = 0;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator()) {
                ++separators;
                continue;
            }
            if (a->data().toString().startsWith("__header_")) {
                EXPECT_FALSE(a->isEnabled());
                continue;
            }
            ids << a->data().toString();
            if (a->isChecked())
                ticked << a->data().toString();
        }
        // Separators stand only between the three groups.
        EXPECT_EQ(separators, 2);
        EXPECT_EQ(ids.size(), 12);
        EXPECT_EQ(ticked, current == "onyx" ? QStringList{"onyx"} : QStringList{});
    }
}
