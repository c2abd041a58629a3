#pragma once

#include "cinema_session_fixture.h"
#include "screens/cinema/cinema_pager_view.h"
#include "screens/cinema/cinema_screen.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

/// A pager that lands at once (or where a test puts it) and logs each move.
class StepPager final : public CinemaPager {
public:
    explicit StepPager(int initial) : m_position(initial), m_reported(initial) {}

    int page() const override { return m_reported; }
    double position() const override { return m_position; }
    void animateTo(int target, std::chrono::milliseconds duration, const QEasingCurve&) override
    {
        moves << QStringLiteral("animate %1 %2").arg(target).arg(duration.count());
        setPosition(target);
    }
    void jumpTo(int target) override
    {
        moves << QStringLiteral("jump %1").arg(target);
        setPosition(target);
    }
    /// Puts the pager anywhere, fractional positions included (a move half done).
    void setPosition(double position)
    {
        m_position = position;
        emit positionChanged(position);
        const int rounded = int(std::lround(position));
        while (m_reported != rounded) {
            m_reported += rounded > m_reported ? 1 : -1;
            emit viewReported(m_reported);
        }
    }

    QStringList moves;

private:
    double m_position;
    int m_reported;
};

/// A presentation screen over a real book with fake channels, a step pager
/// and the manual clock.
class CinemaScreenTest : public CinemaSessionTest {
protected:
    ~CinemaScreenTest() override { screen.reset(); }

    CinemaScreen& show(CinemaOpenOptions options = {}, CinemaAppSettings app = {}, QSize size = {1280, 800})
    {
        CinemaScreenEnv env;
        env.timers = &timers;
        env.prefs = &prefs;
        env.audio = &audio;
        env.host = std::make_shared<ScreenHost>(*this, app);
        env.window = std::make_shared<WatchedWindow>(*this);
        env.activeExit = activeExit;
        env.showSettings = [this](QWidget*, const CinemaScreenEnv::SettingsHandlers& handlers,
                                  std::function<void()> closed) {
            ++settingsShown;
            pausedDuringSettings = screen->session().paused();
            if (onSettings)
                onSettings(handlers);
            closed();
        };
        if (tuneEnv)
            tuneEnv(env);
        screen = std::make_unique<CinemaScreen>(book, std::move(options), std::move(env));
        if (host)
            screen->setParent(host);
        screen->resize(size);
        screen->show();
        screen->start();
        timers.advance(0);
        QApplication::processEvents();
        return *screen;
    }

    /// Writes a real picture under the scene's image name (the fixture writes a stub).
    void paintImage(const QString& name, QColor from, QColor to)
    {
        QImage image(800, 600, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 800, 600);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(255, 255, 255, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(520, 220), 90, 90);
        painter.end();
        image.save(repo.imagesDirectory(book->project().id) + u'/' + name, "PNG");
    }

    bool shown(const QString& name) const
    {
        QWidget* w = screen->control(name);
        return w && !w->isHidden();
    }
    QString tooltip(const QString& name) const
    {
        QWidget* w = screen->control(name);
        return w ? w->toolTip() : QString();
    }

    /// Writes the picture as it stands, then checks the look once `settle`
    /// has run (a turn half done lies partly outside the window on purpose).
    void shot(const char* name, const std::function<void()>& settle = {})
    {
        QApplication::processEvents();
        saveWidgetShot(*screen, name);
        if (settle)
            settle();
        uicheck::expectUiClean(*screen, name);
    }

    /// Keeps the immersive state and the error messages in the test.
    class WatchedWindow final : public CinemaWindowSeams {
    public:
        explicit WatchedWindow(CinemaScreenTest& test) : m_test(test) {}
        void showError(QWidget*, const QString& message) override { m_test.errors << message; }
        void setImmersive(QWidget*, bool on) override { m_test.immersive = on; }

    private:
        CinemaScreenTest& m_test;
    };

    /// The program around the screen: the app settings, the edit rights, a
    /// fake wake lock and recorder and the step pager; no shelf.
    class ScreenHost final : public CinemaHost {
    public:
        ScreenHost(CinemaScreenTest& test, CinemaAppSettings app) : m_test(test), m_app(app) {}
        CinemaAppSettings appSettings() const override { return m_app; }
        QStringList bookOrder() const override { return {}; }
        bool offersNextBook() const override { return false; }
        void openBookInCinema(const QString&) override {}
        bool canEditBook() const override { return m_test.canEdit; }
        void precacheImages(const QStringList&) override {}
        std::unique_ptr<ScreenWakeLock> makeWakeLock() override
        {
            return std::make_unique<FakeWakeLock>(&m_test.wakeHeld);
        }
        std::unique_ptr<AudioRecorder> makeRecorder() override { return std::make_unique<FakeAudioRecorder>(); }
        std::unique_ptr<CinemaPager> makePager(int initial) override
        {
            auto made = std::make_unique<StepPager>(initial);
            m_test.pager = made.get();
            return made;
        }

    private:
        CinemaScreenTest& m_test;
        CinemaAppSettings m_app;
    };

    /// The program's look, in which every screen here is shown and checked.
    uicheck::ThemeScope look;
    std::unique_ptr<CinemaScreen> screen;
    /// The window the screen is shown in; none: the screen is a window of its own.
    QWidget* host = nullptr;
    StepPager* pager = nullptr;
    bool canEdit = true;
    int settingsShown = 0;
    bool pausedDuringSettings = false;
    std::function<void(const CinemaScreenEnv::SettingsHandlers&)> onSettings;
    std::function<void(CinemaScreenEnv&)> tuneEnv;
};
