/*
 * Checks the panel in which subjects of a book are ticked as references for one cover slot.
 * Ticking a chip writes to the book's subjects, and panels on the same slot follow the book's
 * change, while the open state travels through the layout prefs. Open, the panel shows chips in
 * groups; closed, its header shows avatars of the ticked subjects. After a click a test drains the
 * book's queued work before it reads the result.
 */
#include "widgets/asset_subjects_panel.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVariantAnimation>

class AssetSubjectsPanelTest : public BookEditorAssetFixture {
protected:
    void SetUp() override
    {
        prefs.load(QString());
        window.resize(640, 480);
        window.show();
    }
    /// Four characters (the first with a picture on disk), two places, one element.
    QString bookWithSubjects()
    {
        const QString id = createBook();
        const QString dir = repo.imagesDirectory(id);
        QDir().mkpath(dir);
        QFile f(dir + "/fuchs.png");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FakeImageGenerator::png(40, 40, Qt::darkYellow));
        f.close();
        for (const char* name : {"Fuchs", "Igel", "Eule", "Dachs"}) {
            Character c = repo.insertCharacter(id, CharacterDraft{name, {}});
            // A character is inserted without a picture, so its file name is set in a second step.
            // Only this one has an image, which lets the avatar test tell the two kinds apart.
            if (QString(name) == "Fuchs") {
                c.referenceImageFile = QStringLiteral("fuchs.png");
                repo.updateCharacter(c);
            }
        }
        repo.insertEntity(id, EntityKind::place, {}, "Wald");
        repo.insertEntity(id, EntityKind::place, {}, "Bach");
        repo.insertEntity(id, EntityKind::element, {}, "Laterne");
        return id;
    }
    // Finds a chip by its caption, or returns null. The tests look it up again after a change
    // instead of keeping the pointer.
    QAbstractButton* chip(AssetSubjectsPanel& panel, const QString& name)
    {
        for (QAbstractButton* c : panel.chips())
            if (c->text() == name)
                return c;
        return nullptr;
    }

    LayoutPrefs prefs;
    QWidget window;
};

TEST_F(AssetSubjectsPanelTest, ABookWithoutSubjectsShowsOnlyTheHint)
{
    open(createBook());
    AssetSubjectsPanel panel(*book, "cover", &prefs, &window);
    panel.show();
    ASSERT_TRUE(panel.emptyText());
    EXPECT_EQ(panel.emptyText()->text(), "Lege zuerst Figuren, Orte oder Gegenstände an, um sie hier auszuwählen.");
    EXPECT_TRUE(panel.chips().isEmpty());
    // Even when folded the header gets no avatar row, since nothing can be ticked.
    panel.toggle();
    EXPECT_EQ(panel.avatars(), nullptr);
}

