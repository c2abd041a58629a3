// With a cloud account: a signed-in administrator takes the demo book out as
// a film and, once a page is read aloud and recorded, as an audiobook (the
// exports the export sheet offers only to that role, checked by the tool a
// player would use); an author chooses the print service and reaches the
// print order screen.

#include "journeys/journey_fixture.h"

#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/cinema/cinema_session.h"
#include "screens/cinema/recording_overlay.h"
#include "screens/storybook_designer/page_audio_rows.h"
#include "services/audio/scene_audio.h"
#include "services/cinema/cinema_audio.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>

using namespace journey;

namespace {

/// What `ffprobe` makes of a media file: its streams and duration, as JSON.
Json probe(const QString& path)
{
    // Asked first, so that a missing tool is reported as such and not as a media file that cannot
    // be read.
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
        ADD_FAILURE() << "ffprobe is not installed";
        return {};
    }
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                        QStringLiteral("json"), QStringLiteral("-show_streams"),
                                        QStringLiteral("-show_format"), path});
    // The tool has 60 seconds. Running out of time and a non-zero exit are reported alike,
    // together with what it wrote to its error output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe does not read " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // The view points into out, which therefore has to be a named variable that lives until the
    // parsing is done.
    return json::tryParse(std::string_view(out.constData(), size_t(out.size()))).value_or(Json{});
}

/// Opens the export sheet from the editor's bar; true when it offers `option`,
/// which is then tapped.
bool exportSheetOffers(App& app, BookEditorScreen* editor, const QString& option, QStringList* offered = nullptr)
{
    // Shared with the handler, because this function can give up and return while the handler is
    // still waiting for a sheet.
    auto found = std::make_shared<bool>(false);
    // The handler has to be in place before the button is clicked, since the sheet is answered
    // from in there.
    auto tapped = whenModal(&app.window(), [option, found, offered](QWidget* sheet) {
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("exportOption_")) && seen(w) && offered)
                *offered << w->objectName();
        // A card is named exportOption_ plus its key, so "film" looks for exportOption_film. A
        // card that exists but cannot be seen counts as not offered.
        auto* card = sheet->findChild<QWidget*>(QStringLiteral("exportOption_") + option);
        if (card && seen(card)) {
            *found = true;
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        } else {
            // A sheet without the wanted option is closed as well; left open it would cover the
            // editor for the steps that follow.
            closeLayer(sheet);
        }
    });
    QAbstractButton* open = buttonContaining(editor, QStringLiteral("Exportieren"));
    if (!open) {
        ADD_FAILURE() << textsIn(editor).toStdString();
        return false;
    }
    click(open);
    // tapped tells just that the handler ran, be it for a chosen card or a closed sheet. Which of
    // the two it was is kept in found.
    if (!waitUntil([tapped] { return *tapped; })) {
        ADD_FAILURE() << "the export sheet did not open";
        return false;
    }
    return *found;
}

/// The one button of a choice list whose text starts with `entry`.
void chooseEntry(QWidget* list, const QString& entry)
{
    // Comparing the start of the label allows an entry to carry more text after its name. The
    // first visible match wins.
    for (QAbstractButton* b : list->findChildren<QAbstractButton*>())
        if (seen(b) && b->text().startsWith(entry)) {
            // The function returns right after this click, which may close the list and delete the
            // buttons the loop would visit next.
            click(b);
            return;
        }
    ADD_FAILURE() << "no \"" << entry.toStdString() << "\" in " << textsIn(list).toStdString();
    // Without a match the list is closed all the same, so that it does not stand in the way of the
    // rest of the run.
    closeLayer(list);
}

} // namespace

