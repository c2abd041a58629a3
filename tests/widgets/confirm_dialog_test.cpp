/*
 * Exercises the confirm question with its stored skip flags, and the single-letter shortcuts of
 * dialogs and menus. askConfirm() opens a dialog, returns at once and answers through a callback;
 * DialogDriver wraps this into a plain bool by pressing the buttons itself. When preferences and a
 * key are given, a ticked confirm stores a flag under "confirmSkip." plus the key, and later
 * questions with that key answer yes without a dialog. ValueMenu follows the same callback pattern
 * and answers with the picked value or none.
 */
#include "widgets/confirm_dialog.h"

#include "services/settings/layout_prefs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

enum class Act { confirm, cancel, tickThenConfirm, tickThenCancel, clickTextThenConfirm, escape };

/// Asks, runs `act` on the dialog when one is shown, and hands back the
/// answer; counts how many dialogs appeared.
struct DialogDriver {
    int shown = 0;
    QString confirmText;
    bool confirmRed = false;

    bool ask(Act act, LayoutPrefs* prefs, const QString& message, const QString& title, ConfirmOptions options = {})
    {
        // Stays empty until the callback runs, which keeps "never answered" apart from "answered
        // no".
        std::optional<bool> answer;
        askConfirm(nullptr, prefs, message, title, std::move(options), nullptr, [&answer](bool yes) { answer = yes; });
        // Finds nothing when the question was skipped; `act` is then ignored and `shown` keeps its
        // count. confirmText and confirmRed also keep the values of the last dialog that did
        // appear.
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            confirmText = d->confirmButton()->text();
            // A destructive button is told by its style sheet setting a background; the plain one
            // sets none.
            confirmRed = d->confirmButton()->styleSheet().contains("background");
            switch (act) {
            case Act::confirm:
                d->confirmButton()->click();
                break;
            case Act::cancel:
                d->cancelButton()->click();
                break;
            case Act::tickThenConfirm:
                d->dontAskBox()->click();
                d->confirmButton()->click();
                break;
            case Act::tickThenCancel:
                d->dontAskBox()->click();
                d->cancelButton()->click();
                break;
            case Act::clickTextThenConfirm:
                QTest::mouseClick(d->dontAskLine(), Qt::LeftButton, {}, QPoint(d->dontAskLine()->width() - 12, 8));
                d->confirmButton()->click();
                break;
            case Act::escape:
                // QDialog handles the Escape key through reject(), so this takes the same way out
                // without sending a key.
                d->reject();
                break;
            }
        }
        // No event loop runs between the calls, so the closed dialog's deferred deletion is
        // delivered here before the next question.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(answer.has_value()) << "the question answers once it closes";
        // A missing answer has already failed the expectation above; false only gives the caller
        // something to continue with.
        return answer.value_or(false);
    }
};

} // namespace

// With default options the button reads "Löschen" and is red. The last call overrides both: its
// options give another text and switch the destructive look off.
TEST(ConfirmDialog, DefaultsToADestructiveLoeschenButton)
{
    DialogDriver driver;
    EXPECT_TRUE(driver.ask(Act::confirm, nullptr, "Wirklich löschen?", "Bild löschen"));
    EXPECT_EQ(driver.confirmText, "Löschen");
    EXPECT_TRUE(driver.confirmRed);
    EXPECT_FALSE(driver.ask(Act::cancel, nullptr, "Wirklich?", "Titel"));
    EXPECT_FALSE(driver.ask(Act::escape, nullptr, "Wirklich?", "Titel"));
    EXPECT_TRUE(driver.ask(Act::confirm, nullptr, "Neu zeichnen?", "Titel", {"Neu zeichnen", false, {}, nullptr}));
    EXPECT_EQ(driver.confirmText, "Neu zeichnen");
    EXPECT_FALSE(driver.confirmRed);
}

TEST(ConfirmDialog, SkipFlagIsStoredOnlyAfterATickedConfirm)
{
    LayoutPrefs prefs;
    DialogDriver driver;
    const ConfirmOptions keyed{{}, true, "deleteAsset", nullptr};

    // A tick followed by cancel must store nothing, or a refused deletion would later be carried
    // out without a question.
    EXPECT_FALSE(driver.ask(Act::tickThenCancel, &prefs, "m", "t", keyed));
    EXPECT_FALSE(prefs.flag("confirmSkip.deleteAsset", false));

    EXPECT_TRUE(driver.ask(Act::confirm, &prefs, "m", "t", keyed));  // confirmed, but not ticked
    EXPECT_FALSE(prefs.flag("confirmSkip.deleteAsset", false));
    EXPECT_EQ(driver.shown, 2);

    EXPECT_TRUE(driver.ask(Act::tickThenConfirm, &prefs, "m", "t", keyed));
    EXPECT_TRUE(prefs.flag("confirmSkip.deleteAsset", false));
    EXPECT_EQ(driver.shown, 3);

    // The next call answers true unseen; another key still asks.
    EXPECT_TRUE(driver.ask(Act::cancel, &prefs, "m", "t", keyed));
    EXPECT_EQ(driver.shown, 3);
    EXPECT_FALSE(driver.ask(Act::cancel, &prefs, "m", "t", {{}, true, "deleteCharacter", nullptr}));
    EXPECT_EQ(driver.shown, 4);
    QApplication::processEvents();
}

