// The demo book laid out as an author lays it out: one page's layout changed
// in the designer, then the front cover, the back cover and the spine each
// given another look in their dialogs, and all of it still there when the
// book is opened again.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/back_cover_card.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/cover_card.h"
#include "screens/cover_design/spine_design.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/page_dialog.h"
#include "widgets/action_bar.h"
#include "widgets/resizable_views.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>

using namespace journey;

namespace {

const QString kSceneTitle = QStringLiteral("Die freche Ente");
const QString kNewLayout = QStringLiteral("Text im Bild");

/// The page layout drop-down of the page dialog, looked up afresh.
QComboBox* layoutChoice(PageDialog* dialog) { return shown<QComboBox>(dialog, QStringLiteral("rowLayout")); }

/// The fold button in the header of a cover card.
QAbstractButton* foldButton(CoverSideCard* side)
{
    for (QAbstractButton* b : side->card()->findChildren<QAbstractButton*>(QStringLiteral("cardToggle")))
        if (seen(b))
            return b;
    return nullptr;
}

/// The front or back cover card of the editor, opened as the author opens
/// it: the other cover card folded, this one unfolded and scrolled to.
template <class Card>
Card* openedCoverCard(BookEditorScreen* editor)
{
    Card* card = nullptr;
    waitUntil([&] { return (card = editor->findChild<Card*>()) != nullptr && card->isVisible(); });
    if (!card) {
        ADD_FAILURE() << "no cover card: " << textsIn(editor).toStdString();
        return nullptr;
    }
    for (CoverSideCard* other : editor->findChildren<CoverSideCard*>())
        if (other != card && other->card()->isExpanded()) {
            click(foldButton(other));
            waitUntil([other] { return !other->card()->isExpanded() && other->card()->reveal() == 0; }, 5000);
        }
    // The cover cards share a scrolling strip above the scenes.
    QScrollArea* scroll = nullptr;
    for (QWidget* up = card->parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
    if (scroll)
        scroll->ensureWidgetVisible(card, 0, 0);
    if (!card->card()->isExpanded()) {
        QAbstractButton* toggle = foldButton(card);
        if (!toggle) {
            ADD_FAILURE() << "the cover card cannot be opened: " << textsIn(editor).toStdString();
            return nullptr;
        }
        click(toggle);
    }
    if (!waitUntil([card] { return card->card()->isExpanded() && card->card()->reveal() == 1 && card->body()
                                   && seen(card->body()); }, 5000)) {
        ADD_FAILURE() << "the cover card does not open";
        return nullptr;
    }
    settle(200);
    if (scroll && card->actionBar())
        scroll->ensureWidgetVisible(card->actionBar(), 0, 0);
    settle(100);
    return card;
}

/// Taps the card's action `label` on its bar, or in its "Mehr" menu when
/// the bar has no room; `inside` answers the layer it opens.
void throughCardAction(App& app, CoverSideCard* card, const QString& label, const std::function<void(QWidget*)>& inside)
{
    QPointer<QWidget> opened;
    auto done = whenModal(&app.window(), [&](QWidget* layer) {
        opened = layer;
        inside(layer);
    });
    if (QAbstractButton* action = button(card->body(), label)) {
        click(action);
    } else {
        QAbstractButton* more = buttonContaining(card->body(), QStringLiteral("Mehr"));
        ASSERT_NE(more, nullptr) << "no \"" << label.toStdString() << "\" on the card: " << textsIn(card).toStdString();
        auto picked = whenMenu(label);
        click(more);
        ASSERT_TRUE(waitUntil([picked] { return *picked; }, 10000));
    }
    ASSERT_TRUE(waitUntil([done] { return *done; })) << "\"" << label.toStdString() << "\" opened nothing";
    ASSERT_TRUE(waitUntil([&] { return (!opened || !opened->isVisible()) && openModals(&app.window()).isEmpty(); },
                          10000))
        << "the dialog of \"" << label.toStdString() << "\" does not close";
}

/// A chip of a design dialog, looked up afresh (every change rebuilds them).
QAbstractButton* chipIn(QWidget* dialog, const QString& name) { return shown<QAbstractButton>(dialog, name); }

/// The segment `label` of the spine's title row (the first alignment row).
QAbstractButton* titleAlignSegment(QWidget* dialog, const QString& label)
{
    auto* title = shown<QAbstractButton>(dialog, QStringLiteral("spineShowTitle"));
    if (!title)
        return nullptr;
    // The rows follow the switch they belong to; the first row with the
    // label below the title switch is the title's.
    const auto top = [dialog](QWidget* w) { return w->mapTo(dialog, QPoint()).y(); };
    QAbstractButton* best = nullptr;
    for (QAbstractButton* b : dialog->findChildren<QPushButton*>())
        if (seen(b) && b->isCheckable() && b->text() == label && top(b) > top(title) && (!best || top(b) < top(best)))
            best = b;
    return best;
}

} // namespace

TEST_F(JourneyFixture, APageLayoutAndTheCoverSpineAndBackChoicesAreKeptAcrossANewStart)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    app.expectCalmPage("the demo book");
    QString sceneId;
    for (const Scene& s : editor->book()->scenes())
        if (s.title == kSceneTitle)
            sceneId = s.id;
    ASSERT_FALSE(sceneId.isEmpty()) << "the demo book has no scene \"" << kSceneTitle.toStdString() << "\"";
    const QString before = editor->book()->sceneById(sceneId)->layout;
    ASSERT_NE(before, QStringLiteral("textOverlay"));

