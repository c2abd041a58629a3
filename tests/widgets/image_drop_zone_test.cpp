/*
 * Exercises the drop zone from its path helpers up to the live widget. The dropzone functions are
 * checked as plain calls: the extension decides a path's kind, the accept flags decide which kinds
 * are kept, and only local file URLs become paths. The widget tests then feed in paths through
 * handleDrop or real Qt events and record the emitted signals in a DropLog. Clipboard keys take
 * another route: a zone is registered in the shared KeyHandlerList only while the pointer is
 * inside, so those tests compare handler counts.
 */
#include "widgets/image_drop_zone.h"
#include "widgets/key_handlers.h"

#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

TEST(DropZoneExtension, LowerCasedFromTheLastPointOfTheName)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // The last point counts only within the file name and only with something before it: the point
    // in "/a.b/ohne" belongs to the folder, "/a/.png" is a name without an extension, yet
    // "/a/.hidden.jpg" gives ".jpg" from its second point.
    const Case cases[] = {
        {"/a/b/Bild.PNG", ".png"}, {"/a/archiv.tar.GZ", ".gz"}, {"/a/ohne", ""},
        {"/a/.png", ""},           {"/a.b/ohne", ""},          {"/a/.hidden.jpg", ".jpg"},
        {"C:/x/foto.JpEg", ".jpeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropzone::fileExtension(c.path), QString(c.expected)) << c.path;
}

TEST(DropZoneSplit, ImagesAndDocumentsByWhatTheZoneAccepts)
{
    // Two of the six paths end up in neither list: the mp4 is neither kind, and "/x/.pdf" has no
    // extension because its only point starts the name. The others keep their order and spelling.
    const QStringList drop{"/x/a.PNG", "/x/b.TXT", "/x/c.mp4", "/x/d.tiff", "/x/.pdf", "/x/e.docx"};
    const auto both = dropzone::splitDroppedFiles(drop, true, true);
    EXPECT_EQ(both.images, QStringList({"/x/a.PNG", "/x/d.tiff"}));
    EXPECT_EQ(both.documents, QStringList({"/x/b.TXT", "/x/e.docx"}));
    // With one flag off, that kind is dropped rather than moved to the other list.
    const auto imagesOnly = dropzone::splitDroppedFiles(drop, true, false);
    EXPECT_EQ(imagesOnly.images.size(), 2);
    EXPECT_TRUE(imagesOnly.documents.isEmpty());
    const auto docsOnly = dropzone::splitDroppedFiles(drop, false, true);
    EXPECT_TRUE(docsOnly.images.isEmpty());
    EXPECT_EQ(docsOnly.documents.size(), 2);
}

TEST(DropZoneSplit, OnlyLocalFileUrlsCount)
{
    QMimeData mime;
    // The web URL in the middle is left out although it ends in .png; the two local ones keep
    // their order.
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.org/b.png"), QUrl::fromLocalFile("/tmp/c.pdf")});
    EXPECT_EQ(dropzone::localFilePaths(mime), QStringList({"/tmp/a.png", "/tmp/c.pdf"}));
}

struct DropLog {
    QStringList image, images, document, documents;
    int pastes = 0, copies = 0;
};

TEST(ImageDropZone, ThePluralHandlerWinsAndImagesComeFirst)
{
    // Declared before the zone and so destroyed after it, because the connected lambdas hold
    // references to it.
    DropLog log;
    QStringList order;
    ImageDropZoneOptions options;
    options.images = DropTake::all;
    options.documents = DropTake::all;
    ImageDropZone zone(new QLabel("Ablage"), options);
    QObject::connect(&zone, &ImageDropZone::imageDropped, [&](const QString& p) { log.image << p; });
    QObject::connect(&zone, &ImageDropZone::imagesDropped, [&](const QStringList& p) { log.images << p; order << "images"; });
    QObject::connect(&zone, &ImageDropZone::documentDropped, [&](const QString& p) { log.document << p; });
    QObject::connect(&zone, &ImageDropZone::documentsDropped,
                     [&](const QStringList& p) { log.documents << p; order << "documents"; });
    // The document leads the drop, yet the images must be signalled first. Since order gets one
    // entry per emission, the check on it also proves that each plural signal fires exactly once
    // for the whole drop.
    zone.handleDrop({"/t/doc.pdf", "/t/one.PNG", "/t/two.jpg", "/t/clip.mp4"});
    EXPECT_TRUE(log.image.isEmpty());
    EXPECT_TRUE(log.document.isEmpty());
    EXPECT_EQ(log.images, QStringList({"/t/one.PNG", "/t/two.jpg"}));
    EXPECT_EQ(log.documents, QStringList({"/t/doc.pdf"}));
    EXPECT_EQ(order, QStringList({"images", "documents"}));
}

TEST(ImageDropZone, TheSingularHandlerGetsTheFirstAndRejectedFilesDoNothing)
{
    DropLog log;
    ImageDropZoneOptions options;
    options.images = DropTake::first;
    ImageDropZone zone(new QLabel("Szene"), options);
    QObject::connect(&zone, &ImageDropZone::imageDropped, [&](const QString& p) { log.image << p; });
    EXPECT_TRUE(zone.acceptDrops());
    zone.handleDrop({"/t/a.png", "/t/b.png"});
    EXPECT_EQ(log.image, QStringList({"/t/a.png"}));
    // Without this the entry from the first drop would remain, and the empty check below could not
    // show that unsupported kinds emit nothing.
    log.image.clear();
    zone.handleDrop({"/t/a.pdf", "/t/b.txt"});
    EXPECT_TRUE(log.image.isEmpty());
    EXPECT_EQ(zone.highlightText(), "Bild hier ablegen");

    // Only documents is set here, but the highlight text still names both pictures and documents.
    ImageDropZoneOptions docs;
    docs.documents = DropTake::first;
    ImageDropZone docZone(new QLabel("Dokumente"), docs);
    EXPECT_EQ(docZone.highlightText(), "Bild oder Dokument hier ablegen");
}

TEST(ImageDropZone, RealDragAndDropEventsSetTheHighlightAndHandOver)
{
    uicheck::ThemeScope look;
    DropLog log;
    ImageDropZoneOptions options;
    options.images = DropTake::first;
    options.borderRadius = 16;
    ImageDropZone zone(new QLabel("Szene"), options);
    QObject::connect(&zone, &ImageDropZone::imageDropped, [&](const QString& p) { log.image << p; });
    zone.resize(300, 200);
    zone.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/t/x.webp")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Going through sendEvent covers Qt's own dispatch to the drag handlers, which a direct
    // handleDrop call would bypass. The events keep only a pointer to mime, so it has to outlive
    // them.
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone.isDragging());
    // Taken before the drop, which ends the dragging state.
    saveWidgetShot(zone, "image_drop_zone_dragging");
    uicheck::expectUiClean(zone, "image_drop_zone_dragging");
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop);
    EXPECT_FALSE(zone.isDragging());
    EXPECT_EQ(log.image, QStringList({"/t/x.webp"}));

    // The drop has already ended the first drag, so a second enter is needed to show that leaving
    // ends the state as well.
    QDragEnterEvent again(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &again);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    EXPECT_FALSE(zone.isDragging());
}

