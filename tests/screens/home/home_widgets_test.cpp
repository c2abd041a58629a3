/*
 * Checks small home screen widgets, the way author names and initials are formed, and the rename
 * dialog. The widget tests set a state and read it back at once. The dialog test instead follows a
 * future: the call returns while the dialog is open, and the answer arrives when the dialog is
 * saved or rejected.
 */
#include "screens/home/home_widgets.h"
#include "screens/home/home_dialogs.h"

#include "records/tables.h"
#include "models/author_summary.h"
#include "widgets/author_avatar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

TEST(HomeWidgets, PillAndBadgeShowOnlyFromOne)
{
    FeedbackNewPill pill(0, QStringLiteral("0 neu"));
    EXPECT_TRUE(pill.isHidden());
    pill.setCount(2, QStringLiteral("2 neu"));
    EXPECT_FALSE(pill.isHidden());
    EXPECT_EQ(pill.text(), QStringLiteral("2 neu"));
    OverflowMenuIcon icon;
    // A negative count is stored as 0, so the badge cannot show it.
    icon.setBadge(-4);
    EXPECT_EQ(icon.badge(), 0);
}

TEST(HomeWidgets, FormatCardShowsItsCheckOnlyWhenSelectedAndReportsTaps)
{
    FormatCard card(BookFormat::bilderbuch, false);
    EXPECT_FALSE(card.isSelected());
    QSignalSpy taps(&card, &FormatCard::tapped);
    card.setSelected(true);
    EXPECT_TRUE(card.isSelected());
    bool hasLabel = false;
    for (QLabel* l : card.findChildren<QLabel*>())
        hasLabel = hasLabel || l->text() == QStringLiteral("Bilderbuch");
    EXPECT_TRUE(hasLabel);
    // Selecting by code is not a tap; the signal would otherwise report a choice nobody made.
    EXPECT_EQ(taps.count(), 0);
}

TEST(HomeWidgets, AuthorNamesAndInitials)
{
    Author a = Author::withDefaults();
    EXPECT_EQ(authorDisplayName(a), QStringLiteral("(ohne Namen)"));
    a.firstName = QStringLiteral("  Ida ");
    EXPECT_EQ(authorDisplayName(a), QStringLiteral("Ida"));
    a.name = QStringLiteral(" Berg  ");
    EXPECT_EQ(authorDisplayName(a), QStringLiteral("Ida Berg"));
    // The first and last words give the letters and "von" between them is passed over. A single
    // word, as below, gives one letter.
    EXPECT_EQ(AuthorAvatar::initialsOf(QStringLiteral(" ida von berg ")), QStringLiteral("IB"));
    EXPECT_EQ(AuthorAvatar::initialsOf(QStringLiteral("Öz")), QStringLiteral("Ö"));
    // The file does not exist, so the avatar falls back to the initials.
    AuthorAvatar avatar(QStringLiteral("/gibt/es/nicht.png"), QStringLiteral("Ida Berg"), 40);
    EXPECT_FALSE(avatar.showsPhoto());
    EXPECT_EQ(avatar.initials(), QStringLiteral("IB"));
}

// "Buch umbenennen" opens and the call returns at once; "Speichern" answers
// the trimmed title once the dialog closes, "Abbrechen" none.
TEST(HomeDialogs, RenameAnswersOnceTheDialogCloses)
{
    QWidget window;
    window.show();
    std::vector<QFuture<std::optional<QString>>> asked;
    // The answers given so far, in the order asked.
    std::vector<std::optional<QString>> answers;
    // Rebuilds the list from all futures on each call. Unfinished ones are skipped, because
    // result() would block on them and the dialog could never be answered.
    const auto collect = [&] {
        answers.clear();
        for (const auto& f : asked)
            if (f.isFinished() && f.resultCount() > 0)
                answers.push_back(f.result());
    };
    // Opens the dialog and answers the one that opened.
    const auto ask = [&window, &asked] {
        asked.push_back(askRenameTitle(&window, QStringLiteral("Alt")));
        return qobject_cast<QDialog*>(QApplication::activeModalWidget());
    };
    QDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    collect();
    EXPECT_TRUE(answers.empty());
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Alt"));
    field->setText(QStringLiteral("  Neu  "));
    QPushButton* save = nullptr;
    // Finds the save button by its default role, which also proves that Enter would trigger it.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isDefault())
            save = b;
    ASSERT_NE(save, nullptr);
    save->click();
    collect();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QStringLiteral("Neu"));

    dialog = ask();
    dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Verworfen"));
    dialog->reject();
    collect();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
    // Closed dialogs may still wait for their deferred delete. Once that is delivered, the window
    // must have no dialog left among its children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QDialog*>(), nullptr);
}