    // The designer: the page dialog of one scene takes another layout.
    inDesigner(app, editor, [&](QWidget* designer) {
        app.shot(QStringLiteral("80_designer"));
        inPageDialog(app, designer, kSceneTitle, [&](PageDialog* dialog) {
            EXPECT_TRUE(showsText(dialog, QStringLiteral("Seiten-Layout"))) << textsIn(dialog).toStdString();
            ASSERT_NE(layoutChoice(dialog), nullptr) << textsIn(dialog).toStdString();
            app.shot(QStringLiteral("81_page_dialog"));
            ASSERT_TRUE(chooseInCombo(layoutChoice(dialog), kNewLayout))
                << "the layouts offered: " << [&] {
                       QStringList all;
                       for (int i = 0; i < layoutChoice(dialog)->count(); ++i)
                           all << layoutChoice(dialog)->itemText(i);
                       return all.join(QStringLiteral(" | ")).toStdString();
                   }();
            EXPECT_TRUE(waitUntil(
                [&] { return layoutChoice(dialog) && layoutChoice(dialog)->currentText() == kNewLayout; }, 5000))
                << "the page dialog does not show the chosen layout";
            app.shot(QStringLiteral("82_page_dialog_new_layout"));
        });
        app.shot(QStringLiteral("83_designer_after_layout"));
    });
    app.expectCalmPage("the editor after the designer");
    EXPECT_TRUE(waitUntil([&] { return editor->book()->sceneById(sceneId)->layout == QLatin1String("textOverlay"); },
                          5000))
        << "the layout was not taken: " << editor->book()->sceneById(sceneId)->layout.toStdString();

    // Reopened, the designer shows the scene with the layout it was given.
    inDesigner(app, editor, [&](QWidget* designer) {
        inPageDialog(app, designer, kSceneTitle, [&](PageDialog* dialog) {
            ASSERT_NE(layoutChoice(dialog), nullptr);
            EXPECT_EQ(layoutChoice(dialog)->currentText(), kNewLayout) << "the reopened designer lost the layout";
        });
    });
    app.expectCalmPage("the editor after the designer again");

    // The front and the back cover: each side's lettering goes from one mode to the other.
    const struct {
        const char* side;
        CoverSideCard* (*open)(BookEditorScreen*);
        const char* cardTitle;
        const char* dialogTitle;
        const char* question;
        const char* prefix;
        bool Project::*paintsText;
        const char* shots[2];
    } sides[] = {
        {"front", [](BookEditorScreen* e) -> CoverSideCard* { return openedCoverCard<CoverCard>(e); }, "Buchcover",
         "Cover gestalten", "Wie kommt der Text aufs Cover?", "cover", &Project::coverTextInImage,
         {"85_cover_dialog", "86_cover_dialog_changed"}},
        {"back", [](BookEditorScreen* e) -> CoverSideCard* { return openedCoverCard<BackCoverCard>(e); },
         "Buchrückseite", "Rückseite gestalten", "Wie kommt der Text auf die Rückseite?", "back",
         &Project::backCoverTextInImage, {"87_back_cover_dialog", "88_back_cover_dialog_changed"}},
    };
    bool paintedBefore[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto& side = sides[i];
        SCOPED_TRACE(side.side);
        const QString prefix = QString::fromLatin1(side.prefix);
        paintedBefore[i] = editor->book()->project().*side.paintsText;
        const QString mode = prefix + (paintedBefore[i] ? QStringLiteral("ModePdf") : QStringLiteral("ModeAi"));
        CoverSideCard* card = side.open(editor);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(showsText(card, QString::fromUtf8(side.cardTitle))) << textsIn(card).toStdString();
        if (i == 0)
            app.shot(QStringLiteral("84_cover_cards_open"));
        throughCardAction(app, card, QStringLiteral("Layout"), [&](QWidget* layer) {
            EXPECT_TRUE(showsText(layer, QString::fromUtf8(side.dialogTitle))) << textsIn(layer).toStdString();
            EXPECT_TRUE(showsText(layer, QString::fromUtf8(side.question))) << textsIn(layer).toStdString();
            ASSERT_NE(chipIn(layer, mode), nullptr) << textsIn(layer).toStdString();
            EXPECT_FALSE(chipIn(layer, mode)->isChecked());
            app.shot(QString::fromLatin1(side.shots[0]));
            click(chipIn(layer, mode));
            EXPECT_TRUE(waitUntil([&] { return chipIn(layer, mode) && chipIn(layer, mode)->isChecked(); }, 5000))
                << "the chosen lettering mode does not show as chosen";
            app.shot(QString::fromLatin1(side.shots[1]));
            click(shown<QAbstractButton>(layer, prefix + QStringLiteral("DesignClose")));
        });
        app.expectCalmPage("the editor after a cover dialog");
        EXPECT_TRUE(waitUntil([&] { return editor->book()->project().*side.paintsText != paintedBefore[i]; }, 5000))
            << "the lettering mode was not stored";
    }

