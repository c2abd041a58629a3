/*
 * Loads the real font assets for each BookFont value and checks the faces that come back: their
 * letters, their metrics, and which face stands in where a cut is missing. Shared faces are
 * recognised by comparing the face handles, not their contents. The remaining tests go below that
 * level, to asset lookup and raw bytes, and pin down how loading fails.
 */
#include "services/pdf/pdf_fonts.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pdf;

TEST(PdfFonts, EveryBookFontLoadsWithGermanLetters)
{
    for (BookFont font : enumValues<BookFont>()) {
        SCOPED_TRACE(regularAsset(font).toStdString());
        const BookFontFaces faces = loadBookFont(font);
        ASSERT_TRUE(faces.regular);
        ASSERT_TRUE(faces.bold);
        // The handles must be equal exactly when both names point to one asset, so a font without
        // a separate bold shares one face instead of loading it twice.
        EXPECT_EQ(faces.regular == faces.bold, regularAsset(font) == boldAsset(font));
        for (char32_t ch : {U'Ä', U'ö', U'ü', U'ß', U'„', U'“', U'A', U'z'})
            EXPECT_TRUE(faces.regular->glyphMetrics(ch).has_value()) << unsigned(ch);
        // Descent is expected as a positive distance, although font files usually store it as a
        // negative number.
        EXPECT_GT(faces.regular->ascent(), 0.5);
        EXPECT_GT(faces.regular->descent(), 0.05);
    }
}

TEST(PdfFonts, ItalicIsTheRealCutWhereThePackagesHaveOneElseTheUprightFace)
{
    // The fonts whose packages ship an italic cut; the others slant their upright face.
    const QList<BookFont> withCut = {BookFont::nunito,  BookFont::comicNeue,    BookFont::andika,
                                     BookFont::ptSerif, BookFont::courierPrime, BookFont::cutiveMono};
    for (BookFont font : enumValues<BookFont>()) {
        SCOPED_TRACE(regularAsset(font).toStdString());
        const BookFontFaces faces = loadBookFont(font);
        ASSERT_TRUE(faces.italic && faces.boldItalic);
        EXPECT_FALSE(faces.regular->isItalic());
        // Cutive Mono belongs in the list because its regular asset holds the same bytes as
        // Courier Prime's, which the next test checks.
        EXPECT_EQ(faces.italic->isItalic(), withCut.contains(font)) << faces.italic->name().toStdString();
        // pick takes bold first, then italic; swapping the two would still compile.
        EXPECT_EQ(faces.pick(false, true), faces.italic);
        EXPECT_EQ(faces.pick(true, false), faces.bold);
        if (!withCut.contains(font))
            EXPECT_EQ(faces.italic, faces.regular);
        for (char32_t ch : {U'Ä', U'ß', U'„'})
            EXPECT_TRUE(faces.italic->glyphMetrics(ch).has_value()) << unsigned(ch);
    }
    const BookFontFaces nunito = loadBookFont(BookFont::nunito);
    EXPECT_TRUE(nunito.boldItalic->isItalic());
    EXPECT_NE(nunito.boldItalic, nunito.italic);
}

TEST(PdfFonts, CutiveMonoIsSetInCourierPrime)
{
    const auto cutive = locatePrintFontAsset(regularAsset(BookFont::cutiveMono));
    const auto courier = locatePrintFontAsset(regularAsset(BookFont::courierPrime));
    ASSERT_TRUE(cutive && courier);
    QFile a(*cutive), b(*courier);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST(PdfFonts, TheWorkingDocumentFaceIsThere)
{
    EXPECT_TRUE(loadFontAsset(QStringLiteral("assets/fonts/Nunito-ExtraBold.ttf")));
}

TEST(PdfFonts, MissingOrBrokenFontsFailWithAGermanMessage)
{
    try {
        loadFontAsset(QStringLiteral("assets/fonts/Gibtesnicht-Regular.ttf"));
        // Reached only if nothing was thrown; without it a silent success would pass the test.
        ADD_FAILURE();
    } catch (const PdfError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Gibtesnicht-Regular.ttf")));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("fehlt")));
    }
    EXPECT_THROW(PdfFont::fromBytes(QByteArray("kein Font"), QStringLiteral("x")), PdfError);
    EXPECT_THROW(PdfFont::fromBytes(QByteArray(), QStringLiteral("x")), PdfError);
}
