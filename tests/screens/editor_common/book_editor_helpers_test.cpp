/*
 * Exercises the helpers shared by the editor screens: a progress dialog around an asynchronous
 * analysis, the cost label, pasting an image from the clipboard, and the info chip. The analysis
 * tests hold a promise by hand, so the dialog can be inspected before the job ends. Outcomes are
 * read from the returned future and from the message the snack bar shows.
 */
#include "screens/editor_common/book_editor_helpers.h"

#include "support/event_wait.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QDialog>
#include <QImage>
#include <QPromise>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

QString shownSnack(QWidget& w)
{
    // A missing host and a host without a message both give an empty text, so a message that never
    // came fails the comparison instead of crashing the test.
    SnackHost* host = SnackHost::of(&w);
    return host && host->current() ? host->current()->message() : QString();
}

} // namespace

TEST(BookEditorHelpers, AFailedAnalysisClosesItsDialogAndSaysWhy)
{
    QWidget page;
    page.show();
    QPromise<QString> promise;
    promise.start();
    QFuture<std::optional<QString>> result = withAnalysisProgress<QString>(
        &page, QStringLiteral("Cover-Prompt wird aus der Geschichte erstellt …"),
        [&] { return promise.future(); });
    auto* dialog = page.window()->findChild<QDialog*>(QStringLiteral("analysisProgress"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible()) << "the dialog cannot be dismissed";
    // The failure does not travel on to the caller as an exception. The future ends with an empty
    // optional, and the error's text is appended to the snack message.
    promise.setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
    promise.finish();
    pumpUntilFinished(result);
    EXPECT_FALSE(result.result().has_value());
    EXPECT_EQ(shownSnack(page), QStringLiteral("Analyse fehlgeschlagen: kaputt"));
    // Deferred deletions have to be delivered explicitly here, as no event loop is running that
    // would do it. Only then does an empty findChild prove that the dialog is gone and not just
    // hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.window()->findChild<QDialog*>(QStringLiteral("analysisProgress")), nullptr);
}

TEST(BookEditorHelpers, TheDialogClosesEvenWhenTheCallerWent)
{
    QWidget window;
    window.show();
    // The caller is a child of the window, while the dialog is looked up under the window itself.
    // Deleting the caller before the job ends must neither leave the dialog open nor lose the
    // result 7.
    auto* caller = new QWidget(&window);
    QPromise<int> promise;
    promise.start();
    QFuture<std::optional<int>> result =
        withAnalysisProgress<int>(caller, QStringLiteral("…"), [&] { return promise.future(); });
    delete caller;
    promise.addResult(7);
    promise.finish();
    pumpUntilFinished(result);
    EXPECT_EQ(result.result(), 7);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("analysisProgress")), nullptr);
}

TEST(BookEditorHelpers, ApproximateCost)
{
    // A count of 100 costs 1.30, so 0.013 each, written with a decimal comma.
    EXPECT_EQ(approxCostLabel(nullptr, 100), QStringLiteral("ca. 1,30 $"));
}

TEST(BookEditorHelpers, PastingWithoutAnImageSaysSoAndWritesNothing)
{
    QWidget page;
    page.show();
    bool called = false;
    auto onImage = [&](const QByteArray&) {
        called = true;
        return QtFuture::makeReadyFuture();
    };
    // The last argument replaces the clipboard. A null image must end in the message alone,
    // without a call to onImage.
    pumpUntilFinished(pasteImageInto(&page, onImage, QStringLiteral("Cover"), [] { return QImage(); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(shownSnack(page), QStringLiteral("Kein Bild in der Zwischenablage gefunden."));
    pumpUntilFinished(pasteImageInto(&page, onImage, QStringLiteral("Cover"), []() -> QImage {
        throw UserError(QStringLiteral("keine Zwischenablage"));
    }));
    EXPECT_FALSE(called) << "an unreadable clipboard counts as no image";

    QByteArray pasted;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    pumpUntilFinished(pasteImageInto(
        &page,
        [&](const QByteArray& bytes) {
            pasted = bytes;
            return QtFuture::makeReadyFuture();
        },
        QStringLiteral("Cover"), [red] { return red; }));
    // The callback receives encoded image bytes, not raw pixels: they can be decoded again and
    // give the 4 × 4 size back.
    EXPECT_TRUE(QImage::fromData(pasted).size() == QSize(4, 4));
    EXPECT_EQ(shownSnack(page), QStringLiteral("Cover aus Zwischenablage eingefügt."));
}

TEST(BookEditorHelpers, AnInfoChipWithoutTooltipHasNone)
{
    InfoChip plain(QStringLiteral("📄"), QStringLiteral("12 Seiten"), QString(), false);
    EXPECT_TRUE(plain.toolTip().isEmpty());
    InfoChip warn(QStringLiteral("⚠"), QStringLiteral("3 ohne Bild"), QStringLiteral("Bilder fehlen"), true);
    EXPECT_EQ(warn.toolTip(), QStringLiteral("Bilder fehlen"));
    EXPECT_TRUE(warn.isWarning());
}
