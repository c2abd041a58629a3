/*
 * Checks the extras a storybook page can carry: effects, sounds, a presenter note, a find game and
 * a narration recording. Pure functions are tested first, through tables of cases: the summary
 * line and the mapping from taps to picture positions. The widget tests then share a fixture that
 * opens a book, takes the id of its first scene and hands the widgets an environment with fake
 * players. They operate the real controls, call drain() so that pending writes finish, and compare
 * the stored scene with what the widget shows.
 */
#include "screens/storybook_designer/find_spot_dialog.h"
#include "screens/storybook_designer/kino_extras_section.h"
#include "screens/storybook_designer/page_audio_rows.h"

#include "data/app_database.h"
#include "providers/book_editor/book_editor_asset_fixture.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/widget_texts.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

Scene extrasScene()
{
    Scene s{};
    // The scene needs real text, because a text effect only counts in the summary when the page
    // has some.
    s.sceneText = QStringLiteral("Es war einmal.");
    return s;
}

TEST(KinoExtrasSummaryTest, ItemsFollowTheSwitchesInTheirOrder)
{
    const KinoExtrasSwitches allOn;
    // The first flag is the cinema and the third the find game, as the cases below show by
    // switching them off and on.
    const KinoExtrasSwitches cinemaOff{false, true, true, true};
    const KinoExtrasSwitches onlyFind{false, false, true, false};
    struct Case {
        const char* name;
        std::function<void(Scene&)> setUp;
        KinoExtrasSwitches switches;
        QString expected;
    };
    // Each setUp changes a fresh scene that has text and no extras, so a case lists only what
    // matters to it.
    const std::vector<Case> cases = {
        {"nothing set", [](Scene&) {}, allOn, QStringLiteral("keine")},
        {"three items in order",
         [](Scene& s) {
             // The fields are set in another order than the expected text names them: the summary
             // has its own fixed order, with the image effect first and the audio last.
             s.audioFile = QStringLiteral("a__narration_1.wav");
             s.soundEffect = QStringLiteral("pop");
             s.imageEffect = QStringLiteral("fade");
         },
         allOn, QStringLiteral("Bild-Effekt: Einblenden · Plopp · Audio")},
        {"everything",
         [](Scene& s) {
             // With each extra set, this case pins the whole order. Image and text effects carry a
             // prefix, while sound and particles appear by their bare names.
             s.imageEffect = QStringLiteral("zoom");
             s.textEffect = QStringLiteral("goldenInitial");
             s.soundEffect = QStringLiteral("magic");
             s.particleEffect = QStringLiteral("snow");
             s.findLabel = QStringLiteral("Rasko");
             s.audioFile = QStringLiteral("x.wav");
             s.presenterNote = QStringLiteral("Lauter lesen");
         },
         allOn,
         QStringLiteral("Bild-Effekt: Heranzoomen · Text-Effekt: Goldener Anfangsbuchstabe · Zauber · Schnee · "
                        "Wimmelspiel · Audio · Notiz für Fernsteuerung")},
        {"cinema off hides effects, sound and particles",
         [](Scene& s) {
             // Three of the four extras belong to the cinema and drop out together. The find game
             // has a switch of its own and stays.
             s.imageEffect = QStringLiteral("fade");
             s.soundEffect = QStringLiteral("pop");
             s.particleEffect = QStringLiteral("rain");
             s.findLabel = QStringLiteral("Ball");
         },
         cinemaOff, QStringLiteral("Wimmelspiel")},
        {"only the find game: stored audio and note do not count",
         [](Scene& s) {
             // No find label is set, so the one extra that is switched on has nothing to report
             // and the result is "keine".
             s.audioFile = QStringLiteral("x.wav");
             s.presenterNote = QStringLiteral("Hallo");
         },
         onlyFind, QStringLiteral("keine")},
        {"a text effect without page text is left out",
         [](Scene& s) {
             // Three blanks replace the default text. The summary has to trim before it decides
             // whether the page has text.
             s.sceneText = QStringLiteral("   ");
             s.textEffect = QStringLiteral("fade");
         },
         allOn, QStringLiteral("keine")},
        {"blank note and blank label do not count",
         [](Scene& s) {
             s.presenterNote = QStringLiteral("   ");
             s.findLabel = QStringLiteral(" ");
         },
         allOn, QStringLiteral("keine")},
        {"unknown stored names count as none",
         [](Scene& s) {
             s.imageEffect = QStringLiteral("sparkleStorm");
             s.soundEffect = QStringLiteral("quak");
             s.imageEffect = QStringLiteral("typewriter"); // text only: not an image effect
         },
         allOn, QStringLiteral("keine")},
    };
    // SCOPED_TRACE adds the case name to a failure message, as the expectation line is the same
    // for the whole table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s = extrasScene();
        c.setUp(s);
        // The expected strings are German, so uiTexts(nullptr) has to yield the German texts
        // without a widget to ask.
        EXPECT_EQ(kinoExtrasSummary(s, c.switches, uiTexts(nullptr)), c.expected);
    }
}

