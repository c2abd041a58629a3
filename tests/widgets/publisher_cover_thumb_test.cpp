/*
 * Checks a cover thumbnail widget from the outside: its fixed size, how a picture is fitted into
 * its box and what it holds once a lookup has answered. The resolvers are lambdas that return
 * finished futures, so no test depends on a real lookup. The picture still arrives after the
 * constructor has returned, which is why the tests run the event loop before they expect one.
 * isSettled() turns true at the end of a lookup even if no picture came of it.
 */
#include "widgets/publisher_cover_thumb.h"

#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/user_error.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

QFuture<std::optional<QString>> thumbAnswer(std::optional<QString> path)
{
    // The shared state outlives the promise, so the future may leave the function. finish() has to
    // come first: a QPromise destroyed unfinished cancels its future.
    QPromise<std::optional<QString>> promise;
    promise.start();
    promise.addResult(std::move(path));
    promise.finish();
    return promise.future();
}

QString thumbCover(const TestTempDir& dir, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x5B, 0x4A, 0xA8));
    // The size is part of the name, so a 200x300 and a 400x200 cover can lie in one folder.
    const QString path = dir.filePath(QStringLiteral("cover_%1x%2.png").arg(width).arg(height));
    image.save(path, "PNG");
    return path;
}

} // namespace

TEST(PublisherCoverThumb, BoxIsOneAndAHalfTimesAsWideWithOrWithoutCover)
{
    int lookUps = 0;
    auto resolver = [&](const QString&, const std::optional<QString>&) {
        ++lookUps;
        return thumbAnswer(std::nullopt);
    };
    PublisherCoverThumb none(resolver, QStringLiteral("b1"), std::nullopt, 110, 8);
    PublisherCoverThumb blank(resolver, QStringLiteral("b1"), QStringLiteral("  "), 110, 8);
    PublisherCoverThumb named(resolver, QStringLiteral("b1"), QStringLiteral("cover.png"), 110, 8);
    EXPECT_EQ(none.size(), QSize(165, 110));
    EXPECT_EQ(named.size(), QSize(165, 110));
    // Read before any events run, so the one lookup has to start in the constructor.
    EXPECT_EQ(lookUps, 1); // a blank name counts as none
    EXPECT_TRUE(none.isSettled());
    EXPECT_TRUE(blank.isSettled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return named.isSettled(); }, 2000));
    EXPECT_TRUE(named.image().isNull());
}

TEST(PublisherCoverThumb, PortraitCoverFillsTheHeightAtTheLeftEdge)
{
    const QRectF box(QPointF(0, 0), PublisherCoverThumb::boxSize(45));
    // The box is 67.5 by 45. The height is the limit: 45 / 300 = 0.15, and 200 * 0.15 gives the
    // width of 30.
    const QRectF portrait = PublisherCoverThumb::fittedRect(QSizeF(200, 300), box);
    EXPECT_DOUBLE_EQ(portrait.left(), 0);
    EXPECT_DOUBLE_EQ(portrait.height(), 45);
    EXPECT_DOUBLE_EQ(portrait.width(), 30);
    // Here the width is the limit: 67.5 / 400 * 100 gives a height of 16.875.
    const QRectF wide = PublisherCoverThumb::fittedRect(QSizeF(400, 100), box);
    EXPECT_DOUBLE_EQ(wide.width(), 67.5);
    EXPECT_DOUBLE_EQ(wide.top(), (45 - 16.875) / 2); // centred vertically
}

TEST(PublisherCoverThumb, ShowsTheResolvedFileAndStaysEmptyForMissingOnes)
{
    TestTempDir dir;
    const QString path = thumbCover(dir, 200, 300);
    PublisherCoverThumb shown([&](const QString& id, const std::optional<QString>& name) {
        EXPECT_EQ(id, QStringLiteral("b2"));
        EXPECT_EQ(name, QStringLiteral("cover.png"));
        return thumbAnswer(path);
    }, QStringLiteral("b2"), QStringLiteral("cover.png"), 110, 8);
    EXPECT_TRUE(shown.image().isNull()); // empty while the answer is on its way
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.image().isNull(); }, 2000));

    PublisherCoverThumb gone([&](const QString&, const std::optional<QString>&) {
        // This file was never written: the lookup succeeds, the loading does not.
        return thumbAnswer(dir.filePath(QStringLiteral("weg.png")));
    }, QStringLiteral("b3"), QStringLiteral("weg.png"), 110, 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isSettled(); }, 2000));
    EXPECT_TRUE(gone.image().isNull());

    PublisherCoverThumb failed([](const QString&, const std::optional<QString>&) -> QFuture<std::optional<QString>> {
        QPromise<std::optional<QString>> promise;
        promise.start();
        // The error travels inside the future and must end as an empty, settled thumb.
        promise.setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
        promise.finish();
        return promise.future();
    }, QStringLiteral("b4"), QStringLiteral("x.png"), 110, 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.isSettled(); }, 2000));
    EXPECT_TRUE(failed.image().isNull());
}

TEST(PublisherCoverThumb, Screenshot)
{
    uicheck::ThemeScope look;
    TestTempDir dir;
    const QString portrait = thumbCover(dir, 200, 300);
    const QString wide = thumbCover(dir, 400, 200);
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    for (const QString& path : {portrait, wide, QString()}) {
        row->addWidget(new PublisherCoverThumb(
            [path](const QString&, const std::optional<QString>&) {
                return thumbAnswer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
            },
            QStringLiteral("b"), QStringLiteral("c.png"), 110, 8));
    }
    host.setStyleSheet(QStringLiteral("background: #EEE;"));
    // Gives the event loop time to deliver the pictures before the shot.
    QTest::qWait(50);
    saveWidgetShot(host, "publisher_cover_thumbs");
    uicheck::expectUiClean(host, "publisher_cover_thumbs");
}
