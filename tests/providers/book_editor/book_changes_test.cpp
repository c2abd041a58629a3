/*
 * Checks which areas of an open book a change reports, and which views such a report reaches. A
 * table pairs operations with the flags expected from them; the test opens a fresh book per row,
 * gathers the flags of all notifications and compares both sides as text. A second test ties a
 * view to the covers area and counts its refreshes.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include <QObject>
#include <functional>

namespace {

struct ChangeCase {
    const char* name;
    // Receives the id of the book's first scene as a.
    std::function<QFuture<void>(BookEditorProvider&, const QString& a)> run;
    BookChanges expected;
};

// Drops the int result, because a table row has to return a future without a value.
QFuture<void> voidOf(QFuture<int> f)
{
    return f.then([](int) {});
}

QString flagNames(BookChanges flags)
{
    QStringList out;
    // The position in this array is the bit number: "Texts" at 1 stands for 1u << 1. The order has
    // to match BookChange, and a flag without a name here would be missing from both compared
    // texts.
    const char* names[] = {"Scenes",  "Texts",  "Pictures", "Covers", "Jobs",     "References", "ImageSets",
                           "Tray",    "Details", "Status",  "Settings", "Print", "Lock"};
    for (int bit = 0; bit < int(std::size(names)); ++bit)
        if (flags.testFlag(BookChange(1u << bit)))
            out << QString::fromLatin1(names[bit]);
    return out.join(QLatin1Char('|'));
}

} // namespace

// Each operation tells exactly the areas it changed: the union of the flags of
// every notification it sent.
TEST_F(BookEditorFixture, EachChangeNamesWhatItChanged)
{
    using C = BookChange;
    const std::vector<ChangeCase> cases = {
        {"reorder", [](BookEditorProvider& b, const QString&) { return b.sceneList().reorderScenes(0, 2); }, C::Scenes},
        {"hidden", [](BookEditorProvider& b, const QString& a) { return b.sceneList().setSceneHidden(a, true); }, C::Scenes},
        {"replace in scene texts",
         [](BookEditorProvider& b, const QString&) { return voidOf(b.texts().replaceInAllTexts("Text", "Satz", true)); },
         C::Texts},
        {"first unsaved edit",
         [](BookEditorProvider& b, const QString& a) {
             // Nothing is awaited for this edit, so the row supplies a finished future.
             b.texts().updateSceneText(a, "neu");
             return QtFuture::makeReadyFuture();
         },
         C::Status},
        {"character", [](BookEditorProvider& b, const QString&) { return b.subjects().addCharacter({"Mia", "rote Haare"}); },
         C::References},
        {"tray note", [](BookEditorProvider& b, const QString&) { return b.tray().addAssetNote("Notiz", "Titel"); }, C::Tray},
        {"book status", [](BookEditorProvider& b, const QString&) { return b.details().setBookStatus(BookStatus::editing); },
         C::Details},
        {"special page picture",
         [](BookEditorProvider& b, const QString&) { return b.covers().setSpecialPageUseImage(SpecialPageKind::publisher, true); },
         C::Details | C::Covers},
        {"lock", [](BookEditorProvider& b, const QString&) { return b.saving().setLocked(true); }, C::Details | C::Lock},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        openBook();
        BookChanges seen;
        // Connected after openBook(), so notifications from loading do not count.
        QObject::connect(book.get(), &BookEditorProvider::changed, [&](BookChanges what) { seen |= what; });
        await(c.run(*book, sceneId(0)));
        drain();
        EXPECT_EQ(flagNames(seen), flagNames(c.expected));
        // Closing is awaited before the book is destroyed, and the next row starts with a new one.
        await(book->dispose());
        book.reset();
    }
}

// A view hears only the areas it shows, and the lock, which every view shows.
TEST_F(BookEditorFixture, ViewListeningToCoversIgnoresSceneAndTextChanges)
{
    openBook();
    QObject view;
    int refreshed = 0;
    onBookChanged(book.get(), &view, BookChange::Covers, [&] { ++refreshed; });

    await(book->sceneList().setSceneHidden(sceneId(0), true));
    await(book->texts().replaceInAllTexts("Text", "Satz", true));
    book->texts().updateSceneText(sceneId(1), "neu");
    settle();
    // These changes report Scenes, Texts and Status, as the table above shows, and none of them is
    // Covers.
    EXPECT_EQ(refreshed, 0);

    await(book->covers().setSpecialPageUseImage(SpecialPageKind::publisher, true));
    EXPECT_EQ(refreshed, 1);
    await(book->saving().setLocked(true));
    // Locking reports Details and Lock but not Covers; the view hears it through Lock without
    // having asked for it.
    EXPECT_EQ(refreshed, 2);
}