TEST(FindSpotMappingTest, TapsAreReadAgainstTheShownPicture)
{
    // A 2 : 1 picture in a 400 × 300 box shows 400 × 200, from y = 50 to 250.
    const QSizeF box(400, 300);
    const QSizeF picture(1000, 500);
    // The scale is the smaller of 400 / 1000 and 300 / 500, that is 0.4, which gives 400 × 200.
    // The spare height of 100 is split evenly, hence y = 50.
    EXPECT_EQ(findspot::displayedPictureRect(box, picture), QRectF(0, 50, 400, 200));
    struct Case {
        QPointF tap;
        std::optional<QPointF> spot;
    };
    // Spots are fractions of the picture, not of the box: the tap (100, 100) gives 100 / 400 =
    // 0.25 and (100 - 50) / 200 = 0.25. The edges belong to the picture, so both corners yield a
    // spot.
    const std::vector<Case> cases = {
        {{400, 250}, QPointF(1, 1)},     // bottom right corner of the picture
        {{0, 50}, QPointF(0, 0)},        // top left corner
        {{200, 150}, QPointF(0.5, 0.5)}, // centre
        {{100, 100}, QPointF(0.25, 0.25)},
        {{200, 20}, std::nullopt},       // margin above the picture
        {{200, 290}, std::nullopt},      // margin below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tap.x() << "," << c.tap.y());
        const std::optional<QPointF> spot = findspot::spotForTap(c.tap, box, picture);
        // This must be an ASSERT: the lines below read c.spot whenever spot has a value, and that
        // is only valid if both agree.
        ASSERT_EQ(spot.has_value(), c.spot.has_value());
        if (spot) {
            EXPECT_NEAR(spot->x(), c.spot->x(), 1e-9);
            EXPECT_NEAR(spot->y(), c.spot->y(), 1e-9);
            // The marker goes back to the tapped point.
            const QPointF back = findspot::markerCentre(*spot, box, picture);
            EXPECT_NEAR(back.x(), c.tap.x(), 1e-9);
            EXPECT_NEAR(back.y(), c.tap.y(), 1e-9);
        }
    }
}

/// A player that records what it was asked and finishes when told.
class FakePagePlayer final : public PagePlayer {
public:
    // The log is borrowed, so it has to outlive the player. Several players may write to the same
    // one, which keeps the order of calls across them.
    explicit FakePagePlayer(std::vector<QString>* log) : m_log(log) {}
    // Starting a file only leaves an entry. Playback then counts as running until finish() or
    // stop(), so a test decides when a track ends.
    void playFile(const QString& path) override { m_log->push_back(QStringLiteral("play ") + path); }
    void stop() override { m_log->push_back(QStringLiteral("stop")); }
    void finish()
    {
        // Stands for the track reaching its end. The callback may be unset, and calling an empty
        // std::function would throw. stop() does not call it, which keeps the two ways of ending
        // apart.
        if (onComplete)
            onComplete();
    }

private:
    std::vector<QString>* m_log;
};

/// The presentation's views as far as the recorder row uses them: the
/// scenes it was asked to record.
class RecordingCinema final : public DesignerCinemaPeers {
public:
    // Ids are kept in call order, so a test can check both which scene was recorded and that it
    // was asked for once.
    std::vector<QString> recorded;
    void recordNarration(QWidget*, BookEditorProvider&, const QString& sceneId) override
    {
        recorded.push_back(sceneId);
    }
    void showIntroEffectPreview(QWidget*, IntroEffect, bool, const QString&) override {}
    QWidget* particleLayer(SceneParticle, QWidget*) override { return nullptr; }
    QWidget* dedicationPage(BookEditorProvider&, QWidget*) override { return nullptr; }
    QWidget* imprintPage(BookEditorProvider&, QWidget*) override { return nullptr; }
    QWidget* authorPage(BookEditorProvider&, QWidget*) override { return nullptr; }
};