// The driver never touches the box itself here, so the stored flag can only come from the click on
// the text.
TEST(ConfirmDialog, ClickingTheTextTogglesTheBox)
{
    LayoutPrefs prefs;
    DialogDriver driver;
    EXPECT_TRUE(driver.ask(Act::clickTextThenConfirm, &prefs, "m", "t", {{}, true, "draftRedraw", nullptr}));
    EXPECT_TRUE(prefs.flag("confirmSkip.draftRedraw", false));
}

// The index counts from zero in the text as given: in "In Ablage verschieben" the first v is at
// 10. Without a match it is -1 and the label stays plain text.
TEST(MnemonicText, UnderlinesTheFirstOccurrenceIgnoringCase)
{
    EXPECT_EQ(MnemonicText("Löschen", 'l').underlinedIndex(), 0);
    EXPECT_EQ(MnemonicText("In Ablage verschieben", 'v').underlinedIndex(), 10);
    EXPECT_EQ(MnemonicText("Kopieren", 'l').underlinedIndex(), -1);
    EXPECT_EQ(MnemonicText("Kopieren", 'l').textFormat(), Qt::PlainText);
    // Underlining needs rich text, so the label's own markup has to be escaped or it would be read
    // as tags. The index still refers to the unescaped text, where the first l follows "<b>" at 3.
    const MnemonicText markup("<b>lila</b>", 'l');
    EXPECT_EQ(markup.underlinedIndex(), 3);
    EXPECT_TRUE(markup.text().contains("&lt;b&gt;"));
}

TEST(MenuMnemonic, LetterPicksDeleteOnceAndRespectsModifiersAndDisabled)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Applies to the delete entry only; the copy entry is always added enabled.
        bool enabled;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {Qt::Key_L, Qt::NoModifier, true, QString("delete")},
        {Qt::Key_L, Qt::ShiftModifier, true, QString("delete")},
        {Qt::Key_L, Qt::ControlModifier, true, std::nullopt},
        {Qt::Key_L, Qt::AltModifier, true, std::nullopt},
        {Qt::Key_L, Qt::NoModifier, false, std::nullopt},
        {Qt::Key_K, Qt::NoModifier, true, std::nullopt},
    };
    for (const Case& c : cases) {
        ValueMenu menu;
        copyPopupMenuItem(&menu);
        deletePopupMenuItem(&menu, c.enabled);
        // The outer optional tells whether the menu has answered at all, the inner one what was
        // picked; none is a valid answer.
        std::optional<std::optional<QString>> chosen;
        menu.chooseThen(QPoint(10, 10), nullptr, [&chosen](std::optional<QString> value) { chosen = value; });
        QTest::keyClick(&menu, c.key, c.mods);
        // A letter that picks nothing leaves the menu open, and it answers only once hidden, so it
        // is closed here to get the empty answer.
        if (menu.isVisible())
            menu.close();
        // Waits up to 100 turns of 10 ms, about a second, and stops as soon as the answer is in.
        for (int turn = 0; turn < 100 && !chosen; ++turn)
            QTest::qWait(10);
        ASSERT_TRUE(chosen) << "the menu answers once it is hidden";
        EXPECT_EQ(*chosen, c.expected) << int(c.key) << " " << c.mods.toInt();
    }
}

// Only the letter v is mapped. It counts when a button has the focus, but not together with Ctrl,
// and in a text field it must be typed instead of running the action.
TEST(DialogMnemonics, LetterRunsItsActionUnlessATextFieldHasFocus)
{
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    auto* button = new QPushButton("Nur löschen", &dialog);
    int moved = 0;
    auto* keys = new DialogMnemonics(QStringLiteral("v"), &dialog);
    QObject::connect(keys, &DialogMnemonics::triggered, [&] { ++moved; });
    dialog.show();
    // Focus takes effect only in the active window, and the test depends on which widget has it.
    QApplication::setActiveWindow(&dialog);

    button->setFocus();
    QTest::keyClick(button, Qt::Key_V);
    EXPECT_EQ(moved, 1);
    QTest::keyClick(button, Qt::Key_X);  // unmapped
    QTest::keyClick(button, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(moved, 1);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_V);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(field->text(), "v");
}

