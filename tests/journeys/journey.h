#pragma once

// The driver of the journeys: the program composed by the same start-up code
// that main runs, in a real window of 1600 × 1000, with the AI provider as a
// loopback stand-in. A journey clicks what an author clicks, found by visible
// text or object name, and checks what an author sees.

#include "app/app_startup.h"
#include "app/crash_log.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "app/shutdown_controller.h"
#include "app/window_state_service.h"
#include "services/cinema/audio_recorder.h"
#include "services/settings/secure_store.h"
#include "support/loopback_openai.h"
#include "support/temp_dir.h"
#include "support/test_startup_platform.h"
#include "utils/app_log.h"
#include "utils/timer_source.h"
#include "widgets/modal_screen.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QWidgetAction>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace journey {

/// The settings store of one "machine": it outlives a program run, so a
/// second start finds what the first one stored.
class SharedSecrets {
public:
    QHash<QString, QString> values;
    QMutex mutex;
};

class SharedSecureStore final : public SecureStore {
public:
    explicit SharedSecureStore(std::shared_ptr<SharedSecrets> shared)
        : m_shared(std::move(shared))
    {
    }
    std::optional<QString> read(const QString& key) override
    {
        QMutexLocker lock(&m_shared->mutex);
        const auto it = m_shared->values.constFind(key);
        if (it == m_shared->values.constEnd())
            return std::nullopt;
        return *it;
    }
    void write(const QString& key, const QString& value) override
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->values.insert(key, value);
    }
    void remove(const QString& key) override
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->values.remove(key);
    }
    bool isPlatformStorage() const override { return true; }
    bool persistsSecrets() const override { return true; }

private:
    std::shared_ptr<SharedSecrets> m_shared;
};