// Common ground for the widget tests: an open book, settings kept in memory, and an environment
// whose players the tests can reach. The environment has no cinema unless a test sets one.
class PageExtrasTest : public BookEditorAssetFixture {
protected:
    void SetUp() override
    {
        // The book has to be open before sceneId(0) can name its first scene.
        openBook();
        id = sceneId(0);
        env.settings = &settings;
        env.makePlayer = [this] {
            auto player = std::make_unique<FakePagePlayer>(&log);
            // The caller receives ownership, and only a raw pointer stays here. It is valid as
            // long as the widget that asked for the player keeps it, so a test must not call
            // finish() after that widget is gone.
            players.push_back(player.get());
            return player;
        };
        // Parent for the widgets under test. It stays hidden unless a test shows it, which is why
        // many checks use isHidden() or isVisibleTo() rather than isVisible().
        host = std::make_unique<QWidget>();
        host->resize(640, 480);
    }

    /// Gives the first scene a picture of the given size.
    void givePicture(int width, int height)
    {
        await(book->sceneImages().setSceneImageFromBytes(id, FakeImageGenerator::png(width, height)));
    }
    void giveRecording()
    {
        // The file is put where the book expects a recording of this scene, so that the stored
        // name leads back to it.
        const QString path = book->sceneImages().audioRecordingPath(id);
        QFile f(path);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four bytes are enough, because the fake player never opens the file.
        f.write("RIFF");
        // Closing writes out the buffered bytes before the scene refers to the file.
        f.close();
        // The scene is given the bare file name, not the full path. sceneAudio() turns it into a
        // path again.
        await(book->sceneImages().setSceneAudioFile(id, QFileInfo(path).fileName()));
    }
    // Returns a copy, so the result does not follow later changes; call it again after a write.
    // The id must exist in the book.
    Scene scene() { return *book->sceneById(id); }

    // The order of these members matters: the service refers to the database and the store, and
    // the provider refers to the service, so each has to be built after what it uses.
    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settingsService{*settingsDb, store};
    SettingsProvider settings{settingsService};
    SpecialPagesEnv env;
    std::vector<QString> log;
    std::vector<FakePagePlayer*> players;
    // Declared after the settings, the environment and the log, so it and any children it still
    // has are destroyed before the things they may refer to.
    std::unique_ptr<QWidget> host;
    QString id;
};

TEST_F(PageExtrasTest, TheSectionFollowsTheSwitchesAndIsAbsentWhenAllAreOff)
{
    KinoExtrasSection section(*book, id, env, true, host.get());
    // The host is never shown here, so isVisible() would be false in any case. isHidden() reports
    // only whether the section hid itself.
    EXPECT_FALSE(section.isHidden());
    // The accessors are tested as pointers: a control whose switch is off does not exist, and its
    // accessor gives null.
    EXPECT_TRUE(section.imageEffectChoice());
    EXPECT_TRUE(section.textEffectChoice());
    EXPECT_TRUE(section.noteField());
    EXPECT_TRUE(section.findGameRow());
    EXPECT_TRUE(section.recorderRow());

    // The section listens to the settings and changes its rows during these calls; no drain() is
    // needed before the checks. The cinema governs the effect choices, the remote control the
    // note, and voice recordings the recorder row.
    settings.setModuleEnabled(FeatureModule::cinema, false);
    settings.setUseRemoteControl(false);
    settings.setUseVoiceRecordings(false);
    EXPECT_FALSE(section.isHidden());
    EXPECT_FALSE(section.imageEffectChoice());
    EXPECT_FALSE(section.noteField());
    EXPECT_FALSE(section.recorderRow());
    EXPECT_TRUE(section.findGameRow());

    settings.setUseFindGame(false);
    EXPECT_TRUE(section.isHidden());
    // With the last switch off the section is hidden but still listening, so it can come back
    // without being built again.
    settings.setUseFindGame(true);
    EXPECT_FALSE(section.isHidden());
}

