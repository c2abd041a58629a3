#pragma once

#include "cinema_fakes.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/cinema/cinema_session.h"
#include "services/settings/layout_prefs.h"

#include <QDir>
#include <QFile>


/// One scene of a fixture book.
struct SessionScene {
    QString text;
    QString image;     ///< file written into the book folder; empty for none
    QString narration; ///< narration file name written into the book folder
    QString mode = QStringLiteral("combined");
    QString layout = QStringLiteral("imageTopTextBottom");
};

/// A book in the real repository and a presentation over it with fake
/// channels, pager on the manual clock, fake recorder and wake lock.
class CinemaSessionTest : public BookEditorFixture {
protected:
    CinemaSessionTest() : prefs(timers) { prefs.load(QString()); }
    ~CinemaSessionTest() override { session.reset(); }

    /// Creates and opens a book of these scenes; `settings` become its own settings.
    void makeBook(const std::vector<SessionScene>& scenes, std::optional<CinemaSettings> settings = std::nullopt,
                  const std::function<void(Project&)>& editProject = {})
    {
        if (book)
            await(book->dispose());
        std::vector<SceneDraft> drafts;
        for (size_t i = 0; i < scenes.size(); ++i)
            drafts.push_back({QStringLiteral("S%1").arg(i), scenes[i].text, {}});
        const QString id = createBook(drafts);
        std::vector<Scene> stored = repo.loadScenes(id);
        Project project = *repo.loadProject(id);
        const QString folder = repo.imagesDirectory(id);
        QDir().mkpath(folder);
        for (size_t i = 0; i < scenes.size(); ++i) {
            Scene s = stored[i];
            s.sceneText = scenes[i].text;
            s.pageMode = scenes[i].mode;
            s.layout = scenes[i].layout;
            if (!scenes[i].image.isEmpty()) {
                QFile f(folder + u'/' + scenes[i].image);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("png");
                s.imageFile = scenes[i].image;
            }
            if (!scenes[i].narration.isEmpty())
                s.audioFile = scenes[i].narration;
            repo.updateScene(s);
        }
        if (settings)
            project.cinemaSettings = settings->encode();
        if (editProject)
            editProject(project);
        repo.updateProject(project);
        open(id);
    }

    CinemaSession& start(CinemaOpenOptions options = {}, CinemaAppSettings app = {})
    {
        CinemaPorts ports;
        ports.timers = &timers;
        ports.prefs = &prefs;
        ports.audio = realAudio ? realAudio : static_cast<CinemaAudio*>(&audio);
        ports.wakeLock = std::make_unique<FakeWakeLock>(&wakeHeld);
        auto rec = std::make_unique<FakeAudioRecorder>();
        if (tuneRecorder)
            tuneRecorder(*rec);
        recorder = rec.get();
        ports.recorder = std::move(rec);
        ports.host = &sessionHost;
        ports.enhanceRecording = enhance;
        ports.activeExit = activeExit;
        session = std::make_unique<CinemaSession>(book, std::move(options), app, std::move(ports));
        QObject::connect(session.get(), &CinemaSession::closeRequested, [this](const QString& failure) {
            if (!failure.isEmpty())
                errors << failure;
            ++closes;
        });
        QObject::connect(session.get(), &CinemaSession::immersiveRequested, [this](bool on) { immersive = on; });
        session->open();
        timers.advance(0);
        return *session;
    }

    /// From the cover with auto-play on.
    CinemaSession& startPlayingAtCover()
    {
        CinemaOpenOptions options;
        options.startAtCover = true;
        options.autoPlay = true;
        return start(options);
    }

    /// Lets a page move run out (350/450 ms animations) and its follow-ups at 0 ms.
    void settleMove() { timers.advance(500); }

    static CinemaSettings fastSettings()
    {
        CinemaSettings s;
        s.autoPlaySeconds = 2;
        s.autoPlaySecondsPerWord = 0.5;
        s.pageTurnEffect = false;
        return s;
    }

    /// The program around the session: the shelf and the next books it opens.
    class SessionHost final : public CinemaHost {
    public:
        explicit SessionHost(CinemaSessionTest& test) : m_test(test) {}
        CinemaAppSettings appSettings() const override { return {}; }
        QStringList bookOrder() const override { return m_test.shelf; }
        bool offersNextBook() const override { return true; }
        void openBookInCinema(const QString& id) override { m_test.nextBooks << id; }
        bool canEditBook() const override { return true; }
        void precacheImages(const QStringList&) override {}
        std::unique_ptr<ScreenWakeLock> makeWakeLock() override { return nullptr; }
        std::unique_ptr<AudioRecorder> makeRecorder() override { return nullptr; }
        std::unique_ptr<CinemaPager> makePager(int) override { return nullptr; }

    private:
        CinemaSessionTest& m_test;
    };

    LayoutPrefs prefs;
    FakeCinemaAudio audio;
    /// Set to play through real channels instead of the fakes.
    CinemaAudio* realAudio = nullptr;
    FakeAudioRecorder* recorder = nullptr;
    bool wakeHeld = false;
    /// The exit the app would share with the shutdown.
    std::shared_ptr<ActiveCinemaExit> activeExit = std::make_shared<ActiveCinemaExit>();
    bool immersive = false;
    int closes = 0;
    QStringList errors;
    QStringList shelf;
    QStringList nextBooks;
    std::function<QByteArray(const QByteArray&)> enhance;
    std::function<void(FakeAudioRecorder&)> tuneRecorder;
    SessionHost sessionHost{*this};
    std::unique_ptr<CinemaSession> session;
};