    // The spine: the title goes to the left, saved.
    ASSERT_NE(editor->book()->project().spineTitleAlign, QStringLiteral("left"));
    {
        CoverCard* front = openedCoverCard<CoverCard>(editor);
        ASSERT_NE(front, nullptr);
        throughCardAction(app, front, QStringLiteral("Buchrücken"), [&](QWidget* layer) {
            auto* dialog = qobject_cast<SpineDesignDialog*>(layer);
            ASSERT_NE(dialog, nullptr) << "not the spine dialog: " << layer->metaObject()->className();
            EXPECT_TRUE(showsText(dialog, QStringLiteral("Buchtitel"))) << textsIn(dialog).toStdString();
            ASSERT_NE(titleAlignSegment(dialog, QStringLiteral("Links")), nullptr) << textsIn(dialog).toStdString();
            app.shot(QStringLiteral("89_spine_dialog"));
            click(titleAlignSegment(dialog, QStringLiteral("Links")));
            EXPECT_TRUE(waitUntil([&] {
                QAbstractButton* left = titleAlignSegment(dialog, QStringLiteral("Links"));
                return left && left->isChecked();
            }, 5000)) << "the chosen alignment does not show as chosen";
            app.shot(QStringLiteral("90_spine_dialog_changed"));
            click(dialog->saveButton());
        });
    }
    app.expectCalmPage("the editor after the spine dialog");
    EXPECT_TRUE(waitUntil([&] { return editor->book()->project().spineTitleAlign == QLatin1String("left"); }, 5000))
        << "the spine's title alignment was not stored";

    // A new start of the program on the same machine: the book keeps every choice.
    leaveEditor(app, editor);
    App& again = startApp();
    editor = openFromShelf(again, QStringLiteral("Rasko und die freche Ente"));
    ASSERT_NE(editor, nullptr) << "the book does not open again";
    again.expectCalmPage("the book opened again");
    EXPECT_EQ(editor->book()->sceneById(sceneId)->layout, QStringLiteral("textOverlay"));
    EXPECT_NE(editor->book()->project().coverTextInImage, paintedBefore[0]);
    EXPECT_NE(editor->book()->project().backCoverTextInImage, paintedBefore[1]);
    EXPECT_EQ(editor->book()->project().spineTitleAlign, QStringLiteral("left"));
    {
        CoverCard* front = openedCoverCard<CoverCard>(editor);
        ASSERT_NE(front, nullptr);
        throughCardAction(again, front, QStringLiteral("Buchrücken"), [&](QWidget* layer) {
            QAbstractButton* left = titleAlignSegment(layer, QStringLiteral("Links"));
            ASSERT_NE(left, nullptr) << textsIn(layer).toStdString();
            EXPECT_TRUE(left->isChecked()) << "the reopened spine dialog lost the alignment";
            again.shot(QStringLiteral("91_spine_dialog_reopened"));
            click(qobject_cast<SpineDesignDialog*>(layer)->cancelButton());
        });
    }
    again.expectCalmPage("the editor after the spine dialog again");
    expectCleanRun(support.path());
}

TEST_F(JourneyFixture, APageWhoseTextDoesNotFitIsMarkedInTheDesigner)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";

    // The author pastes a long passage into the first page.
    QPlainTextEdit* text = pageText(editor);
    ASSERT_NE(text, nullptr) << textsIn(editor).toStdString();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QString passage;
    while (passage.size() < 2400)
        passage += QStringLiteral(" Rasko lief am Ufer entlang, schnupperte an jedem Stein und bellte die Wellen an.");
    text->insertPlainText(passage);
    ASSERT_TRUE(waitUntil([&] {
        auto* status = editor->findChild<QLabel*>(QStringLiteral("saveStatus"));
        return status && !status->text().contains(QStringLiteral("Ungespeichert"));
    }, 10000)) << "the long text was not saved";

    // The designer names the page whose text the print would cut.
    inDesigner(app, editor, [&](QWidget* designer) {
        // The page rows of the list carry the marks.
        QAbstractButton* list = button(designer, QStringLiteral("Liste"));
        ASSERT_NE(list, nullptr) << textsIn(designer).toStdString();
        click(list);
        EXPECT_TRUE(waitUntil([designer] { return showsText(designer, QStringLiteral("Text zu lang:")); }, 30000))
            << "no cut-text mark: " << textsIn(designer).toStdString();
        app.shot(QStringLiteral("84_designer_text_cut"));
    });
    app.expectCalmPage("the editor after the designer's cut-text mark");
}
