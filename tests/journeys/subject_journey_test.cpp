// A new character for the demo book, as an author adds one: named and
// described in the archive, given a reference picture from a file on the
// computer, then put into a scene whose new illustration the AI paints from
// that picture.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/scene_editor/scene_subjects_card.h"
#include "screens/subject_manager/subject_cards.h"
#include "screens/subject_manager/subject_manager_screen.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QImage>
#include <QTabBar>

using namespace journey;

namespace {

// This name ties the steps together. It is typed into the dialog, then used to find the archive
// card, the scene's chip and the stored character, and to check the body of the picture request.
// It must differ from the names the demo book already has, such as Rasko, or the waits for the new
// card would end before anything was saved.
const QString kName = QStringLiteral("Mila");
// The umlauts and typographic quotes make the typing cover more than plain ASCII. The card is
// later checked for the word "Schildkröte", so that word has to stay in this text.
const QString kDescription =
    QStringLiteral("Eine kleine Schildkröte mit einem grün gemusterten Panzer und „Sonnenhut“.");
// Fills the reference picture and is what looksLikeReference compares with, so both sides follow a
// change made here.
const QColor kReferenceColor(0xd0, 0x3c, 0xc8);

/// The archive on top of the window, once it has slid in.
SubjectManagerScreen* shownManager(App& app)
{
    // Lives outside the wait so that the last poll's result can be returned. The poll sets it back
    // to null first, which keeps an archive that has since been hidden or deleted from being
    // handed out. Callers must check for null.
    SubjectManagerScreen* manager = nullptr;
    waitUntil([&] {
        manager = nullptr;
        for (SubjectManagerScreen* m : app.window().findChildren<SubjectManagerScreen*>())
            if (seen(m))
                manager = m;
        // The slide is over when the right edge lies inside the window. In a window 1200 wide, an
        // archive 500 wide ends at 1700 while x is 1200, and passes once x is 700. Clicks made
        // earlier would aim at moving widgets.
        return manager && manager->x() + manager->width() <= app.window().width();
    }, 10000);
    return manager;
}

/// The card of the character called `name` in the archive, looked up afresh.
SubjectCard* cardOf(SubjectManagerScreen* manager, const QString& name)
{
    if (!manager)
        return nullptr;
    // Title and kind must both match, so a place or an item with the same name is not taken for
    // the character. Hidden cards are passed over. Null means "not listed at the moment", which
    // the waits use as their signal to poll again.
    for (SubjectCard* card : manager->findChildren<SubjectCard*>())
        if (seen(card) && card->inputs().kind == QLatin1String("character") && card->inputs().title == name)
            return card;
    return nullptr;
}

/// The scene's chip of the subject called `name` under "Im Bild enthalten".
QAbstractButton* sceneChip(BookEditorScreen* editor, const QString& name)
{
    // Chips are looked for on visible cards, and the text must match exactly. A chip that showed
    // anything beside the name would no longer be found.
    for (SceneSubjectsCard* card : editor->findChildren<SceneSubjectsCard*>())
        if (seen(card))
            for (QAbstractButton* chip : card->chips())
                if (seen(chip) && chip->text() == name)
                    return chip;
    return nullptr;
}

/// The pictures sent as `image` or `image[]` parts of a multipart request.
QList<QImage> sentImages(const RecordedHttpRequest& request)
{
    // Cuts the body up by hand: the boundary comes from the content type, and whatever lies
    // between two neighbouring separators is one part. A request without a boundary gives an empty
    // list.
    QList<QImage> out;
    const QByteArray type = request.headers.value("content-type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return out;
    QByteArray boundary = type.mid(at + 9);
    // The boundary may stand in quotes. For "abc" with its quotes, the closing one is at index 4,
    // so three characters are taken from index 1, which leaves abc.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray separator = "--" + boundary;
    qsizetype from = request.body.indexOf(separator);
    while (from >= 0) {
        // Skips the two characters after the separator. These are the line break before a part's
        // head, or the two dashes after the last separator. In the second case no further
        // separator follows and the loop ends.
        const qsizetype headStart = from + separator.size() + 2;
        const qsizetype next = request.body.indexOf(separator, headStart);
        if (next < 0)
            break;
        const qsizetype headEnd = request.body.indexOf("\r\n\r\n", headStart);
        // The blank line that ends the head must lie before the next separator. Otherwise it
        // belongs to a later part, and the two would be read as one.
        if (headEnd > 0 && headEnd < next) {
            const QByteArray head = request.body.mid(headStart, headEnd - headStart);
            // The closing quote belongs to the match: a field called "images" or "image_size" is
            // not taken for a picture.
            if (head.contains("name=\"image\"") || head.contains("name=\"image[]\"")) {
                // The part ends with the line break before the next separator.
                const QByteArray bytes = request.body.mid(headEnd + 4, next - (headEnd + 4) - 2);
                // Bytes that cannot be decoded give a null image, which still goes into the list.
                // looksLikeReference turns it down.
                out << QImage::fromData(bytes);
            }
        }
        // The separator that ends this part also opens the next one, so the search goes on from it
        // and not from behind it.
        from = next;
    }
    return out;
}

// Compares the middle pixel alone, which is enough because the reference is one flat colour. Size
// and format do not matter, so a scaled or recompressed copy still counts.
bool looksLikeReference(const QImage& image)
{
    // A null image has no pixel to read, so it has to be sorted out before pixelColor is called.
    if (image.isNull())
        return false;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // Each channel may be off by at most 11. The reference is 208, 60, 200, so red passes from 197
    // to 219, green from 49 to 71 and blue from 189 to 211.
    return std::abs(centre.red() - kReferenceColor.red()) < 12
        && std::abs(centre.green() - kReferenceColor.green()) < 12
        && std::abs(centre.blue() - kReferenceColor.blue()) < 12;
}

} // namespace

// Most steps act on widgets and then check the book behind them. The id found for the new
// character links the two sides: it is used for the stored reference pictures and for the scene's
// list of subjects. The steps build on one another, so a step the rest depends on is an ASSERT,
// while a check of wording or looks is an EXPECT and lets the journey go on.
TEST_F(JourneyFixture, ACharacterWithAReferencePictureIsPaintedFromItInAScene)
{
    // The reference picture lies among the author's documents.
    const QString picture = QDir(documents.path()).filePath(QStringLiteral("Mila-Vorlage.png"));
    {
        QImage image(96, 96, QImage::Format_RGB32);
        // PNG keeps colours exactly, so the file on disk holds the very colour that the sent
        // picture is compared with.
        image.fill(kReferenceColor);
        ASSERT_TRUE(image.save(picture));
    }
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    app.expectCalmPage("the demo book");

    // The archive slides in from the editor's bar, on its characters.
    QAbstractButton* archive = button(editor, QStringLiteral("Ablage"));
    ASSERT_NE(archive, nullptr) << textsIn(editor).toStdString();
    click(archive);
    SubjectManagerScreen* manager = shownManager(app);
    ASSERT_NE(manager, nullptr) << "the archive does not show";
    EXPECT_TRUE(showsText(manager, QStringLiteral("Archiv"))) << textsIn(manager).toStdString();
    // A tab is not a widget of its own, so the click goes to the tab bar at the middle of the
    // first tab's rectangle. It is left out when the characters are already showing.
    if (manager->currentTab() != 0) {
        QTabBar* tabs = manager->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    }
    ASSERT_TRUE(waitUntil([&] { return manager->currentTab() == 0; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return cardOf(manager, QStringLiteral("Rasko")) != nullptr; }, 5000))
        << "the demo book's characters are not listed: " << textsIn(manager).toStdString();
    app.shot(QStringLiteral("100_archive"));

    // "Figur": the new character's name and look.
    auto saved = whenModal(&app.window(), [&](QWidget* layer) {
        EXPECT_TRUE(showsText(layer, QStringLiteral("Neue Figur"))) << textsIn(layer).toStdString();
        auto* name = shown<QLineEdit>(layer, QStringLiteral("name"));
        auto* description = shown<QPlainTextEdit>(layer, QStringLiteral("description"));
        // A failed ASSERT in this lambda leaves the lambda and not the test. The later wait for
        // the new card then stops the journey.
        ASSERT_TRUE(name && description) << textsIn(layer).toStdString();
        name->setFocus();
        typeText(name, kName);
        description->setFocus();
        typeText(description, kDescription);
        app.shot(QStringLiteral("101_new_character"));
        QAbstractButton* save = shown<QAbstractButton>(layer, QStringLiteral("save"));
        ASSERT_NE(save, nullptr);
        click(save);
    });
    QAbstractButton* add = manager->floatingButton();
    ASSERT_TRUE(add && seen(add)) << textsIn(manager).toStdString();
    EXPECT_TRUE(add->text().contains(QStringLiteral("Figur"))) << add->text().toStdString();
    // The handler that fills in the dialog has to be in place before this click, because the click
    // is what opens the dialog.
    click(add);
    ASSERT_TRUE(waitUntil([saved] { return *saved; })) << "the character dialog did not open";
    ASSERT_TRUE(waitUntil([&] { return cardOf(manager, kName) != nullptr; }, 10000))
        << "the new character is not listed: " << textsIn(manager).toStdString();
    EXPECT_TRUE(showsText(cardOf(manager, kName), QStringLiteral("Schildkröte")))
        << textsIn(cardOf(manager, kName)).toStdString();
    ASSERT_TRUE(openModals(&app.window()).isEmpty());

    // Its reference picture: "Bild hinzufügen", "Datei wählen", the file.
    SubjectCard* card = cardOf(manager, kName);
    QAbstractButton* addPicture = button(card, QStringLiteral("Bild hinzufügen"));
    ASSERT_NE(addPicture, nullptr) << textsIn(card).toStdString();
    auto picked = whenMenu(QStringLiteral("Datei wählen"));
    auto chosen = whenModal(&app.window(), [&](QWidget* layer) {
        app.shot(QStringLiteral("102_reference_file_dialog"));
        answerFileDialog(layer, picture);
    });
    // Both handlers, for the menu entry and for the file dialog, are set up before this click. It
    // starts a chain in which the menu leads to the dialog.
    click(addPicture);
    ASSERT_TRUE(waitUntil([picked] { return *picked; })) << "the picture menu did not open";
    ASSERT_TRUE(waitUntil([chosen] { return *chosen; })) << "no file dialog for the reference picture";
    // The card is looked up again in every poll, so one that is rebuilt when the picture arrives
    // leaves no stale pointer. A card without a gallery counts as not ready.
    ASSERT_TRUE(waitUntil([&] {
        SubjectCard* c = cardOf(manager, kName);
        return c && c->gallery() && c->gallery()->thumbs().size() == 1 && seen(c->gallery()->thumbs().first());
    }, 10000)) << "the reference picture does not show on the card";
    QString characterId;
    for (const Character& c : editor->book()->characters())
        if (c.name == kName)
            characterId = c.id;
    ASSERT_EQ(editor->book()->referenceImages(characterId).size(), 1u);
    app.shot(QStringLiteral("103_character_with_reference"));

    // The archive closes by its ✕; the editor is back.
    QPointer<SubjectManagerScreen> open = manager;
    click(shown<QAbstractButton>(manager, QStringLiteral("close")));
    // The archive may be deleted on closing or just hidden. The QPointer turns null in the first
    // case, so both count as closed and a deleted widget is not touched.
    ASSERT_TRUE(waitUntil([open] { return !open || !open->isVisible(); }, 5000)) << "the archive does not close";
    app.expectCalmPage("the editor after the archive");

    // The first scene features the new character.
    const QString sceneId = editor->book()->scenes().front().id;
    ASSERT_TRUE(waitUntil([&] { return sceneChip(editor, kName) != nullptr; }, 10000))
        << "the scene offers no chip for the new character: " << textsIn(editor).toStdString();
    // The chip must start unchecked, because a click on a checked one would take the character out
    // of the scene again.
    ASSERT_FALSE(sceneChip(editor, kName)->isChecked());
    click(sceneChip(editor, kName));
    // Waits for the chip and the book to agree. A chip that merely looks checked would not bring
    // the character into the illustration.
    ASSERT_TRUE(waitUntil([&] {
        QAbstractButton* chip = sceneChip(editor, kName);
        return chip && chip->isChecked()
            && editor->book()->sceneList().sceneIncludes(sceneId, QStringLiteral("character"), characterId);
    }, 5000)) << "the character is not taken into the scene";

    // The illustration is painted from the reference picture.
    const int before = int(openAi.requests().size());
    ImagePanel* pane = illustrate(app, editor, [&](PromptDialog* dialog) {
        app.shot(QStringLiteral("104_prompt_dialog_with_reference"));
        click(dialog->confirmButton());
    });
    ASSERT_NE(pane, nullptr);
    app.expectCalmPage("a scene illustrated from the reference");
    app.shot(QStringLiteral("105_scene_painted_from_reference"));
    bool referenceSent = false;
    QStringList asked;
    // Starts at the count taken before illustrating, so requests from earlier steps cannot satisfy
    // the check. The paths of the requests that are not edits are still collected, to show in the
    // failure text what was asked for instead.
    for (qsizetype i = before; i < openAi.requests().size(); ++i) {
        const RecordedHttpRequest& r = openAi.requests()[i];
        asked << QString::fromLatin1(r.path);
        if (!r.path.startsWith("/v1/images/edits"))
            continue;
        for (const QImage& sent : sentImages(r))
            referenceSent = referenceSent || looksLikeReference(sent);
        // Checked on edit requests alone. If there are none, this line is not reached, but
        // referenceSent stays false and the check after the loop fails.
        EXPECT_TRUE(r.body.contains(kName.toUtf8())) << "the prompt does not name the character";
    }
    EXPECT_TRUE(referenceSent) << "no picture request carried the reference picture: "
                               << asked.join(u',').toStdString();
    EXPECT_TRUE(seen(pane)) << "the scene's picture pane is not shown";
    ASSERT_TRUE(pane->inputs().image);
    // The pane could show a picture that exists in memory alone. This looks at the scene in the
    // book, where a file must now be entered.
    EXPECT_TRUE(editor->book()->sceneById(sceneId)->imageFile.has_value())
        << "the picture was not stored with the scene";
    expectCleanRun(support.path());
}