TEST(ImageDropZone, AZoneWithoutHandlersIsPlainContent)
{
    ImageDropZone zone(new QLabel("nur Inhalt"), {});
    EXPECT_FALSE(zone.acceptDrops());
    // The list is shared by the whole process, so only the difference to this count means
    // anything.
    const int before = KeyHandlerList::instance().count();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&zone, &enter);
    EXPECT_FALSE(zone.isKeyHandlerActive());
    EXPECT_EQ(KeyHandlerList::instance().count(), before);
}

TEST(ImageDropZone, ClipboardKeysOnlyWhileThePointerIsInsideAndOncePerPress)
{
    DropLog log;
    ImageDropZoneOptions options;
    options.paste = true;
    options.copy = true;
    // Held by pointer so that the zone can be destroyed in mid-test and the handler count read
    // afterwards.
    auto zone = std::make_unique<ImageDropZone>(new QLabel("Bild"), options);
    QObject::connect(zone.get(), &ImageDropZone::pasteRequested, [&] { ++log.pastes; });
    QObject::connect(zone.get(), &ImageDropZone::copyRequested, [&] { ++log.copies; });
    const int before = KeyHandlerList::instance().count();
    // Sends the key to the shared list, not to the zone, so a press arrives only while the zone is
    // registered. Control is held unless mods says otherwise.
    auto press = [](int key, bool repeat = false, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
        KeyHandlerList::instance().dispatch(event);
    };
    press(Qt::Key_V);
    EXPECT_EQ(log.pastes, 0); // pointer outside

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(zone.get(), &enter);
    EXPECT_TRUE(zone->isKeyHandlerActive());
    EXPECT_EQ(KeyHandlerList::instance().count(), before + 1);
    QApplication::sendEvent(zone.get(), &enter); // a second enter registers nothing more
    EXPECT_EQ(KeyHandlerList::instance().count(), before + 1);

    // Held down: the first press pastes, the repeats do not.
    press(Qt::Key_V);
    press(Qt::Key_V, true);
    press(Qt::Key_V, true);
    EXPECT_EQ(log.pastes, 1);
    press(Qt::Key_C);
    EXPECT_EQ(log.copies, 1);
    press(Qt::Key_V, false, Qt::NoModifier);
    EXPECT_EQ(log.pastes, 1);
    // Goes straight to handleKey because press builds only KeyPress events.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(zone->handleKey(release));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(zone.get(), &leave);
    EXPECT_FALSE(zone->isKeyHandlerActive());
    EXPECT_EQ(KeyHandlerList::instance().count(), before);
    // The same key that pasted before does nothing once the pointer has left, so the count stays
    // at 1.
    press(Qt::Key_V);
    EXPECT_EQ(log.pastes, 1);

    // Destroyed while the pointer rests on it: the handler goes too.
    QApplication::sendEvent(zone.get(), &enter);
    EXPECT_EQ(KeyHandlerList::instance().count(), before + 1);
    zone.reset();
    EXPECT_EQ(KeyHandlerList::instance().count(), before);
}