TEST_F(PageExtrasTest, ChoicesAreWrittenAtOnceAndTheNoteKeepsItsCursor)
{
    uicheck::ThemeScope look;
    // The sound is stored before the section exists, which shows that the controls start from the
    // stored scene.
    await(book->pageSettings().setSceneSound(id, SceneSound::pop));
    KinoExtrasSection section(*book, id, env, true, host.get());
    auto* column = new QVBoxLayout(host.get());
    column->addWidget(&section);
    column->addStretch(1);
    host->show();
    EXPECT_TRUE(section.soundPreviewButton()->isEnabled());
    EXPECT_EQ(section.summaryText(), QStringLiteral("Plopp"));

    // "Kein Effekt" clears the sound and disables "Klang abspielen".
    section.soundChoice()->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(); Qt does so only when a user picks an item. The
    // signal is therefore sent by hand, here and for the other choices.
    emit section.soundChoice()->activated(0);
    drain();
    EXPECT_FALSE(stored(id).soundEffect);
    EXPECT_FALSE(section.soundPreviewButton()->isEnabled());

    // The image effect keeps the text effect; narration effects go to their side.
    const int fade = section.imageEffectChoice()->findData(QStringLiteral("fade"));
    section.imageEffectChoice()->setCurrentIndex(fade);
    emit section.imageEffectChoice()->activated(fade);
    const int tada = section.sfxBeforeChoice()->findData(QStringLiteral("tada"));
    section.sfxBeforeChoice()->setCurrentIndex(tada);
    emit section.sfxBeforeChoice()->activated(tada);
    drain();
    EXPECT_EQ(stored(id).imageEffect, QStringLiteral("fade"));
    // The untouched neighbour is checked as well: writing the image effect must not fill in a text
    // effect, just as the "before" sound must not reach the "after" side.
    EXPECT_FALSE(stored(id).textEffect);
    EXPECT_EQ(stored(id).narrationSfxBefore, QStringLiteral("tada"));
    EXPECT_FALSE(stored(id).narrationSfxAfter);
    // Index 0 is the entry for no effect, and choosing it removes the stored value.
    section.sfxBeforeChoice()->setCurrentIndex(0);
    emit section.sfxBeforeChoice()->activated(0);
    drain();
    EXPECT_FALSE(stored(id).narrationSfxBefore);

    // Every keystroke is written; the field keeps focus and cursor through the notifications.
    QLineEdit* note = section.noteField();
    host->activateWindow();
    // Keyboard focus needs an active window, so the host is activated before the field asks for
    // focus.
    QApplication::setActiveWindow(host.get());
    note->setFocus();
    // Sends five separate key strokes, so the scene is written and the section notified while
    // typing is still going on.
    QTest::keyClicks(note, QStringLiteral("Leise"));
    drain();
    EXPECT_EQ(stored(id).presenterNote, QStringLiteral("Leise"));
    EXPECT_EQ(note->text(), QStringLiteral("Leise"));
    // The cursor stands behind the fifth letter of "Leise". Setting the text anew on a
    // notification could move it, and the next key would land in the wrong place.
    EXPECT_EQ(note->cursorPosition(), 5);
    // The same pointer shows that the field was kept and not replaced by a new one with equal
    // text.
    EXPECT_EQ(section.noteField(), note);
    EXPECT_EQ(section.summaryText(), QStringLiteral("Bild-Effekt: Einblenden · Notiz für Fernsteuerung"));
    saveWidgetShot(*host, "kino_extras_section");
    uicheck::expectUiClean(*host, "kino_extras_section");
}

TEST_F(PageExtrasTest, ALockedBookDimsTheBodyButTheTileStillOpens)
{
    lock();
    KinoExtrasSection section(*book, id, env, false, host.get());
    host->show();
    // The section starts collapsed, so the body is out of sight although the host is shown.
    EXPECT_FALSE(section.body()->isVisible());
    // The header has to stay enabled in a locked book, so that its extras can still be looked at.
    // Only the body is disabled.
    section.header()->click();
    EXPECT_TRUE(section.isExpanded());
    EXPECT_TRUE(section.body()->isVisible());
    EXPECT_FALSE(section.body()->isEnabled());
    ASSERT_TRUE(section.body()->graphicsEffect());
}