// The delete question names the book: a long title wraps inside the dialog,
// however it is written, and every line of the text is shown.
TEST(ConfirmDialog, ALongBookTitleWrapsAndNothingIsClipped)
{
    const QString spaced = QStringLiteral("Rasko und die freche Ente, die im Sommer am großen See das Schwimmen "
                                          "lernen wollte und dabei viele neue Freunde fand");
    // Seventy wide letters without a space offer no place to break between words, so this title
    // would force the dialog wide if wrapping relied on spaces.
    const QString unbroken = QString(70, QLatin1Char('W'));
    for (const QString& title : {spaced, unbroken}) {
        SCOPED_TRACE(title.toStdString());
        const QString message = QStringLiteral("„%1“ wird mit allen Szenen und Bildern unwiderruflich gelöscht.").arg(title);
        ConfirmDialog dialog(message, QStringLiteral("Buch löschen?"), {});
        dialog.show();
        // Lets the layout settle before positions and heights are measured.
        QCoreApplication::processEvents();
        QLabel* text = nullptr;
        // Finds the message by a word that comes after the title and isn't part of either title,
        // so the check doesn't depend on how the title itself was prepared for wrapping.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("unwiderruflich")))
                text = label;
        ASSERT_NE(text, nullptr);
        // The label's rectangle in dialog coordinates, so that it can be compared with the
        // dialog's own area.
        const QRect inDialog(text->mapTo(&dialog, QPoint(0, 0)), text->size());
        EXPECT_TRUE(dialog.rect().contains(inDialog)) << inDialog.width() << " in " << dialog.width();
        // Less height than the wrapped text needs at this width would cut off its last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // The label needs no more width than it has to show its text.
        EXPECT_LE(text->minimumSizeHint().width(), text->width());
        EXPECT_LE(dialog.width(), 600);
    }
}

TEST(AskConfirm, AnswersAfterTheDialogClosesAndKeepsTheSkipRule)
{
    LayoutPrefs prefs;
    QWidget window;
    window.show();
    const ConfirmOptions keyed{{}, true, "deleteScene", nullptr};
    std::vector<bool> answers;
    const auto record = [&](bool yes) { answers.push_back(yes); };

    // Returns before any answer: nothing waits in a nested loop.
    askConfirm(&window, &prefs, "m", "t", keyed, &window, record);
    EXPECT_TRUE(answers.empty());
    auto* dialog = window.findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->dontAskBox()->click();
    dialog->cancelButton()->click();
    // The answer is there as soon as the click returns, before any further event is processed.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(prefs.flag("confirmSkip.deleteScene", false));
    // Lets the cancelled dialog delete itself, so that the next findChild() can't return the old
    // one.
    QApplication::processEvents();

    askConfirm(&window, &prefs, "m", "t", keyed, &window, record);
    dialog = window.findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->dontAskBox()->click();
    dialog->confirmButton()->click();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_TRUE(prefs.flag("confirmSkip.deleteScene", false));
    QApplication::processEvents();  // the closed dialog deletes itself
    EXPECT_EQ(window.findChild<ConfirmDialog*>(), nullptr);

    // Skipped: answered yes at once, no dialog.
    askConfirm(&window, &prefs, "m", "t", keyed, &window, record);
    // The callback has already run when askConfirm() returns, unlike the two calls that opened a
    // dialog.
    EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(window.findChild<ConfirmDialog*>(), nullptr);
}

// The guard decides whether the callback may still run. It is deleted while the question is open;
// the dialog belongs to the window and stays usable, but pressing confirm then reaches nobody.
TEST(AskConfirm, NoAnswerReachesAGoneGuard)
{
    QWidget window;
    window.show();
    int answers = 0;
    auto* guard = new QObject;
    askConfirm(&window, nullptr, "m", "t", {}, guard, [&](bool) { ++answers; });
    delete guard;
    auto* dialog = window.findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();
    EXPECT_EQ(answers, 0);
    QApplication::processEvents();
}

// One menu is opened twice, first with a pick and then closed without one, and answers once for
// each opening.
TEST(ValueMenuChooseThen, AnswersThePickedValueOrNoneAfterTheMenuCloses)
{
    QWidget window;
    window.show();
    std::vector<std::optional<QString>> picks;
    auto* menu = new ValueMenu(&window);
    menu->addValueAction("a", {}, "Erstes");
    menu->addValueAction("b", {}, "Zweites");

    menu->chooseThen(window.mapToGlobal(QPoint(10, 10)), &window, [&](std::optional<QString> v) { picks.push_back(v); });
    EXPECT_TRUE(picks.empty());
    // Triggers the second entry directly, without a mouse, so "b" is the expected value. The
    // answer is read only after events have been processed.
    menu->actions().at(1)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::optional<QString>("b"));

    menu->chooseThen(window.mapToGlobal(QPoint(10, 10)), &window, [&](std::optional<QString> v) { picks.push_back(v); });
    menu->close();
    QApplication::processEvents();
    // Exactly two answers: the first callback didn't run again, and the empty second one shows
    // that the earlier pick isn't carried over.
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_FALSE(picks[1].has_value());
}