/// The machine's microphone: it "hears" a second of a soft 440 Hz tone, so
/// a recording never depends on the sound hardware of the machine running
/// the journeys.
class ToneMicrophone final : public AudioRecorder {
public:
    bool hasPermission() override { return true; }
    void start(const QString& path) override { m_path = path; }
    void stop(std::function<void(std::optional<QString>)> done) override
    {
        if (m_path.isEmpty())
            return done(std::nullopt);
        const int rate = 44100;
        QByteArray samples;
        for (int i = 0; i < rate; ++i) {
            const double fade = std::min(1.0, std::min(i, rate - i) / 2000.0);
            const auto v = qint16(std::lround(6000.0 * fade * std::sin(2.0 * M_PI * 440.0 * i / rate)));
            samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        QByteArray wav;
        const auto u32 = [&wav](quint32 v) { for (int b = 0; b < 4; ++b) wav.append(char((v >> (8 * b)) & 0xff)); };
        const auto u16 = [&wav](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
        wav.append("RIFF");
        u32(quint32(36 + samples.size()));
        wav.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        wav.append("data");
        u32(quint32(samples.size()));
        wav.append(samples);
        QFile file(m_path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
        file.close();
        done(written ? std::optional<QString>(m_path) : std::nullopt);
        m_path.clear();
    }
    void release() override { m_path.clear(); }

private:
    QString m_path;
};

/// Runs the event loop until `done` holds; the bound only stops a hung step.
inline bool waitUntil(const std::function<bool()>& done, int boundMs = 30000)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return done();
}

/// Runs the event loop until `found` holds and returns at once, so that what
/// it found is still there (a widget that is rebuilt now and then).
inline bool waitFor(const std::function<bool()>& found, int boundMs = 30000)
{
    QDeadlineTimer deadline(boundMs);
    for (;;) {
        if (found())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

/// Lets queued work and repaints run for a moment.
inline void settle(int ms = 50)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Whether `w` is shown to the author: visible, not empty, inside its window.
inline bool seen(const QWidget* w)
{
    if (!w || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    const QWidget* top = w->window();
    const QRect inWindow(w->mapTo(top, QPoint(0, 0)), w->size());
    return top->rect().intersects(inWindow);
}

inline QString visibleText(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    return {};
}

/// The shown button whose text (shortcut marks left out) is `text`, or whose
/// object name or tooltip is `text`.
inline QAbstractButton* button(QWidget* scope, const QString& text)
{
    if (!scope)
        return nullptr;
    const auto all = scope->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : all) {
        if (!seen(b))
            continue;
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        if (t.trimmed() == text || b->objectName() == text || b->toolTip() == text || b->accessibleName() == text)
            return b;
    }
    return nullptr;
}

/// The shown button whose text contains `text` (a glyph or count beside it).
inline QAbstractButton* buttonContaining(QWidget* scope, const QString& text)
{
    if (QAbstractButton* exact = button(scope, text))
        return exact;
    if (!scope)
        return nullptr;
    for (QAbstractButton* b : scope->findChildren<QAbstractButton*>()) {
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        if (seen(b) && (t.contains(text) || b->toolTip().contains(text)))
            return b;
    }
    return nullptr;
}

/// Picks a menu line by its text or key, as a click on it does.
inline bool chooseInMenu(QMenu* menu, const QString& textOrKey)
{
    if (!menu)
        return false;
    for (QAction* a : menu->actions()) {
        if (!a->isEnabled() || !(a->text().contains(textOrKey) || a->data().toString() == textOrKey))
            continue;
        if (auto* wa = qobject_cast<QWidgetAction*>(a); wa && wa->defaultWidget() && seen(wa->defaultWidget())) {
            QWidget* row = wa->defaultWidget();
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        } else {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        }
        return true;
    }
    return false;
}

/// The menu that pops up now, if any.
inline QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

/// Whether a shown label or button in `scope` contains `text`.
inline bool showsText(QWidget* scope, const QString& text)
{
    if (!scope)
        return false;
    const auto all = scope->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (seen(w) && visibleText(w).contains(text))
            return true;
    return false;
}

/// The visible texts in `scope`, for a failure message.
inline QString textsIn(QWidget* scope)
{
    QStringList out;
    if (scope)
        for (QWidget* w : scope->findChildren<QWidget*>())
            if (seen(w) && !visibleText(w).isEmpty())
                out << visibleText(w);
    return out.join(QStringLiteral(" | "));
}

template <class T>
T* shown(QWidget* scope, const QString& objectName = {})
{
    if (!scope)
        return nullptr;
    for (T* w : scope->findChildren<T*>(objectName))
        if (seen(w))
            return w;
    return nullptr;
}

/// Every layer that takes the input at the moment: open modal screens in the
/// window and modal dialogs, innermost last.
inline QList<QWidget*> openModals(QWidget* window)
{
    QList<QWidget*> out;
    if (window) {
        for (ModalScreen* m : window->findChildren<ModalScreen*>())
            if (m->isVisible())
                out << m;
        // The presentation covers the whole window while it runs; the
        // prompt dialog is a layer of its own inside the window.
        for (QWidget* w : window->findChildren<QWidget*>())
            if ((w->inherits("CinemaScreen") || w->inherits("ImageLightbox")
                 || w->objectName() == QLatin1String("promptDialogLayer"))
                && w->isVisible())
                out << w;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->isModal())
            out << d;
    // Dialogs parented inside the window are not top-level widgets.
    if (window)
        for (QDialog* d : window->findChildren<QDialog*>())
            if (d->isVisible() && d->isWindow() && !out.contains(d))
                out << d;
    return out;
}

/// Clicks a button as the author would. A click that opens a modal that
/// runs its own loop returns only when that modal closes; use `whenModal`
/// first for those.
inline void click(QAbstractButton* b)
{
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

/// Clicks a widget that is not a button (a tile, a card) in its middle.
inline void clickOn(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

/// Picks the entry `text` of a drop-down as the author does: a click opens
/// its list, a click on the entry takes it. False when there is no such entry.
inline bool chooseInCombo(QComboBox* combo, const QString& text)
{
    if (!combo)
        return false;
    const int index = combo->findText(text);
    if (index < 0)
        return false;
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* list = combo->view();
    if (!waitUntil([list] { return list && list->isVisible(); }, 5000))
        return false;
    // The list takes no release right after it opened (a double click's time).
    settle(QApplication::doubleClickInterval() + 100);
    const QModelIndex entry = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(entry);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
    return waitUntil([list] { return !list->isVisible(); }, 5000);
}

/// Answers a file dialog as the author does: the name typed, then Return.
inline void answerFileDialog(QWidget* layer, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(layer);
    ASSERT_NE(dialog, nullptr);
    // Qt's own dialog speaks German too.
    EXPECT_NE(button(dialog, QStringLiteral("Abbrechen")), nullptr) << textsIn(dialog).toStdString();
    EXPECT_EQ(button(dialog, QStringLiteral("Cancel")), nullptr) << textsIn(dialog).toStdString();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << "no name field in the file dialog";
    name->setFocus();
    name->selectAll();
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

/// Types `text` into `target` key by key, umlauts and quotes included.
inline void typeText(QWidget* target, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
    QCoreApplication::processEvents();
}

/// The program, started by the real start-up code in a real window.
class App {
public:
    struct Options {
        QString documents;
        QString support;
        std::shared_ptr<SharedSecrets> secrets;
    };

    explicit App(Options options)
        : m_options(std::move(options))
    {
    }

    ~App() { stop(); }

    void start()
    {
        m_window = std::make_unique<MainWindow>();
        m_windows = std::make_unique<WindowStateService>(m_options.support, TimerSource::system());
        StartupOptions o;
        o.documentsFolder = m_options.documents;
        o.supportFolder = m_options.support;
        o.timers = &TimerSource::system();
        o.dailyBackup = false;
        auto secrets = m_options.secrets;
        m_platform.secureStore = [secrets] { return std::make_unique<SharedSecureStore>(secrets); };
        m_platform.audioRecorder = [] { return std::make_unique<ToneMicrophone>(); };
        o.platform = &m_platform;
        m_startup = std::make_unique<AppStartup>(*m_window, *m_windows, o);
        m_window->resize(1600, 1000);
        m_window->show();
        m_startup->start();
        ASSERT_TRUE(waitUntil([this] { return m_startup->phase() == AppStartup::Phase::running; }, 60000))
            << "the program did not start: " << m_platform.errors.join(u'\n').toStdString();
        m_window->resize(1600, 1000);
        ASSERT_TRUE(waitUntil([this] { return root() && seen(root()); }));
    }

    /// Ends the run as the window's close does, without the question.
    void stop()
    {
        if (!m_startup)
            return;
        if (ShutdownController* shutdown = m_startup->shutdown())
            shutdown->quitNow();
        settle(100);
        // As main does once its loop has ended: what was closed on the way
        // out goes while the context it uses still lives.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_startup.reset();
        m_window.reset();
        m_windows.reset();
        settle(50);
    }

    MainWindow& window() { return *m_window; }
    AppStartup& startup() { return *m_startup; }
    AppContext& context() { return m_startup->context(); }
    RootView* root() { return m_startup ? m_startup->rootView() : nullptr; }
    const QStringList& errors() const { return m_platform.errors; }

    /// The page on top of the route stack (inside its frame).
    QWidget* topPage()
    {
        RootView* r = root();
        if (!r || !r->routes())
            return nullptr;
        return r->routes()->currentWidget();
    }

    int routeCount() { return root() ? root()->routes()->count() : 0; }

    /// Checks what every step ends with: the page on top shown inside the
    /// window, no layer left open.
    void expectCalmPage(const char* where)
    {
        QWidget* page = topPage();
        ASSERT_NE(page, nullptr) << where;
        EXPECT_TRUE(seen(page)) << where << ": the page on top is not shown";
        // What the frame holds must be shown too, not only the frame.
        for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->objectName() != QLatin1String("lektoratBar")
                && QString::fromLatin1(child->metaObject()->className()) != QLatin1String("LektoratBar"))
                EXPECT_TRUE(seen(child)) << where << ": " << child->metaObject()->className() << " is hidden";
        const QList<QWidget*> layers = openModals(m_window.get());
        EXPECT_TRUE(layers.isEmpty()) << where << ": a layer is still open: " << [&] {
            QStringList names;
            for (QWidget* layer : layers)
                names << QString::fromLatin1(layer->metaObject()->className()) + u' ' + layer->objectName();
            return names.join(QStringLiteral(", ")).toStdString();
        }();
    }

    /// Saves a picture of the window when BILVARO_JOURNEY_SHOTS names a folder.
    void shot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("BILVARO_JOURNEY_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        settle(150);
        // The screen as the author sees it, dialogs of their own over the window included.
        QPixmap picture;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            picture = screen->grabWindow(0, m_window->x(), m_window->y(), m_window->width(), m_window->height());
        if (picture.isNull() || picture.width() < m_window->width() / 2)
            picture = m_window->grab();
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

private:
    Options m_options;
    TestStartupPlatform m_platform;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowStateService> m_windows;
    std::unique_ptr<AppStartup> m_startup;
};

/// Polls every 20 ms, from whatever loop runs then (a modal's own loop
/// included), until `ready` hands back what to do; that runs once, with the
/// polling already stopped, so it may open loops of its own. After `boundMs`
/// without it the journey fails with `missing`.
inline void whenReady(std::function<std::function<void()>()> ready, int boundMs, const QString& missing)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(boundMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, deadline, missing] {
        if (std::function<void()> run = ready()) {
            timer->stop();
            timer->deleteLater();
            run();
            return;
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << missing.toStdString();
        }
    });
    timer->start();
}

/// Runs `action` on the first shown layer that `match` takes, from inside
/// whatever loop is running then (a modal's own loop included). Returns a
/// flag that is set once the action ran.
inline std::shared_ptr<bool> whenLayer(QWidget* window, std::function<bool(QWidget*)> match,
                                       std::function<void(QWidget* modal)> action, int boundMs = 30000)
{
    auto ran = std::make_shared<bool>(false);
    QPointer<QWidget> win = window;
    whenReady(
        [win, match, action, ran]() -> std::function<void()> {
            for (QWidget* m : openModals(win)) {
                if (!seen(m) || !match(m))
                    continue;
                // The layer may go while the step lets it settle (a guide
                // that was being closed): then the search goes on.
                QPointer<QWidget> layer = m;
                settle(100);
                if (!layer || !seen(layer))
                    return {};
                return [layer, action, ran] {
                    *ran = true;
                    if (layer)
                        action(layer);
                };
            }
            return {};
        },
        boundMs, QStringLiteral("the expected layer did not open"));
    return ran;
}

/// Runs `action` on the next layer that opens over the ones open now.
inline std::shared_ptr<bool> whenModal(QWidget* window, std::function<void(QWidget* modal)> action, int boundMs = 30000)
{
    const QList<QPointer<QWidget>> before = [&] {
        QList<QPointer<QWidget>> out;
        for (QWidget* m : openModals(window))
            out << m;
        return out;
    }();
    return whenLayer(
        window,
        [before](QWidget* m) {
            for (const QPointer<QWidget>& b : before)
                if (b == m)
                    return false;
            return true;
        },
        std::move(action), boundMs);
}

/// Picks `textOrKey` in the next menu that pops up, from inside the menu's
/// own loop. Returns a flag that is set once the entry was picked.
inline std::shared_ptr<bool> whenMenu(const QString& textOrKey, int boundMs = 10000)
{
    auto picked = std::make_shared<bool>(false);
    whenReady(
        [textOrKey, picked]() -> std::function<void()> {
            QMenu* menu = openMenu();
            if (!menu || !menu->isVisible())
                return {};
            QPointer<QMenu> shownMenu = menu;
            return [shownMenu, textOrKey, picked] {
                settle(100);
                *picked = shownMenu && chooseInMenu(shownMenu, textOrKey);
                if (*picked || !shownMenu)
                    return;
                QStringList entries;
                for (QAction* a : shownMenu->actions())
                    entries << a->text();
                shownMenu->close();
                ADD_FAILURE() << "the menu has no " << textOrKey.toStdString() << ": "
                              << entries.join(QStringLiteral(" | ")).toStdString();
            };
        },
        boundMs, QStringLiteral("no menu opened"));
    return picked;
}

/// Closes a layer as the author would: its close button, else Escape.
inline void closeLayer(QWidget* modal)
{
    QPointer<QWidget> m = modal;
    for (const QString& name : {QStringLiteral("Schließen"), QStringLiteral("Zurück"), QStringLiteral("Abbrechen"),
                                QStringLiteral("modalClose"), QStringLiteral("closeButton")})
        if (QAbstractButton* b = button(modal, name)) {
            click(b);
            break;
        }
    if (m && m->isVisible()) {
        QWidget* focus = m->focusWidget() ? m->focusWidget() : m.data();
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    waitUntil([m] { return !m || !m->isVisible(); }, 5000);
}


/// Answers the layers of a longer flow as they come, each by the first rule
/// that takes it, from inside whatever loop runs then. The answer runs from
/// a fresh timer of its own, so an answer that opens the next layer (with its
/// own loop) does not stop the script from seeing that one.
class LayerScript {
public:
    explicit LayerScript(QWidget* window)
        : m_window(window)
    {
        m_timer.setInterval(25);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }

    /// `act` answers every layer `match` takes, once per layer.
    void on(const QString& name, std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act)
    {
        m_rules.push_back({name, std::move(match), std::move(act)});
    }

    /// The rules that answered, in order.
    const QStringList& answered() const { return m_answered; }
    /// Layers no rule took, with their texts.
    const QStringList& unanswered() const { return m_unanswered; }

private:
    struct Rule {
        QString name;
        std::function<bool(QWidget*)> match;
        std::function<void(QWidget*)> act;
    };

    void poll()
    {
        const QList<QWidget*> layers = openModals(m_window);
        for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
            QWidget* layer = *it;
            if (!seen(layer) || m_handled.contains(layer))
                continue;
            for (const Rule& rule : m_rules) {
                if (!rule.match(layer))
                    continue;
                m_handled << layer;
                m_answered << rule.name;
                QPointer<QWidget> target = layer;
                auto act = rule.act;
                QTimer::singleShot(150, &m_timer, [target, act] {
                    if (target && target->isVisible())
                        act(target);
                });
                return;
            }
            const QString what = QString::fromLatin1(layer->metaObject()->className()) + QStringLiteral(": ")
                                 + textsIn(layer).left(300);
            if (!m_unanswered.contains(what))
                m_unanswered << what;
        }
    }

    QPointer<QWidget> m_window;
    QTimer m_timer;
    std::vector<Rule> m_rules;
    QList<QPointer<QWidget>> m_handled;
    QStringList m_answered;
    QStringList m_unanswered;
};

inline std::function<bool(QWidget*)> isA(const char* className)
{
    return [className](QWidget* w) { return w->inherits(className); };
}

/// A layer that is or holds a widget of `className` (a modal screen holds its page).
inline std::function<bool(QWidget*)> holding(const char* className)
{
    return [className](QWidget* w) {
        if (w->inherits(className))
            return true;
        for (QWidget* child : w->findChildren<QWidget*>())
            if (child->inherits(className))
                return true;
        return false;
    };
}

inline std::function<bool(QWidget*)> showing(const QString& text)
{
    return [text](QWidget* w) { return showsText(w, text); };
}

/// What every journey leaves behind: no crash trace and no unhandled error.
inline void expectCleanRun(const QString& support)
{
    EXPECT_FALSE(QFile::exists(QDir(support).filePath(crashLogFileName())))
        << "a crash left its trace in " << support.toStdString();
    const QString log = AppLog::tail();
    EXPECT_FALSE(log.contains(QStringLiteral("Unbehandelter Fehler"))) << log.toStdString();
}

} // namespace journey
