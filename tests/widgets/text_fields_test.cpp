/*
 * Drives three text input widgets and checks what the user would see, which signals come out and
 * what lands in the preferences. The preset field tests share a fixture that types a text, leaves
 * the field and then reads the stored JSON list or the menu. The refine bar tests catch its
 * signals in local variables. The memo field tests set text and selection, press a tool button and
 * compare both as one string. Where a menu or a layout may lag behind, events are processed before
 * it is read.
 */
#include "widgets/text_fields.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "widgets/markdown_text.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse, so the document and the preferences
// outlive the field that is given pointers to them. The preset "Meer" has a label that differs
// from its value, which lets a test tell the two apart.
struct PresetFixture {
    ManualTimerSource timers;
    TestTempDir dir;
    LayoutPrefs prefs{timers};
    QTextDocument document;
    PresetTextField field{&document, {{"Wald", "Wald"}, {"Meer", "Am Meer, bei Sturm"}}, &prefs};

    PresetFixture() { prefs.load(dir.path()); }

    /// Types `text` and leaves the field.
    void typeAndLeave(const QString& text)
    {
        field.editor()->setPlainText(text);
        // The event is sent by hand, so no window has to be shown or focused. sendEvent returns
        // after the handler ran, so stored() can be read right away.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field.editor(), &out);
    }
    QString stored() const { return prefs.string("bookProps.setting.custom"); }
    QStringList menuTexts() const
    {
        QCoreApplication::processEvents();
        QStringList out;
        for (QAction* a : field.menu()->actions())
            out << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return out;
    }
};

} // namespace

TEST(PresetTextField, RecordsTypedValuesNewestFirstTrimmedAtMostThree)
{
    PresetFixture f;
    f.typeAndLeave("  Wald ");  // a preset's value, blanks around it
    f.typeAndLeave("   ");
    EXPECT_EQ(f.stored(), "");
    EXPECT_EQ(f.menuTexts(), QStringList({"Wald", "Meer"}));  // no divider without remembered values

    f.field.editor()->setPlainText("Wüste");  // typing alone records nothing
    EXPECT_EQ(f.stored(), "");

    // Four values go in and three stay: "Dorf" pushes out "Wüste", the oldest.
    for (const char* v : {"  Wüste ", "Burg", "Mond", "Dorf"})
        f.typeAndLeave(QString::fromUtf8(v));
    EXPECT_EQ(f.stored(), R"(["Dorf","Mond","Burg"])");
    EXPECT_EQ(f.menuTexts(), QStringList({"Dorf", "Mond", "Burg", "---", "Wald", "Meer"}));

    // "Mond" sits at index 1 and moves to the front instead of appearing twice.
    f.typeAndLeave("Mond");
    EXPECT_EQ(f.stored(), R"(["Mond","Dorf","Burg"])");

    // The newest again writes nothing at all.
    ASSERT_TRUE(QFile::remove(f.prefs.filePath()));
    // With the file gone, a write would bring it back. The successful removal also shows that the
    // earlier values reached the disk without the test firing a timer.
    f.typeAndLeave(" Mond ");
    EXPECT_FALSE(QFile::exists(f.prefs.filePath()));
}

TEST(PresetTextField, PickingAnEntrySetsTheTextAndRecordsOnlyCustomValues)
{
    PresetFixture f;
    f.typeAndLeave("Burg");
    f.typeAndLeave("Dorf");
    QCoreApplication::processEvents();
    // The menu now reads Dorf, Burg, divider, Wald, Meer: the last action is a preset, index 1 a
    // remembered value.
    QList<QAction*> items = f.field.menu()->actions();
    items.last()->trigger();  // the preset "Meer"
    EXPECT_EQ(f.field.editor()->toPlainText(), "Am Meer, bei Sturm");
    EXPECT_EQ(f.field.editor()->textCursor().position(), QString("Am Meer, bei Sturm").size());
    EXPECT_FALSE(f.field.editor()->textCursor().hasSelection());
    EXPECT_EQ(f.stored(), R"(["Dorf","Burg"])");

    // The actions are fetched anew after each recording, as pointers kept from an earlier menu may
    // no longer be valid.
    QCoreApplication::processEvents();
    f.field.menu()->actions().at(1)->trigger();  // the remembered "Burg"
    EXPECT_EQ(f.field.editor()->toPlainText(), "Burg");
    EXPECT_EQ(f.stored(), R"(["Burg","Dorf"])");
    EXPECT_EQ(f.menuTexts().first(), "Burg");
}