TEST_F(PageExtrasTest, ThePictureTakesTapsOnlyOnTheShownImage)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    // A 2 : 1 picture in a box of 400 × 300 is drawn 400 × 200, with margins of 50 above and
    // below.
    FindSpotPicture picture(wide);
    picture.setFixedSize(400, 300);
    int taps = 0;
    QObject::connect(&picture, &FindSpotPicture::tapped, [&] { ++taps; });
    // y = 20 lies in the upper margin, so the tap sets no spot and emits no signal.
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_FALSE(picture.spot());
    EXPECT_EQ(taps, 0);
    // The bottom right corner of the drawn picture, 50 + 200 = 250 down, still counts as on it and
    // gives the spot (1, 1).
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(400, 250));
    ASSERT_TRUE(picture.spot());
    EXPECT_NEAR(picture.spot()->x(), 1, 1e-9);
    EXPECT_NEAR(picture.spot()->y(), 1, 1e-9);
    EXPECT_EQ(taps, 1);
}

TEST_F(PageExtrasTest, FindSpotDialogNeedsSpotAndLabelAndKeepsTheRadius)
{
    uicheck::ThemeScope look;
    givePicture(200, 100);
    const QString image = *book->fileForName(scene().imageFile);
    FindSpotDialog dialog(image, QString(), std::nullopt, std::nullopt, std::nullopt, host.get());
    dialog.show();
    // The layout has to run first, otherwise pictureRect() would be read before the picture has
    // its final size.
    QApplication::processEvents();
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    const QRectF shown = dialog.picture()->pictureRect();
    // toPoint() rounds to whole pixels, so the spot may be slightly off the corner. The checks
    // below allow 0.01 for that.
    QTest::mouseClick(dialog.picture(), Qt::LeftButton, {}, shown.bottomRight().toPoint());
    ASSERT_TRUE(dialog.picture()->spot());
    // A spot alone is not enough. The label is required too, and blanks do not count as one.
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.labelField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.labelField()->setText(QStringLiteral("  Rasko "));
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    const std::optional<FindSpot> spot = dialog.result();
    ASSERT_TRUE(spot);
    // The result holds the trimmed label, without the blanks typed around it.
    EXPECT_EQ(spot->label, QStringLiteral("Rasko"));
    EXPECT_NEAR(spot->x, 1, 0.01);
    EXPECT_NEAR(spot->y, 1, 0.01);
    EXPECT_DOUBLE_EQ(spot->radius, 0.12); // the slider was not moved

    // Opened for an active game: stored spot, label and radius.
    FindSpotDialog again(image, QStringLiteral("Ball"), 0.25, 0.75, 0.2, host.get());
    EXPECT_EQ(again.picture()->spot(), QPointF(0.25, 0.75));
    EXPECT_DOUBLE_EQ(again.result()->radius, 0.2);
    again.radiusSlider()->setValue(again.radiusSlider()->maximum());
    // The right end of the slider stands for a radius of 0.3.
    EXPECT_DOUBLE_EQ(again.result()->radius, 0.3);
    saveWidgetShot(again, "find_spot_dialog");
    uicheck::expectUiClean(again, "find_spot_dialog");
}

TEST_F(PageExtrasTest, FindGameRowSetsChangesAndClearsTheGame)
{
    FindGameRow row(*book, id, host.get());
    EXPECT_EQ(row.text()->text(), QStringLiteral("Wimmelspiel (Finde …)"));
    EXPECT_FALSE(row.editButton()->isEnabled()); // no picture yet
    givePicture(64, 64);
    // The row notices the new picture by itself; it was built while the scene had none.
    EXPECT_TRUE(row.editButton()->isEnabled());
    EXPECT_TRUE(row.editButton()->text().endsWith(QStringLiteral("Festlegen")));

    int asked = 0;
    // Replaces the real dialog, which would wait for a user. The answer goes back through done,
    // either as a spot or as nullopt for a cancelled dialog.
    row.setDialogRunner([&](QWidget*, const QString&, const QString& label, std::optional<double> x,
                            std::optional<double>, std::optional<double> radius, const FindSpotAnswer& done) {
        ++asked;
        // The second call has to receive what the first one stored, so the dialog opens with the
        // current game and not empty.
        if (asked == 2) {
            EXPECT_EQ(label, QStringLiteral("Ball"));
            EXPECT_EQ(x, 0.5);
            EXPECT_EQ(radius, 0.12);
            done(std::nullopt); // cancelled: nothing changes
            return;
        }
        done(FindSpot{QStringLiteral("Ball"), 0.5, 0.4, 0.12});
    });
    row.editButton()->click();
    drain();
    EXPECT_EQ(stored(id).findLabel, QStringLiteral("Ball"));
    EXPECT_EQ(row.text()->text(), QStringLiteral("Wimmelspiel: „Ball“"));
    // isVisibleTo() asks whether the button would show if the row were shown, which works although
    // the host stays hidden.
    EXPECT_TRUE(row.clearButton()->isVisibleTo(&row));
    EXPECT_TRUE(row.editButton()->text().endsWith(QStringLiteral("Ändern")));
    row.editButton()->click();
    drain();
    // The second dialog was cancelled, so the value from the first answer is still stored.
    EXPECT_EQ(stored(id).findY, 0.4);

    // Label, both coordinates and radius have to go together, so that no part of the old game is
    // left in the scene.
    row.clearButton()->click();
    drain();
    const Scene s = stored(id);
    EXPECT_EQ(s.findLabel, QString());
    EXPECT_FALSE(s.findX);
    EXPECT_FALSE(s.findY);
    EXPECT_FALSE(s.findRadius);
    EXPECT_FALSE(row.clearButton()->isVisibleTo(&row));
}