// The steps build on one another: the recording step gives a page both the effect that the
// presentation step listens for and the narration that the audiobook export needs.
TEST_F(JourneyFixture, AnAdministratorSavesTheDemoBookAsAFilmAndARecordedPageAsAnAudiobook)
{
    // Comes before startApp, because the program is meant to find the sign-in stored and restore
    // it while starting.
    signedInAs("admin");
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    CloudProvider* cloud = app.context().cloud.get();
    ASSERT_NE(cloud, nullptr);
    // The role is known only some time after the start, and the export sheet goes by it. Opening
    // the sheet earlier could show it without the film.
    ASSERT_TRUE(waitUntil([cloud] { return cloud->isAdminSession(); })) << "the stored sign-in was not restored";

    const QString folder = QDir(documents.path()).filePath(QStringLiteral("Filme"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each step pairs a test that recognises a dialog with the answer to give there. When a later
    // wait runs out, answered() and unanswered() tell how far the export came.
    LayerScript script(&app.window());
    script.on(QStringLiteral("consent"), isA("ExportConsentDialog"),
              [&](QWidget* d) { click(buttonContaining(d, QStringLiteral("Verstanden"))); });
    script.on(QStringLiteral("format"), showing(QStringLiteral("Film-Format wählen")), [&](QWidget* d) {
        app.shot(QStringLiteral("77_film_format"));
        chooseEntry(d, QStringLiteral("Original"));
    });
    // Music the program makes itself, so the film carries a sound track.
    script.on(QStringLiteral("music"), showing(QStringLiteral("Hintergrundmusik")),
              [&](QWidget* d) { chooseEntry(d, QStringLiteral("Sterntraum")); });
    script.on(QStringLiteral("effects"), showing(QStringLiteral("Kinoeffekte")),
              [&](QWidget* d) { chooseEntry(d, QStringLiteral("Ohne (einfache Diashow)")); });
    // Recognised by its type and a word in its title. The audiobook export asks for a folder too,
    // and "Film" here against "Hörbuch" there keeps the two steps apart.
    script.on(QStringLiteral("folder"),
              [](QWidget* w) { return qobject_cast<QFileDialog*>(w) && w->windowTitle().contains(QStringLiteral("Film")); },
              [&](QWidget* d) { answerFileDialog(d, folder); });
    // Noted from inside the handler, since the progress dialog is gone again by the time the film
    // is finished and can be checked.
    bool progressSeen = false;
    script.on(QStringLiteral("progress"), isA("FilmProgressDialog"), [&](QWidget*) {
        progressSeen = true;
        app.shot(QStringLiteral("78_film_progress"));
    });
    bool made = false;
    script.on(QStringLiteral("made"), showing(QStringLiteral("Film erstellt")), [&](QWidget* d) {
        made = true;
        app.shot(QStringLiteral("79_film_made"));
        click(shown<QAbstractButton>(d, QStringLiteral("filmOk")));
    });

    QStringList offered;
    ASSERT_TRUE(exportSheetOffers(app, editor, QStringLiteral("film"), &offered))
        << "the export sheet offers the administrator no film: " << offered.join(u',').toStdString();
    // made turns true before the last dialog's button is clicked, so the wait also asks that no
    // modal is left; otherwise the test could go on under a dialog that is still closing. The
    // limit is four minutes, as a real film is made.
    ASSERT_TRUE(waitUntil([&] { return made && openModals(&app.window()).isEmpty(); }, 240000))
        << "no film; answered: " << script.answered().join(u',').toStdString()
        << "; unanswered: " << script.unanswered().join(u'\n').toStdString();
    EXPECT_TRUE(progressSeen) << "the film was made without showing its progress";

    // The film has a folder of its own in the one chosen.
    QStringList films;
    for (QDirIterator it(folder, {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        films << it.next();
    ASSERT_EQ(films.size(), 1) << "answered " << script.answered().join(u',').toStdString();
    const Json info = probe(films.first());
    bool video = false;
    bool sound = false;
    // The flags can only go from false to true, so neither the order nor the number of the streams
    // matters.
    for (const Json& stream : info.value("streams", Json::array())) {
        video = video || json::stringOr(stream, "codec_type") == QLatin1String("video");
        sound = sound || json::stringOr(stream, "codec_type") == QLatin1String("audio");
    }
    EXPECT_TRUE(video) << info.dump();
    EXPECT_TRUE(sound) << "the film has no music: " << info.dump();
    // ffprobe writes the duration as a string, so it is read as text and then converted. A missing
    // entry becomes "0" and fails the check for more than one second.
    EXPECT_GT(QString::fromStdString(info.value("format", Json::object()).value("duration", std::string("0"))).toDouble(),
              1.0)
        << info.dump();
    app.expectCalmPage("after the film");

    // A page read aloud in the designer's extras: the microphone runs in the
    // presentation's recording mode, and the page keeps the recording.
    QStringList recorded;
    inDesigner(app, editor, [&](QWidget* designer) {
        inPageDialog(app, designer, QStringLiteral("Die freche Ente"), [&](PageDialog* page) {
            AudioRecorderRow* row = nullptr;
            // The extras may be unfolded already. The header is clicked only when no row shows up
            // within three seconds, because a click on an open section might fold it again.
            if (!waitUntil([&] { return (row = shown<AudioRecorderRow>(page)) != nullptr; }, 3000)) {
                QAbstractButton* extras = shown<QAbstractButton>(page, QStringLiteral("kinoExtrasHeader"));
                ASSERT_NE(extras, nullptr) << textsIn(page).toStdString();
                click(extras);
            }
            ASSERT_TRUE(waitUntil([&] { return (row = shown<AudioRecorderRow>(page)) != nullptr; }, 5000))
                << "the page has no narration row: " << textsIn(page).toStdString();
            // The long message gives size, position and window size, which tells a hidden button
            // from one that merely lies outside the visible part.
            ASSERT_TRUE(seen(row->recordButton()))
                << "no record button: hidden " << row->recordButton()->isHidden() << " size "
                << row->recordButton()->width() << "x" << row->recordButton()->height() << " at "
                << row->recordButton()->mapTo(row->window(), QPoint()).x() << "," << row->recordButton()->mapTo(row->window(), QPoint()).y() << " of " << row->window()->width() << "x" << row->window()->height() << " visible " << row->recordButton()->isVisible();
            // The recording mode runs its own loop: it is answered from inside.
            bool stopped = false;
            // For that reason the handler is set up before the click on the record button below,
            // which may not return until the recording is over.
            auto recorded = whenLayer(&app.window(), isA("CinemaScreen"), [&](QWidget* cinema) {
                RecordingOverlay* overlay = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    overlay = shown<RecordingOverlay>(cinema);
                    return overlay && seen(overlay->stopButton());
                }, 20000)) << "the recording mode shows no stop: " << textsIn(cinema).toStdString();
                // This pause and the shorter one after the screenshot give the recording some
                // length before it is stopped.
                settle(500);
                app.shot(QStringLiteral("80_recording"));
                settle(300);
                click(overlay->stopButton());
                stopped = true;
            });
            click(row->recordButton());
            // Both flags are needed: a failed ASSERT inside the handler leaves just the handler,
            // so recorded may be true although the stop button was never clicked.
            ASSERT_TRUE(waitUntil([&] { return *recorded && stopped; }, 30000)) << "the recording mode did not open";
            // The row is looked up again on every try, since storing the recording may replace the
            // widget and leave an earlier pointer dangling. The label shows that the page now has
            // a recording of its own.
            ASSERT_TRUE(waitUntil([&] { return (row = shown<AudioRecorderRow>(page)) && row->text()
                                                   && row->text()->text() == QStringLiteral("Eigene Vorlese-Aufnahme"); },
                                  20000))
                << "the page does not show its recording: " << textsIn(page).toStdString();
            EXPECT_TRUE(seen(row->playButton()));

            // An effect before the reading: its button plays the effect the
            // program ships.
            auto* before = shown<QComboBox>(page, QStringLiteral("kinoSfxBefore"));
            ASSERT_NE(before, nullptr) << textsIn(page).toStdString();
            ASSERT_TRUE(chooseInCombo(before, QStringLiteral("Magisches Glockenklingeln")));
            // The effect's button wakes once the choice is stored; the
            // other effect has none and keeps its button asleep.
            QAbstractButton* hear = nullptr;
            // The buttons of both effects carry the same label, so the enabled one is taken. The
            // result of the wait is not used, because the assertion on hear reports a miss along
            // with the page's text.
            waitUntil([&] {
                for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
                    if (seen(b) && b->isEnabled() && b->text() == QStringLiteral("Klang abspielen"))
                        hear = b;
                return hear != nullptr;
            }, 5000);
            ASSERT_NE(hear, nullptr) << "no button plays the effect: " << textsIn(page).toStdString();
            click(hear);
            // Polled, because the player may need a moment after the click before it reports that
            // it is playing.
            EXPECT_TRUE(waitUntil([] { return narrationSfxPreviewPlayer().isPlaying(); }, 5000))
                << "the chosen effect is not heard";
        });
    });
    app.expectCalmPage("after the recording");

    // Read aloud in the presentation, the recorded page starts with its
    // effect, from the sounds the program ships.
    bool effectHeard = false;
    auto presented = whenLayer(&app.window(), isA("CinemaScreen"), [&](QWidget* layer) {
        auto* screen = qobject_cast<CinemaScreen*>(layer);
        ASSERT_NE(screen, nullptr);
        settle(800);
        click(shown<QAbstractButton>(screen, QStringLiteral("cinemaRead")));
        // Three things have to hold at once: the step lies inside the queue, the entry there is
        // the shipped effect, and the player is running. The range test comes first, since step 3
        // in a queue of three entries would read past its end.
        const auto effectPlays = [&] {
            const auto& queue = screen->session().narrationQueue();
            const int step = screen->session().narrationStep();
            return step >= 0 && step < int(queue.size()) && queue[size_t(step)].isAsset
                   && queue[size_t(step)].ref == QStringLiteral("sfx/zauberglocke.mp3")
                   && CinemaAudio::shared().narrationPlayer().isPlaying();
        };
        // The recorded page need not be the one the presentation opens on. Each turn gives the
        // effect 1.5 seconds and moves on a page if it does not come, so twelve turns wait 18
        // seconds at most.
        for (int turn = 0; turn < 12 && !effectHeard; ++turn) {
            effectHeard = waitFor(effectPlays, 1500);
            if (!effectHeard)
                click(shown<QAbstractButton>(screen, QStringLiteral("cinemaNext")));
        }
        app.shot(QStringLiteral("80b_reading_with_effect"));
        // The key goes to the widget that has the focus, as it would from a keyboard; the layer is
        // the fallback when nothing has it.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : layer, Qt::Key_Escape);
    });
    click(buttonContaining(editor, QStringLiteral("Kinomodus")));
    ASSERT_TRUE(waitUntil([presented] { return *presented; }, 30000)) << "the presentation did not open";
    EXPECT_TRUE(effectHeard) << "the effect before the recorded page was not played";
    // The presentation has to be gone completely before the export sheet is opened again over the
    // editor.
    ASSERT_TRUE(waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 10000));
    app.expectCalmPage("after reading aloud");

    const QString books = QDir(documents.path()).filePath(QStringLiteral("Hoerbuecher"));
    ASSERT_TRUE(QDir().mkpath(books));
    // The script from the film export is still in place, so the audiobook just adds its own folder
    // and closing steps.
    script.on(QStringLiteral("audiobook folder"),
              [](QWidget* w) { return qobject_cast<QFileDialog*>(w) && w->windowTitle().contains(QStringLiteral("Hörbuch")); },
              [&](QWidget* d) { answerFileDialog(d, books); });
    bool joined = false;
    script.on(QStringLiteral("audiobook made"), showing(QStringLiteral("Hörbuch erstellt")), [&](QWidget* d) {
        joined = true;
        app.shot(QStringLiteral("81_audiobook_made"));
        click(shown<QAbstractButton>(d, QStringLiteral("audiobookOk")));
    });
    ASSERT_TRUE(exportSheetOffers(app, editor, QStringLiteral("audiobook"), &offered))
        << "the export sheet offers no audiobook: " << offered.join(u',').toStdString();
    ASSERT_TRUE(waitUntil([&] { return joined && openModals(&app.window()).isEmpty(); }, 120000))
        << "no audiobook; answered: " << script.answered().join(u',').toStdString()
        << "; unanswered: " << script.unanswered().join(u'\n').toStdString();
    QStringList tracks;
    // Recordings of one kind are joined as they are; the program's own are WAV.
    for (QDirIterator it(books, {QStringLiteral("*.mp3"), QStringLiteral("*.wav")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        tracks << it.next();
    // One page was recorded, so one file is expected. Subfolders are searched too, which leaves
    // the export free to make a folder of its own.
    ASSERT_EQ(tracks.size(), 1) << "no joined audiobook in the chosen folder";
    for (const QString& track : tracks) {
        // Unlike the film, the track is not checked for its length; an audio stream is enough
        // here.
        const Json audio = probe(track);
        bool sound = false;
        for (const Json& stream : audio.value("streams", Json::array()))
            sound = sound || json::stringOr(stream, "codec_type") == QLatin1String("audio");
        EXPECT_TRUE(sound) << track.toStdString() << ": " << audio.dump();
    }
    app.expectCalmPage("after the audiobook");
    expectCleanRun(support.path());
}

TEST_F(JourneyFixture, APrintServiceChosenInTheSettingsOffersThePrintOrderScreen)
{
    // Both replies are set on the returned backend before startApp, so that the program meets them
    // from its first request on.
    LoopbackBackend& cloud = signedInAs("autor");
    // The deployment runs Lulu, set up centrally.
    cloud.setRpc(QStringLiteral("pod_active_services"), [](const QString&, const Json&) {
        return LoopbackReply::json(Json{{"lulu", true}, {"expresta", false}, {"epubli", true}, {"peecho", false}});
    });
    cloud.setRpc(QStringLiteral("lulu_status"), [](const QString&, const Json&) {
        return LoopbackReply::json(Json{{"configured", true}, {"sandbox", true}});
    });
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    // The pointer is tested first, because the condition may be polled before the provider exists.
    ASSERT_TRUE(waitUntil([&] { return app.context().cloud && app.context().cloud->isSignedIn(); }))
        << "the stored sign-in was not restored";

    // Settings → "Buch drucken lassen (POD)" → Lulu → "Speichern".
    bool saved = false;
    // The whole visit to the settings takes place in this handler. An ASSERT in here ends just the
    // handler, so the outcome is carried out through saved and checked after the wait.
    auto chosen = whenModal(&app.window(), [&](QWidget* settings) {
        QWidget* card = nullptr;
        // isVisible is asked here and not seen, because the card may still lie outside the
        // scrolled part; seen follows once it has been scrolled to. The class is compared by name,
        // which needs no header for it.
        for (QWidget* w : settings->findChildren<QWidget*>())
            if (w->inherits("SettingsLinkCard") && w->isVisible()
                && w->accessibleName() == QStringLiteral("Buch drucken lassen (POD)"))
                card = w;
        // The settings are closed before the assertion leaves the handler, so that they do not
        // stay open and hold up the rest of the run.
        if (!card)
            closeLayer(settings);
        ASSERT_NE(card, nullptr) << textsIn(settings).toStdString();
        // The card lies further down the settings: scrolled to, as the author does.
        if (auto* scroll = [&]() -> QScrollArea* {
                // Walks up the parents to the nearest scroll area. If there is none, the result is
                // null and the scrolling is skipped.
                for (QWidget* up = card->parentWidget(); up; up = up->parentWidget())
                    if (auto* s = qobject_cast<QScrollArea*>(up))
                        return s;
                return nullptr;
            }())
            scroll->ensureWidgetVisible(card);
        ASSERT_TRUE(waitUntil([card] { return seen(card); }, 3000));
        clickOn(card);
        // Searched for under settings, since the print service page opens inside the same layer
        // and not as a dialog of its own.
        QComboBox* service = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (service = shown<QComboBox>(settings, QStringLiteral("podSettingsService"))); }))
            << "the print service page did not open: " << textsIn(settings).toStdString();
        ASSERT_TRUE(chooseInCombo(service, QStringLiteral("Lulu"))) << textsIn(settings).toStdString();
        QAbstractButton* save = shown<QAbstractButton>(settings, QStringLiteral("podSettingsSave"));
        ASSERT_NE(save, nullptr);
        // A click on a disabled button does nothing, so the form first has to take in the choice
        // and allow saving.
        ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }));
        app.shot(QStringLiteral("82_print_service"));
        click(save);
        // Asks the program's own provider and not the form whether the choice has taken effect.
        // podProvider() may still be null at first, hence the test before isEnabled. The settings
        // are closed after that.
        saved = waitUntil([&] { return app.context().podProvider() && app.context().podProvider()->isEnabled(); });
        closeLayer(settings);
    });
    QAbstractButton* more = shown<QAbstractButton>(editor, QStringLiteral("bookMenuButton"));
    ASSERT_NE(more, nullptr);
    click(more);
    // openMenu() gives null until the menu is up, so it is awaited before an entry is chosen from
    // it.
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }, 5000));
    ASSERT_TRUE(chooseInMenu(openMenu(), QStringLiteral("settings")));
    ASSERT_TRUE(waitUntil([chosen] { return *chosen; })) << "the settings did not open";
    ASSERT_TRUE(saved) << "Lulu is not the active print service after saving";
    // No assertion hangs on this wait; it just gives the settings time to close before the export
    // sheet is opened.
    waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 5000);

    // The export sheet now offers print, and the order screen opens, shows
    // the book and closes.
    LayerScript script(&app.window());
    // The script covers the consent dialog alone. The order screen has a separate handler, whose
    // flag the test waits for.
    script.on(QStringLiteral("consent"), isA("ExportConsentDialog"),
              [&](QWidget* d) { click(buttonContaining(d, QStringLiteral("Verstanden"))); });
    bool looked = false;
    // The order screen sits inside the layer and is not the layer itself, so it is matched with
    // holding and then looked up in there.
    auto ordered = whenLayer(&app.window(), holding("PodOrderScreen"), [&](QWidget* layer) {
        PodOrderScreen* screen = nullptr;
        // Being visible is not enough: the screen may be shown before its state is restored, and
        // its text should be read after that.
        ASSERT_TRUE(waitUntil([&] { return (screen = shown<PodOrderScreen>(layer)) && screen->state().isRestored(); }))
            << textsIn(layer).toStdString();
        settle(300);
        app.shot(QStringLiteral("83_print_order"));
        EXPECT_TRUE(showsText(screen, QStringLiteral("Lulu"))) << textsIn(screen).toStdString();
        looked = true;
        // A QPointer turns null when its widget is deleted, so the layer counts as closed whether
        // it was destroyed or merely hidden.
        QPointer<QWidget> l = layer;
        click(screen->closeButton());
        EXPECT_TRUE(waitUntil([l] { return !l || !l->isVisible(); }, 10000)) << "the print order screen does not close";
    });
    QStringList offered;
    ASSERT_TRUE(exportSheetOffers(app, editor, QStringLiteral("print"), &offered))
        << "the export sheet offers no print: " << offered.join(u',').toStdString();
    // The lambda in the message runs only when the assertion fails. It then takes a screenshot and
    // lists the class and text of the open layers together with the end of the log.
    ASSERT_TRUE(waitUntil([ordered] { return *ordered; }, 30000)) << "the print order screen did not open: " << [&] {
        QStringList names;
        for (QWidget* layer : openModals(&app.window()))
            names << QString::fromLatin1(layer->metaObject()->className()) + u' ' + textsIn(layer);
        app.shot(QStringLiteral("83_no_print_order"));
        return names.join(u'\n').toStdString() + " log " + AppLog::tail().toStdString();
    }();
    // ordered tells that the handler ran; looked tells that it got past the assertion on the
    // restored state.
    EXPECT_TRUE(looked);
    // The closing layers get up to ten seconds, so that the calm page check below looks at the
    // editor and not at a layer on its way out.
    waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 10000);
    app.expectCalmPage("after the print order screen");
    expectCleanRun(support.path());
}