TEST(PresetTextField, StoredValueThatIsNoArrayCountsAsNoneAndIsOverwritten)
{
    // Unparsable text, a JSON object and blanks all load as an empty list. Inside an array a
    // number is kept as text, so 7 comes back as "7".
    const struct {
        const char* stored;
        QStringList loaded;
    } cases[] = {
        {"kein json", {}},
        {R"({"a":1})", {}},
        {"  ", {}},
        {R"(["Burg",7])", {"Burg", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PresetFixture f;
        f.prefs.setString("bookProps.setting.custom", c.stored);
        EXPECT_EQ(f.field.loadCustom(), c.loaded);
    }
    PresetFixture f;
    f.prefs.setString("bookProps.setting.custom", "kein json");
    f.typeAndLeave("Dorf");
    EXPECT_EQ(f.stored(), R"(["Dorf"])");
}

TEST(RefineBar, HistoryMenuShowsTwentyEntriesOnOneLineAndPassesTheOriginal)
{
    QStringList history;
    // 25 entries exceed the limit of 20, so the last one shown is index 19.
    for (int i = 0; i < 25; ++i)
        history << QStringLiteral("Eintrag %1").arg(i);
    // The line break separates display from value: the menu text has a blank in its place, the
    // signal must still carry the break.
    history[0] = "mehr Schnee\nund Mond";
    QString picked;
    RefineBar bar({}, RefineBar::HistoryMenu, history);
    QObject::connect(&bar, &RefineBar::historyPicked, [&](const QString& t) { picked = t; });
    ASSERT_NE(bar.historyMenu(), nullptr);
    const QList<QAction*> items = bar.historyMenu()->actions();
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items[0]->text(), "mehr Schnee und Mond");
    EXPECT_EQ(items[19]->text(), "Eintrag 19");
    items[0]->trigger();
    EXPECT_EQ(picked, "mehr Schnee\nund Mond");
    EXPECT_EQ(bar.toggleButton(), nullptr);
    EXPECT_EQ(bar.field()->placeholderText(),
              QString::fromUtf8("Detail mit dem Pummelwicht ändern, z. B. „mehr Schnee, lächelnder Dackel“ …"));

    // The menu needs both the flag and a non-empty history; without either one the pointer is
    // null.
    RefineBar noPick({}, RefineBar::NoParts, history);
    EXPECT_EQ(noPick.historyMenu(), nullptr);
    RefineBar empty("Eigener Hinweis", RefineBar::PositionToggle | RefineBar::HistoryMenu, {});
    EXPECT_EQ(empty.historyMenu(), nullptr);
    EXPECT_EQ(empty.field()->placeholderText(), "Eigener Hinweis");
    ASSERT_NE(empty.toggleButton(), nullptr);
    EXPECT_EQ(empty.toggleButton()->toolTip(), "Feld nach oben / unten");
}

TEST(RefineBar, BusyDisablesTheFieldAndEnterAndSwapsSendForSpinner)
{
    int applied = 0;
    RefineBar bar;
    QObject::connect(&bar, &RefineBar::applyRequested, [&] { ++applied; });
    // isVisible() on a child is true only while its ancestors are shown, so the button and spinner
    // checks need the bar on screen.
    bar.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(bar.field(), &enter);
    EXPECT_EQ(applied, 1);  // the empty text is the caller's to refuse
    bar.sendButton()->click();
    EXPECT_EQ(applied, 2);

    bar.setBusy(true);
    EXPECT_FALSE(bar.field()->isEnabled());
    EXPECT_FALSE(bar.sendButton()->isVisible());
    EXPECT_TRUE(bar.spinner()->isVisible());
    QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Goes straight to the disabled field, so a count still at 2 means Enter is blocked while busy
    // and not just sent elsewhere.
    QApplication::sendEvent(bar.field(), &enter2);
    EXPECT_EQ(applied, 2);
}

namespace {

/// The document's text with "[" and "]" around the selection (or "|" at the caret).
QString memoState(const FormattableMemoField& field)
{
    const QTextCursor c = field.editor()->textCursor();
    QString text = field.editor()->toPlainText();
    if (!c.hasSelection())
        return text.insert(c.position(), QLatin1Char('|'));
    // The closing bracket goes in first, because inserting at the start would shift the end. For
    // "abc" with 1 to 2 selected: "ab]c", then "a[b]c".
    text.insert(c.selectionEnd(), QLatin1Char(']'));
    return text.insert(c.selectionStart(), QLatin1Char('['));
}

// Anchor and position are separate so that a selection can run backwards, as with 11 and 4.
// textCursor() returns a copy, so the change takes effect only through setTextCursor().
void setMemo(FormattableMemoField& field, const QString& text, int anchor, int position)
{
    field.editor()->setPlainText(text);
    QTextCursor c = field.editor()->textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    field.editor()->setTextCursor(c);
}

} // namespace

TEST(FormattableMemoField, WrapAndLinePrefix)
{
    // Inline formats wrap the selection or insert a selected "Text" at a bare caret. Line prefixes
    // go to the start of the line and drop the selection: in "a\nbc\nde" with 3 to 6 selected, the
    // line of position 3 starts at 2, "## " goes in there and the caret moves from 3 to 6.
    const struct {
        const char* name;
        QString text;
        int anchor, position;
        int button;  // 0 bold, 1 italic, 2 heading, 3 bullet
        QString expected;
    } cases[] = {
        {"bold at the end", "Es war", 6, 6, 0, "Es war**[Text]**"},
        {"italic on a word", "ein kleiner Hund", 4, 11, 1, "ein *[kleiner]* Hund"},
        {"italic, selection made backwards", "ein kleiner Hund", 11, 4, 1, "ein *[kleiner]* Hund"},
        {"bold in the middle", "abc", 1, 1, 0, "a**[Text]**bc"},
        {"heading mid second line", "Erste\nZweite Zeile", 9, 9, 2, "Erste\n## Zwe|ite Zeile"},
        {"bullet on first line", "Punkt", 3, 3, 3, "- Pun|kt"},
        {"heading uses the start of a selection", "a\nbc\nde", 3, 6, 2, "a\n## b|c\nde"},
        {"heading on an empty text", "", 0, 0, 2, "## |"},
    };
    QTextDocument document;
    FormattableMemoField field(&document, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setMemo(field, c.text, c.anchor, c.position);
        field.toolButtons().at(c.button)->click();
        EXPECT_EQ(memoState(field), c.expected);
    }
    // A second press adds the prefix again; nothing is removed.
    setMemo(field, "Titel", 0, 0);
    field.linePrefix("## ");
    field.linePrefix("## ");
    EXPECT_EQ(memoState(field), "## ## |Titel");
}

TEST(FormattableMemoField, PreviewShowsTheTextOrThePlaceholderAndLocksTheButtons)
{
    QTextDocument document;
    FormattableMemoField field(&document, 16);
    field.show();
    // Index 4 follows the four format buttons and switches the preview.
    QToolButton* toggle = field.toolButtons().at(4);
    EXPECT_EQ(toggle->text(), "Vorschau");
    field.editor()->setPlainText("  \n ");
    toggle->click();
    EXPECT_TRUE(field.isPreview());
    EXPECT_EQ(toggle->text(), "Bearbeiten");
    auto* empty = qobject_cast<QLabel*>(field.previewContent());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "(noch nichts erfasst)");
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(field.toolButtons().at(i)->isEnabled());
    EXPECT_TRUE(toggle->isEnabled());

    // Back to editing before the text changes, so that the next click builds the preview from the
    // new text.
    toggle->click();
    field.editor()->setPlainText("## Titel\n**fett**");
    toggle->click();
    EXPECT_NE(qobject_cast<MarkdownText*>(field.previewContent()), nullptr);
    toggle->click();
    EXPECT_FALSE(field.isPreview());
    EXPECT_TRUE(field.toolButtons().at(0)->isEnabled());
    EXPECT_EQ(document.toPlainText(), "## Titel\n**fett**");  // the caller's document holds the text
}