TEST_F(AssetSubjectsPanelTest, ChipsTickPerSlotAndTheClosedHeaderShowsAvatars)
{
    uicheck::ThemeScope look;
    const QString id = bookWithSubjects();
    // A tick of a subject that is gone stays stored but is not shown.
    changeBook(id, [](Project& p) { p.coverRefs = R"(["character:verschwunden"])"; });
    open(id);
    AssetSubjectsPanel panel(*book, "cover", &prefs, &window);
    panel.resize(600, 400);
    panel.show();
    EXPECT_EQ(panel.groupLabels(), QStringList({"Figuren", "Orte", "Gegenstände"}));
    // 4 characters, 2 places and 1 element; the stored tick of the vanished subject adds no eighth
    // chip.
    ASSERT_EQ(panel.chips().size(), 7);
    EXPECT_EQ(panel.avatars(), nullptr) << "the vanished subject has no avatar";
    for (QAbstractButton* c : panel.chips())
        EXPECT_FALSE(c->isChecked());

    const QStringList order{"Fuchs", "Igel", "Eule", "Dachs", "Wald", "Bach", "Laterne"};
    for (const QString& name : order) {
        ASSERT_TRUE(chip(panel, name)) << name.toStdString();
        chip(panel, name)->click();
        // Lets one tick finish its way through the book before the next chip is looked up and
        // clicked.
        drain();
        QApplication::processEvents();
    }
    EXPECT_EQ(book->subjects().assetRefs("back"), QSet<QString>()) << "the other slot keeps its own ticks";
    EXPECT_TRUE(chip(panel, "Laterne")->isChecked());
    // A reference is stored as the kind, a colon and the subject's id, which keeps ids of
    // different kinds apart.
    EXPECT_TRUE(book->subjects().assetRefs("cover").contains("element:" + book->elements().front().id));
    ASSERT_TRUE(panel.avatars());
    // The row already exists while the panel is open, but stays hidden until the panel is folded.
    EXPECT_FALSE(panel.avatars()->isVisibleTo(&panel)) << "only while closed";

    panel.toggle();
    QVariantAnimation* fold = panel.card()->foldAnimation();
    // Jumps over the running time of the fold; otherwise the body would still be visible at the
    // check below.
    fold->setCurrentTime(fold->duration()); // the fold to its end
    QApplication::processEvents();
    EXPECT_FALSE(panel.card()->bodyHost()->isVisible());
    ASSERT_TRUE(panel.avatars());
    EXPECT_TRUE(panel.avatars()->isVisibleTo(&panel));
    EXPECT_EQ(panel.avatars()->items().size(), 7);
    EXPECT_EQ(panel.avatars()->items().front().name, "Fuchs");
    EXPECT_TRUE(panel.avatars()->items().front().imageFile);
    EXPECT_FALSE(panel.avatars()->items().at(1).imageFile);
    EXPECT_EQ(panel.avatars()->items().back().name, "Laterne");
    // All 7 ticks are items, but the row draws 6 circles: 5 subjects and one counter for the rest,
    // 5 + 2 = 7.
    EXPECT_EQ(panel.avatars()->circleCount(), 6);
    EXPECT_EQ(panel.avatars()->moreText(), "+2");
    EXPECT_EQ(panel.avatars()->sizeHint(), QSize(125, 30));
    saveWidgetShot(panel, "asset_subjects_panel_closed");
    uicheck::expectUiClean(panel, "asset_subjects_panel_closed");

    // Unticking from another view of the slot shows at once.
    AssetSubjectsPanel other(*book, "cover", &prefs, &window);
    // This panel starts closed, because it reads the flag the first one stored when it was folded.
    // It has to be opened before its chip is used.
    other.toggle();
    QApplication::processEvents();
    // The chip is ticked, so the click removes Fuchs and leaves 6 of 7. The first panel is not
    // refreshed by hand; the book's change has to reach it.
    chip(other, "Fuchs")->click();
    drain();
    QApplication::processEvents();
    EXPECT_EQ(panel.avatars()->items().size(), 6);
}

// The flag is stored under the slot's name: panels built later for "cover" start as the last
// toggle left it, while "back" keeps its default of open.
TEST_F(AssetSubjectsPanelTest, TheOpenFlagIsSharedPerSlot)
{
    uicheck::ThemeScope look;
    open(bookWithSubjects());
    {
        AssetSubjectsPanel card(*book, "cover", &prefs, &window);
        EXPECT_TRUE(card.isExpanded());
        card.toggle();
    }
    // The fallback passed here is true, so false can only be the stored value.
    EXPECT_FALSE(prefs.flag("editor.assetSubjects.cover.expanded", true));
    AssetSubjectsPanel dialog(*book, "cover", &prefs, &window);
    EXPECT_FALSE(dialog.isExpanded());
    AssetSubjectsPanel back(*book, "back", &prefs, &window);
    EXPECT_TRUE(back.isExpanded());
    // A rebuild keeps the state.
    dialog.refresh();
    EXPECT_FALSE(dialog.isExpanded());
    // The panel was built closed; this opens it, so that the chips can be checked as visible.
    dialog.toggle();
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.chips().size(), 7);
    EXPECT_TRUE(dialog.chips().front()->isVisibleTo(&dialog));
    saveWidgetShot(dialog, "asset_subjects_panel_open");
    uicheck::expectUiClean(dialog, "asset_subjects_panel_open");
}

TEST_F(AssetSubjectsPanelTest, ALockedBookShowsTicksThatCannotChange)
{
    const QString id = bookWithSubjects();
    open(id);
    // The tick is set while the book is still unlocked. Once it is locked the chip still shows the
    // tick but is disabled.
    await(book->subjects().toggleAssetRef("back", "place", book->places().front().id));
    await(book->saving().setLocked(true));
    AssetSubjectsPanel panel(*book, "back", &prefs, &window);
    panel.show();
    QAbstractButton* wald = chip(panel, "Wald");
    ASSERT_TRUE(wald);
    EXPECT_TRUE(wald->isChecked());
    EXPECT_FALSE(wald->isEnabled());
}
