/*
 * Tests the parameters that open the PDF preview for a book's source story and its scene list.
 * Each preview test takes the parameters from an open book, then runs their documentBuilder and
 * checks the text of the PDF it returns. The builder works on the live book at the time it runs,
 * not on a snapshot, so the tests change, edit or close the book between the two steps. File names
 * are checked apart from that, without a book.
 */
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/export_hub/export_hub.h"
#include "screens/pdf_preview/scene_list_pdf.h"
#include "screens/pdf_preview/source_story_pdf.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

/// All text of a PDF without white space (lines may break anywhere).
QString openerPdfText(const QByteArray& bytes)
{
    // QBuffer needs a pointer to a mutable array, hence the copy. The array and buffer are
    // declared before the document, so they are destroyed after it and outlive its reads.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QString out;
    for (int i = 0; i < doc.pageCount(); ++i)
        out += doc.getAllText(i).text();
    out.remove(QRegularExpression(QStringLiteral("\\s+")));
    return out;
}

class WorkingDocOpenersTest : public BookEditorFixture {
protected:
    // Opens the book in the constructor, so each test body starts with a usable one.
    WorkingDocOpenersTest() { openBook(); }
};

} // namespace

TEST(SourceStoryFileName, UnsafeSignsBecomeUnderscoresAndAnEmptyTitleIsBuch)
{
    EXPECT_EQ(sourceStoryFileName(QStringLiteral("Tom: Teil 1/2")), QStringLiteral("Tom_ Teil 1_2-Geschichte"));
    // The outer spaces are trimmed first, then each of the seven signs becomes one underscore. A
    // title of spaces only is empty after trimming and takes the fallback name.
    EXPECT_EQ(sourceStoryFileName(QStringLiteral("  a<b>c\"d\\e|f?g*h  ")), QStringLiteral("a_b_c_d_e_f_g_h-Geschichte"));
    EXPECT_EQ(sourceStoryFileName(QStringLiteral("   ")), QStringLiteral("Buch-Geschichte"));
}

TEST_F(WorkingDocOpenersTest, SourceStoryPreviewPrintsTheGivenTextWithTheBooksCurrentTitle)
{
    const PdfPreviewParams params = sourceStoryPreviewParams(*book, QStringLiteral("# Kapitel eins\nEs war einmal."));
    EXPECT_EQ(params.mode(), PreviewMode::document);
    EXPECT_EQ(params.title, QStringLiteral("Geschichte"));
    EXPECT_EQ(params.fileName, QStringLiteral("Buch-Geschichte"));
    EXPECT_EQ(params.prefsPrefix, QStringLiteral("pdfPreview"));
    EXPECT_FALSE(params.flattenOnExport);
    EXPECT_FALSE(params.isBookExport);
    BookDetailsUpdate rename;
    rename.title = QStringLiteral("Neuer Titel");
    rename.author = QStringLiteral("Ada");
    // The rename happens after the parameters were made, so the new title can reach the PDF only
    // if the builder reads the details when it is called.
    await(book->details().updateBookDetails(rename));
    const QString text = openerPdfText(await(params.documentBuilder(PreviewLayout{})).result());
    EXPECT_TRUE(text.contains(QStringLiteral("NeuerTitel"))) << "read when the build runs";
    EXPECT_TRUE(text.contains(QStringLiteral("vonAda")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kapiteleins")));
    EXPECT_TRUE(text.contains(QStringLiteral("Eswareinmal.")));
}

TEST_F(WorkingDocOpenersTest, SceneListSavesPendingEditsFirstAndListsEveryScene)
{
    // Leaves an edit pending. Finding it afterwards both in the store and in the PDF shows that
    // the save comes before the scenes are printed.
    book->texts().updateSceneText(sceneId(1), QStringLiteral("Geänderter Text"));
    ASSERT_TRUE(book->saving().hasUnsavedChanges());
    SceneListPdfRequest request;
    request.title = QStringLiteral("Szenenliste");
    request.fileName = sceneListFileBase(book->project().title);
    request.options.compact = true;
    const PdfPreviewParams params = sceneListPreviewParams(*book, request);
    EXPECT_EQ(params.mode(), PreviewMode::document);
    EXPECT_EQ(params.title, QStringLiteral("Szenenliste"));
    EXPECT_EQ(params.fileName, QStringLiteral("Buch-Szenenliste"));
    EXPECT_FALSE(params.flattenOnExport);
    const QByteArray bytes = await(params.documentBuilder(PreviewLayout{})).result();
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
    EXPECT_EQ(stored(sceneId(1)).sceneText, QStringLiteral("Geänderter Text"));
    const QString text = openerPdfText(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("3Szenen")));
    EXPECT_TRUE(text.contains(QStringLiteral("GeänderterText")));
    EXPECT_TRUE(text.contains(QStringLiteral("TextA")));
}

TEST_F(WorkingDocOpenersTest, ABuilderOfAClosedBookFailsInsteadOfReadingIt)
{
    const PdfPreviewParams params = sourceStoryPreviewParams(*book, QStringLiteral("x"));
    // The parameters outlive the book here. The builder they hold must notice that the book is
    // gone and report it through its future, where result() throws the error again.
    await(book->dispose());
    book.reset();
    QFuture<QByteArray> built = await(params.documentBuilder(PreviewLayout{}));
    EXPECT_THROW(built.result(), std::exception);
}
