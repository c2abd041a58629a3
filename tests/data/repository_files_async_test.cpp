/*
 * Runs the same bytes through the future and the waiting form of the storage conversion and
 * compares extension and content, also against an outcome fixed per case, so that two equally
 * wrong results do not pass.
 */
#include "data/repository_files.h"

#include "repository_pictures_support.h"

#include <gtest/gtest.h>

// The future form stores pictures exactly as the waiting form does.
TEST(RepositoryFilesAsync, StorageFormFutureMatchesTheWaitingForm)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool lossy;
        QString extension;
    };
    const QByteArray png = testpics::png(testpics::solid(8, 8, QColor(10, 200, 30, 128)));
    const std::vector<Case> cases{
        {"lossy picture becomes JPEG", png, true, QStringLiteral(".jpg")},
        {"lossless picture kept", png, false, QStringLiteral(".png")},
        {"undecodable bytes kept", QByteArray("kein Bild"), true, QStringLiteral(".png")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const repofiles::StoredImage later =
            repofiles::storageFormAsync(test.bytes, QStringLiteral(".png"), test.lossy).result();
        const repofiles::StoredImage now = repofiles::storageForm(test.bytes, QStringLiteral(".png"), test.lossy);
        EXPECT_EQ(later.extension, test.extension);
        EXPECT_EQ(later.extension, now.extension);
        EXPECT_EQ(later.bytes, now.bytes);
        // FF D8 is the marker that opens a JPEG stream. Only this is checked for a converted
        // picture, while a kept one must come back byte for byte, even when it cannot be decoded.
        if (test.extension == QLatin1String(".jpg"))
            EXPECT_TRUE(later.bytes.startsWith("\xFF\xD8"));
        else
            EXPECT_EQ(later.bytes, test.bytes);
    }
}