TEST_F(PageExtrasTest, RecorderRowPlaysStopsDeletesAndStopsBeforeRecording)
{
    giveRecording();
    const QString file = *book->sceneImages().sceneAudio(id);
    RecordingCinema cinema;
    // Set before the row is built, because a row without a cinema offers no record button. The
    // cinema is declared before the row and so outlives it.
    env.cinema = &cinema;
    const std::vector<QString>& opened = cinema.recorded;
    auto row = std::make_unique<AudioRecorderRow>(*book, id, env, host.get());
    // The row creates its player on construction, not at the first press, so players.front() can
    // be used from here on.
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(row->text()->text(), QStringLiteral("Eigene Vorlese-Aufnahme"));
    EXPECT_EQ(row->playButton()->toolTip(), QStringLiteral("Anhören"));

    row->playButton()->click();
    EXPECT_TRUE(row->isPlaying());
    EXPECT_EQ(row->playButton()->toolTip(), QStringLiteral("Stopp"));
    // The end of the track resets the button without a press.
    players.front()->finish();
    EXPECT_FALSE(row->isPlaying());
    EXPECT_EQ(row->playButton()->toolTip(), QStringLiteral("Anhören"));

    row->playButton()->click();
    // Recording while the old track runs would pick up its sound, so the row has to stop playback
    // first.
    row->recordButton()->click();
    EXPECT_FALSE(row->isPlaying());
    // Two starts but a single stop: the first track ended by itself, and only the second was cut
    // off by the record button.
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("play ") + file, QStringLiteral("play ") + file,
                                         QStringLiteral("stop")}));
    EXPECT_EQ(opened, std::vector<QString>{id});

    // Deleting asks nothing and removes the file.
    row->deleteButton()->click();
    drain();
    EXPECT_FALSE(stored(id).audioFile);
    // Both the reference in the scene and the file on disk have to go, otherwise a recording
    // nobody refers to would remain.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(row->text()->text(), QStringLiteral("Vorlese-Aufnahme (optional)"));
    EXPECT_FALSE(row->playButton()->isVisibleTo(row.get()));
}

TEST_F(PageExtrasTest, PlayButtonOwnsItsPlayerAndWithoutCinemaNoRecordButton)
{
    giveRecording();
    ScenePlayButton button(*book, id, env, host.get());
    AudioRecorderRow row(*book, id, env, host.get());
    EXPECT_FALSE(row.recordButton()->isVisibleTo(&row));
    // The players are listed in the order of construction: index 0 belongs to the button, index 1
    // to the row.
    ASSERT_EQ(players.size(), 2u);
    button.click();
    row.togglePlay();
    // Each plays through its own player, so both can sound at once.
    EXPECT_TRUE(button.isPlaying());
    EXPECT_TRUE(row.isPlaying());
    // Ending the button's track must reach only the button. The row keeps playing, since its
    // callback sits on the other player.
    players.at(0)->finish();
    EXPECT_FALSE(button.isPlaying());
    EXPECT_TRUE(row.isPlaying());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Anhören"));
}

} // namespace
