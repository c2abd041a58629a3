/*
 * Checks that the dialog shows the progress a worker reports through a shared object, and that
 * cancelling only sets a flag there for the worker to notice.
 */
#include "widgets/archive_progress_dialog.h"

#include "support/event_wait.h"

#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(ArchiveProgressDialog, ShowsTheWorkersCountAndCancelOnlyAsksItToStop)
{
    QWidget parent;
    auto progress = std::make_shared<ArchiveProgress>();
    ArchiveProgressDialog dialog(QStringLiteral("Buch wird importiert …"), progress, &parent);
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Abbrechen"));

    progress->total = 4000;
    progress->add(1000);
    // 1000 of 4000 is 250 permille. The dialog catches up while events are processed, hence the
    // wait.
    ASSERT_TRUE(pumpUntil([&] { return dialog.shownPermille() == 250; }));
    EXPECT_NO_THROW(progress->checkCancelled());

    // Escape and the button raise the flag; the dialog stays until the work has ended.
    dialog.reject();
    EXPECT_TRUE(progress->cancelRequested.load());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    EXPECT_THROW(progress->checkCancelled(), Cancelled);
    // The count is now 6000 of 4000, which would be 1500 permille; the result is capped at 1000.
    progress->add(5000);
    EXPECT_EQ(progress->permille(), 1000) << "never beyond the whole";
}
