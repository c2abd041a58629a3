/*
 * Stores, clears and reads the pictures and the font of a book's special pages. Setters run
 * through the open editor and are checked against the stored row, while starting values are
 * written to the row before the book is opened. A locked book still accepts templates, the author
 * photo and the clearing of a page picture, but not the switch that turns the picture on.
 */
#include "book_editor_asset_fixture.h"

#include <QFileInfo>

using BookEditorSpecialPagesTest = BookEditorAssetFixture;

TEST_F(BookEditorSpecialPagesTest, StyleTemplatesAndAuthorPhotoAreStoredUnderTheirKeys)
{
    openBook();
    await(book->setSpecialPageStyleRefFromBytes(SpecialPageKind::dedication, FakeImageGenerator::png()))
        .waitForFinished();
    // The file name is built from the kind of page and not from the source, and only the
    // dedication is affected: the author page still has no template.
    EXPECT_EQ(storedBook().dedicationStyleRefFile, QStringLiteral("dedicationstylref.png"));
    EXPECT_TRUE(book->specialPageStyleRef(SpecialPageKind::dedication));
    EXPECT_FALSE(book->specialPageStyleRef(SpecialPageKind::author));

    const QString photo = writeFile(QStringLiteral("ich.jpg"), FakeImageGenerator::jpeg());
    await(book->setAuthorPhotoFromFile(photo)).waitForFinished();
    // The name is fixed but the extension follows the source, so ich.jpg becomes authorphoto.jpg.
    EXPECT_EQ(storedBook().authorPhotoFile, QStringLiteral("authorphoto.jpg"));
    EXPECT_TRUE(book->authorPhotoImage());

    // The template and photo setters work on a locked book too; the use switch does not.
    lock();
    const QString tpl = writeFile(QStringLiteral("vorlage.png"), FakeImageGenerator::png());
    await(book->setSpecialPageStyleRefFromFile(SpecialPageKind::publisher, tpl)).waitForFinished();
    EXPECT_EQ(storedBook().publisherStyleRefFile, QStringLiteral("publisherstylref.png"));
    // The refused call still returns a future that finishes, so a caller may wait for it; only the
    // row shows that nothing was saved.
    await(book->setSpecialPageUseImage(SpecialPageKind::publisher, true)).waitForFinished();
    EXPECT_FALSE(storedBook().publisherUseImage);
}

TEST_F(BookEditorSpecialPagesTest, ClearingThePageImageKeepsTheFile)
{
    const QString bookId = createBook();
    const QString name = repo.saveImageBytes(bookId, QStringLiteral("authorpage"), FakeImageGenerator::png());
    changeBook(bookId, [&](Project& p) { p.authorImageFile = name; });
    open(bookId);
    // The path is fetched before clearing, because afterwards the editor no longer gives one and
    // the file could not be checked.
    const std::optional<QString> path = book->specialPageImage(SpecialPageKind::author);
    ASSERT_TRUE(path);

    lock();
    await(book->clearSpecialPageImage(SpecialPageKind::author)).waitForFinished();
    EXPECT_FALSE(storedBook().authorImageFile);
    EXPECT_FALSE(book->specialPageImage(SpecialPageKind::author));
    EXPECT_TRUE(QFileInfo::exists(*path));
}

TEST_F(BookEditorSpecialPagesTest, SpecialPageFontFallsBackToTheBookFont)
{
    const QString bookId = createBook();
    changeBook(bookId, [](Project& p) {
        p.fontFamily = enumName(BookFont::specialElite);
        p.specialPageFontFamily = QString();
    });
    open(bookId);
    EXPECT_EQ(book->specialPageFont(), BookFont::specialElite);

    // Fonts are stored by name. The open editor does not see this direct write, so it is disposed
    // and the book opened again.
    changeBook(bookId, [](Project& p) { p.specialPageFontFamily = enumName(BookFont::nunito); });
    await(book->dispose()).waitForFinished();
    open(bookId);
    EXPECT_EQ(book->specialPageFont(), BookFont::nunito);
}