TEST(ImageDropZone, CornerButtonsRunTheActions)
{
    uicheck::ThemeScope look;
    DropLog log;
    ImageDropZoneOptions options;
    options.images = DropTake::first;
    options.paste = true;
    options.copy = true;
    options.showCornerButtons = true;
    auto* content = new QLabel("Ablage");
    content->setMinimumSize(260, 160);
    ImageDropZone zone(content, options);
    QObject::connect(&zone, &ImageDropZone::pasteRequested, [&] { ++log.pastes; });
    QObject::connect(&zone, &ImageDropZone::copyRequested, [&] { ++log.copies; });
    zone.show();
    QApplication::processEvents();
    // The checks rely on the order of this list: copy first, paste second. Both pointers are used
    // again after setOptions, so that call has to keep these button objects; replacing them would
    // leave the pointers dangling.
    const auto buttons = zone.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), "In Zwischenablage kopieren (Strg+C)");
    EXPECT_EQ(buttons[1]->toolTip(), "Aus Zwischenablage einfügen (Strg+V)");
    buttons[0]->click();
    buttons[1]->click();
    EXPECT_EQ(log.copies, 1);
    EXPECT_EQ(log.pastes, 1);
    // Maps the point just past the paste button's right edge into the zone; at least 6 pixels must
    // remain to the zone's own edge.
    EXPECT_LE(buttons[1]->mapTo(&zone, QPoint(buttons[1]->width(), 0)).x(), zone.width() - 6);
    saveWidgetShot(zone, "image_drop_zone_corner");
    uicheck::expectUiClean(zone, "image_drop_zone_corner");

    // Without a copy action only the paste button is left.
    options.copy = false;
    zone.setOptions(options);
    // isVisibleTo leaves aside whether the zone itself is on screen and tells only whether the
    // button is hidden within it.
    EXPECT_FALSE(buttons[0]->isVisibleTo(&zone));
    EXPECT_TRUE(buttons[1]->isVisibleTo(&zone));
}

} // namespace
