/*
 * Builds a small directory tree with links in a temporary folder and asks isStrictlyInside about
 * one path at a time. A path passes only if it lies below the folder both as written and after
 * links are resolved.
 */
#include "data/safe_paths.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A link inside the images root that leads outside it must not count as inside,
// and a plain name below the root counts whether it exists yet or not.
TEST(SafePaths, StrictlyInsideNeedsNameAndResolvedTarget)
{
    TestTempDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/book")));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/secret")));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/escape")));
    // The reverse of escape: this link's target is inside root but its own name is not, so a check
    // of the resolved target alone would wrongly accept it.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/book"), dir.filePath(QStringLiteral("alias"))));
    // Here path and folder both run through the same link, so the folder has to be resolved as
    // well as the path.
    ASSERT_TRUE(QFile::link(root, dir.filePath(QStringLiteral("rootlink"))));

    struct Case {
        const char* name;
        QString path;
        QString folder;
        bool inside;
    };
    // The sibling case turns root into rootx, which a bare string prefix test would accept without
    // a separator after the folder name.
    const std::vector<Case> cases{
        {"existing book folder", root + QStringLiteral("/book"), root, true},
        {"file not written yet", root + QStringLiteral("/book/new.png"), root, true},
        {"link inside leading outside", root + QStringLiteral("/escape"), root, false},
        {"existing file behind that link", root + QStringLiteral("/escape/secret"), root, false},
        {"link outside leading inside", dir.filePath(QStringLiteral("alias")), root, false},
        {"root reached through a link", dir.filePath(QStringLiteral("rootlink")) + QStringLiteral("/book"),
         dir.filePath(QStringLiteral("rootlink")), true},
        {"dot-dot climbing out", root + QStringLiteral("/book/../../outside"), root, false},
        {"the root itself", root + QStringLiteral("/"), root, false},
        {"sibling with the same prefix", root + QStringLiteral("x/book"), root, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(safepaths::isStrictlyInside(test.path, test.folder), test.inside);
    }
}