TEST(FormattableMemoField, EditorStartsAtItsLinesAndGrowsWithTheText)
{
    QTextDocument document;
    FormattableMemoField field(&document, 8);
    field.resize(500, 300);
    field.show();
    const int empty = field.editor()->sizeHint().height();
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Zeile %1\n").arg(i);
    // The trailing line break makes this 31 lines against the 8 the field starts with, nearly four
    // times as many, which leaves room for margins in the factor of 3.
    field.editor()->setPlainText(text);
    QCoreApplication::processEvents();
    EXPECT_GT(field.editor()->sizeHint().height(), empty * 3);
}

TEST(RefineBar, ClickingAHistoryRowPicksIt)
{
    QString picked;
    RefineBar bar({}, RefineBar::HistoryMenu, {"mehr Schnee", "rote Mütze"});
    QObject::connect(&bar, &RefineBar::historyPicked, [&](const QString& t) { picked = t; });
    bar.show();
    QMenu* menu = bar.historyMenu();
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    // The cast relies on history entries being widget actions. The row's geometry is read only
    // after the popup was shown and laid out.
    QWidget* row = static_cast<QWidgetAction*>(menu->actions().at(1))->defaultWidget();
    const QPoint inMenu = row->geometry().center();
    // The mouse events go to the menu and not to the row; moving first lets the menu make the row
    // its active action before the click.
    QTest::mouseMove(menu, inMenu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, inMenu);
    EXPECT_EQ(picked, QString::fromUtf8("rote Mütze"));
}
