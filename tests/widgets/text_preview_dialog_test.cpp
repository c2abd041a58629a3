/*
 * Tests the path from finding a passage in a text, through marking it, to the dialog that shows an
 * old and a new text and reports the user's decision. The first tests check the cutting and the
 * live highlighter on their own, the later ones the dialog around them. The dialog answers through
 * a callback after it closed, so these tests open it, look it up among the active windows, act on
 * it and then process events. Deferred deletions are flushed by hand so that no closed dialog is
 * left for the next lookup.
 */
#include "widgets/text_preview_dialog.h"

#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

/// The background-marked characters of the field, as one string per range.
QStringList markedPassages(QPlainTextEdit* field)
{
    // Highlighter formats live in each block's layout and not in the document's own character
    // formats, so the layouts are what has to be read.
    QStringList out;
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            if (r.format.background().style() != Qt::NoBrush)
                out << b.text().mid(r.start, r.length);
        }
    }
    return out;
}

TextPreviewDialog* openPreview()
{
    // A modal window is looked for first, then a popup. The result is null if neither is open or
    // the window is of another class.
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activePopupWidget();
    return qobject_cast<TextPreviewDialog*>(w);
}

} // namespace

TEST(MarkFirstOccurrence, CutsAroundTheFirstExactMatch)
{
    using R = QList<MarkedTextRun>;
    struct Case {
        QString text, passage;
        R runs;
    };
    // The match is case-sensitive and only the first one is marked. No empty runs are produced: a
    // text that equals the passage gives a single marked run, and an empty text gives none.
    const QList<Case> cases = {
        {"", "Fuchs", {}},
        {"Der Fuchs", "", {{"Der Fuchs", false}}},
        {"Der Fuchs", "fuchs", {{"Der Fuchs", false}}},
        {"Der Fuchs und der Fuchs", "Fuchs", {{"Der ", false}, {"Fuchs", true}, {" und der Fuchs", false}}},
        {"Fuchs", "Fuchs", {{"Fuchs", true}}},
        {"Ein Fuchs", "Fuchs", {{"Ein ", false}, {"Fuchs", true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markFirstOccurrence(c.text, c.passage), c.runs) << c.text.toStdString();
}

TEST(PassageHighlighter, FollowsTheFirstOccurrenceWhileTyping)
{
    QPlainTextEdit field;
    field.setPlainText("Pia sieht den Mond.\nDer Mond lacht.");
    auto* marks = new PassageHighlighter(field.document(), "Mond", TextPreviewDialog::afterMarkColor());
    // Marks at once instead of waiting for the event loop.
    marks->rehighlight();
    EXPECT_EQ(marks->markedStart(), 14);
    EXPECT_EQ(markedPassages(&field), QStringList{"Mond"});

    // Breaking the first occurrence moves the mark to the second line.
    QTextCursor c(field.document());
    // Position 15 lies between "M" and "o", giving "Mxond". The next match was at 24 and moves to
    // 25 with the inserted character. It sits in a block the edit didn't touch, so the highlighter
    // must redo that one as well.
    c.setPosition(15);
    c.insertText("x");
    QApplication::processEvents();
    EXPECT_EQ(marks->markedStart(), 25);
    EXPECT_EQ(markedPassages(&field), QStringList{"Mond"});
    EXPECT_EQ(field.document()->findBlockByNumber(0).layout()->formats().size(), 0);

    // Removing every occurrence removes the mark; typing it anew marks it.
    field.setPlainText("Ohne");
    QApplication::processEvents();
    EXPECT_EQ(marks->markedStart(), -1);
    EXPECT_TRUE(markedPassages(&field).isEmpty());
    field.moveCursor(QTextCursor::End);
    field.insertPlainText(" Mond");
    QApplication::processEvents();
    EXPECT_EQ(marks->markedStart(), 5);
    EXPECT_EQ(markedPassages(&field), QStringList{"Mond"});
    field.setPlainText("");
    // Read without processing events: the position must be reset by the time setPlainText()
    // returns.
    EXPECT_EQ(marks->markedStart(), -1);
}

TEST(TextPreviewDialog, ShowsBeforeMarkedAndFocusesTheField)
{
    uicheck::ThemeScope look;
    // The passage for the new text comes before the one for the old text: "Kaninchen" is marked at
    // position 4 of the new text, "Hase" once in the old one though it occurs twice.
    TextPreviewDialog dialog({"Der Hase hoppelt. Der Hase schläft.", "Das Kaninchen hoppelt.", "Anmerkung umsetzen",
                              "Kaninchen", "Hase"});
    const QString html = dialog.beforeLabel()->text();
    EXPECT_EQ(html.count("background-color"), 1);
    EXPECT_TRUE(html.contains("rgba(244,67,54,0.2"));
    EXPECT_NEAR(TextPreviewDialog::beforeMarkColor().alphaF(), 0.24, 0.01);
    ASSERT_NE(dialog.afterHighlighter(), nullptr);
    EXPECT_EQ(dialog.afterHighlighter()->markedStart(), 4);
    EXPECT_EQ(dialog.afterHighlighter()->background(), TextPreviewDialog::afterMarkColor());
    EXPECT_NEAR(TextPreviewDialog::afterMarkColor().alphaF(), 0.30, 0.01);
    EXPECT_EQ(dialog.acceptButton()->accessibleName(), "Übernehmen");
    EXPECT_EQ(dialog.discardButton()->text(), "Verwerfen");
    const int line = dialog.afterField()->fontMetrics().lineSpacing();
    EXPECT_GE(dialog.afterField()->height(), 4 * line);
    saveWidgetShot(dialog, "text_preview_dialog");
    uicheck::expectUiClean(dialog, "text_preview_dialog");
    // A test window may never become active, in which case hasFocus() is false; the dialog's own
    // focusWidget() still names the field that would get the focus.
    EXPECT_TRUE(dialog.afterField()->hasFocus() || QApplication::focusWidget() == dialog.afterField() ||
                dialog.focusWidget() == dialog.afterField());
}

TEST(TextPreviewDialog, BlankBeforeReadsLeerAndMissingPassagesStayPlain)
{
    TextPreviewDialog blank({"  \n ", "Neu", "Titel", "", ""});
    EXPECT_EQ(blank.beforeLabel()->text(), "(leer)");
    EXPECT_EQ(blank.afterHighlighter(), nullptr);

    TextPreviewDialog missing({"Der Hase", "Neu", "Titel", "", "Igel"});
    EXPECT_FALSE(missing.beforeLabel()->text().contains("background-color"));
    EXPECT_TRUE(missing.beforeLabel()->text().contains("Der Hase"));

    // The before text is never read as markup.
    TextPreviewDialog markup({"<b>fett</b> & so", "Neu", "Titel", "", "&"});
    // The passage "&" must be cut out before escaping. Searching the escaped text would hit the
    // "&" of the first "&lt;" and break this string apart.
    EXPECT_TRUE(markup.beforeLabel()->text().contains("&lt;b&gt;fett&lt;/b&gt;"));
}

TEST(TextPreviewDialog, AnswersTheTrimmedTextOnlyOnAccept)
{
    // The dialog opens and the call returns at once; the answer comes once it closed.
    auto run = [](std::function<void(TextPreviewDialog*)> act) {
        // The outer optional tells whether the callback ran, the inner one is empty if the user
        // discarded.
        std::optional<std::optional<QString>> answered;
        openTextPreviewDialog(nullptr, {"Alt", "\n\n  Der neue Text.\n\n", "Überarbeitung durch den Pummelwicht", {}, {}},
                              nullptr, [&answered](std::optional<QString> text) { answered = std::move(text); });
        EXPECT_FALSE(answered);
        TextPreviewDialog* d = openPreview();
        // ASSERT_NE returns without a value and can't be used in a lambda that returns one, hence
        // the check and the separate null test.
        EXPECT_NE(d, nullptr);
        if (d)
            act(d);
        QApplication::processEvents();
        EXPECT_TRUE(answered);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A callback that never ran yields a text no case expects, so the comparison fails.
        return answered.value_or(std::optional<QString>(QString("(keine Antwort)")));
    };
    EXPECT_EQ(run([](TextPreviewDialog* d) { d->acceptButton()->click(); }), QString("Der neue Text."));
    EXPECT_EQ(run([](TextPreviewDialog* d) {
                  d->afterField()->setPlainText("  Anders  ");
                  d->acceptButton()->click();
              }),
              QString("Anders"));
    // Accepting blanks answers with an empty string, which is not the same as discarding.
    EXPECT_EQ(run([](TextPreviewDialog* d) {
                  d->afterField()->setPlainText("   ");
                  d->acceptButton()->click();
              }),
              QString(""));
    EXPECT_EQ(run([](TextPreviewDialog* d) { d->discardButton()->click(); }), std::nullopt);
    // A click beside the dialog discards.
    bool closedByClick = false;
    EXPECT_EQ(run([&closedByClick](TextPreviewDialog* d) {
                  d->afterField()->setPlainText("Getippt");
                  QMouseEvent press(QEvent::MouseButtonPress, QPointF(-20, -20), d->mapToGlobal(QPointF(-20, -20)),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                  QApplication::sendEvent(d, &press);
                  // Noted before the fallback below, which closes a dialog that ignored the click
                  // so that the run can finish, and so can't hide the failure.
                  closedByClick = !d->isVisible();
                  if (d->isVisible())
                      d->reject();
              }),
              std::nullopt);
    EXPECT_TRUE(closedByClick);
}

TEST(TextPreviewDialog, AnOwnerGoneWhileItIsOpenGetsNoAnswer)
{
    auto owner = std::make_unique<QObject>();
    bool answered = false;
    openTextPreviewDialog(nullptr, {"Alt", "Neu", "Titel", {}, {}}, owner.get(),
                          [&answered](std::optional<QString>) { answered = true; });
    TextPreviewDialog* d = openPreview();
    ASSERT_NE(d, nullptr);
    // The owner dies before the button is pressed. The dialog must still close and be deleted, but
    // the callback may not run.
    owner.reset();
    d->acceptButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(answered);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openPreview(), nullptr);
}
