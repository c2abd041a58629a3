#pragma once

#include "journeys/journey.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/book_editor_view.h"
#include "screens/home/home_dialogs.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"
#include "screens/scene_editor/scene_image_pane.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/page_dialog.h"
#include "widgets/image_panel.h"
#include "widgets/prompt_dialog.h"
#include "services/sync/backend_client.h"
#include "support/loopback_backend.h"

#include <QStandardPaths>

/// One author's machine: a home folder, a support folder and a settings
/// store that outlive a program run, the AI provider as a loopback stand-in
/// and an API key entered in an earlier run.
class JourneyFixture : public ::testing::Test {
protected:
    TestTempDir documents;
    TestTempDir support;
    LoopbackOpenAi openAi;
    std::shared_ptr<journey::SharedSecrets> secrets = std::make_shared<journey::SharedSecrets>();
    std::unique_ptr<journey::App> app;
    QTimer watchdog;

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("BILVARO_SUPABASE_URL");
        qunsetenv("BILVARO_SUPABASE_ANON_KEY");
        qputenv("BILVARO_OPENAI_BASE_URL", openAi.baseUrl().toString().toUtf8());
        secrets->values.insert(QStringLiteral("openai_api_key"), QStringLiteral("sk-journey-0000000000000000"));
        // What the AI finds in the journeys' stories.
        openAi.setAnswer(QStringLiteral("story_subjects"),
                         {{"characters",
                           {{{"name", "Rasko"}, {"description", "Ein kleiner Igel mit neugierigen Knopfaugen."}},
                            {{"name", "Fiona"}, {"description", "Eine rotbraune Füchsin mit buschigem Schwanz."}}}},
                          {"places", {{{"name", "Waldrand"}, {"description", "Eine Wiese voller Blumen am Wald."}}}},
                          {"elements", nlohmann::json::array()}});
        AppLog::install();
        AppLog::clear();
        installCrashLog(support.path());
        // A layer nobody answers would hold the journey in its loop forever:
        // after the bound every layer is named and closed, and the journey fails.
        watchdog.setSingleShot(true);
        watchdog.setInterval(150000);
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [this] {
            QWidget* window = app ? &app->window() : nullptr;
            const QList<QWidget*> layers = journey::openModals(window);
            for (QWidget* layer : layers)
                ADD_FAILURE() << "left open: " << layer->metaObject()->className() << ": "
                              << journey::textsIn(layer).toStdString();
            if (layers.isEmpty())
                ADD_FAILURE() << "the journey hangs with no layer open";
            for (QWidget* layer : layers) {
                if (auto* modal = qobject_cast<ModalScreen*>(layer))
                    modal->finish();
                else if (auto* dialog = qobject_cast<QDialog*>(layer))
                    dialog->reject();
                else
                    QTest::keyClick(layer, Qt::Key_Escape);
            }
            watchdog.start(5000);
        });
        watchdog.start();
    }

    void TearDown() override
    {
        watchdog.stop();
        if (app)
            app->stop();
        app.reset();
        qunsetenv("BILVARO_SUPABASE_URL");
        qunsetenv("BILVARO_SUPABASE_ANON_KEY");
    }

    /// The cloud account of this machine: the backend as a loopback stand-in
    /// and a sign-in of `role` kept from an earlier run, so the next start
    /// restores it as the program does.
    LoopbackBackend& signedInAs(const char* role)
    {
        backend = std::make_unique<LoopbackBackend>(QStringLiteral("journey-anon"));
        backend->addBookCascades();
        const QString userId = backend->addUser(QStringLiteral("ida@example.org"), QStringLiteral("geheim"));
        cloudUserId = userId;
        backend->putRows(QStringLiteral("user_profiles"), userId,
                         Json::array({Json{{"id", "profile-1"}, {"user_id", userId.toStdString()},
                                           {"email", "ida@example.org"}, {"role", role}}}));
        qputenv("BILVARO_SUPABASE_URL", backend->baseUrl().toString().toUtf8());
        qputenv("BILVARO_SUPABASE_ANON_KEY", backend->anonKey().toUtf8());
        QMutexLocker lock(&secrets->mutex);
        secrets->values.insert(HttpBackendClient::refreshTokenKey(), backend->issueRefreshToken(userId));
        return *backend;
    }
    std::unique_ptr<LoopbackBackend> backend;
    /// The account signedInAs() made.
    QString cloudUserId;

    /// Starts the program (again) on this machine.
    journey::App& startApp()
    {
        if (app)
            app->stop();
        app = std::make_unique<journey::App>(journey::App::Options{documents.path(), support.path(), secrets});
        app->start();
        return *app;
    }
};

namespace journey {

inline bool isWelcomeGuide(QWidget* layer) { return layer && layer->inherits("WelcomeGuide"); }

/// The editor of the book on top, once shown; its first-visit intro is
/// taken as the author takes it ("Los geht's").
inline BookEditorScreen* editorOnTop(App& app)
{
    BookEditorScreen* editor = nullptr;
    waitUntil([&] {
        QWidget* top = app.topPage();
        editor = top ? top->findChild<BookEditorScreen*>() : nullptr;
        // Shown with the book opened, not only its loading progress.
        return editor && seen(editor) && editor->view() && seen(editor->view());
    });
    if (!editor)
        return nullptr;
    settle(200);
    for (QWidget* layer : openModals(&app.window()))
        if (layer->objectName() == QLatin1String("bookIntro"))
            if (QAbstractButton* go = buttonContaining(layer, QStringLiteral("Los geht")))
                click(go);
    waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 5000);
    return editor;
}

/// Closes the welcome guide of a first start without a choice.
inline void skipWelcome(App& app)
{
    auto done = whenLayer(&app.window(), isWelcomeGuide, [](QWidget* guide) {
        QPointer<QWidget> g = guide;
        QTest::keyClick(guide, Qt::Key_Escape);
        waitUntil([g] { return !g || !g->isVisible(); }, 5000);
    });
    ASSERT_TRUE(waitUntil([done] { return *done; })) << "no welcome guide on the first start; open: " << [&] {
        QStringList layers;
        for (QWidget* layer : openModals(&app.window()))
            layers << QString::fromLatin1(layer->metaObject()->className()) + QStringLiteral(": ") + textsIn(layer);
        app.shot(QStringLiteral("00_no_welcome_guide"));
        return layers.join(QStringLiteral(" / ")).toStdString();
    }();
}

/// On a first start: pages through the welcome guide and picks `entry` of
/// its first-book menu; `inLayer` runs on the layer that choice opens.
inline void firstBookFromWelcome(App& app, QWidget* guideLayer, const QString& entry,
                                 const std::function<void(QWidget*)>& inLayer)
{
    auto* guide = qobject_cast<WelcomeGuide*>(guideLayer);
    ASSERT_NE(guide, nullptr) << "the first layer is not the welcome guide";
    EXPECT_TRUE(seen(guide->titleLabel()));
    app.shot(QStringLiteral("01_welcome_guide"));
    for (int i = 0; i < WelcomeGuide::kPageCount - 1; ++i)
        click(guide->nextButton());
    ASSERT_TRUE(seen(guide->finishButton()));
    click(guide->finishButton());
    ASSERT_TRUE(waitUntil([guide] { return guide->firstBookMenu() && guide->firstBookMenu()->isVisible(); }));
    QMenu* menu = guide->firstBookMenu();
    QAction* chosen = nullptr;
    QStringList entries;
    for (QAction* a : menu->actions()) {
        entries << a->text();
        if (a->text().contains(entry))
            chosen = a;
    }
    ASSERT_NE(chosen, nullptr) << "menu entries: " << entries.join(QStringLiteral(" | ")).toStdString();
    auto inside = whenModal(&app.window(), inLayer);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    ASSERT_TRUE(waitUntil([inside] { return *inside; }));
}

/// A first start that makes a blank book from the welcome guide: its editor.
inline BookEditorScreen* blankBookAtFirstStart(App& app, const QString& title)
{
    auto done = whenLayer(&app.window(), isWelcomeGuide, [&](QWidget* guide) {
        firstBookFromWelcome(app, guide, QStringLiteral("Leeres Buch"), [&](QWidget* dialog) {
            auto* field = shown<QLineEdit>(dialog);
            ASSERT_NE(field, nullptr) << textsIn(dialog).toStdString();
            field->setFocus();
            typeText(field, title);
            app.shot(QStringLiteral("20_blank_book_title"));
            click(buttonContaining(dialog, QStringLiteral("Anlegen")));
        });
    });
    if (!waitUntil([done] { return *done; }))
        return nullptr;
    return editorOnTop(app);
}

/// "Beispielbuch anlegen" on the shelf, then the first demo story of the chooser: its editor.
inline BookEditorScreen* demoBookFromShelf(App& app)
{
    HomeScreen* home = app.root()->home();
    auto chosen = whenModal(&app.window(), [&](QWidget* chooser) {
        for (QAbstractButton* b : chooser->findChildren<QAbstractButton*>())
            if (seen(b) && b->isEnabled() && showsText(b, QStringLiteral("Rasko und die freche Ente"))) {
                click(b);
                return;
            }
        ADD_FAILURE() << textsIn(chooser).toStdString();
    });
    QAbstractButton* demo = buttonContaining(home, QStringLiteral("Beispielbuch anlegen"));
    if (!demo) {
        ADD_FAILURE() << "no demo button: " << textsIn(home).toStdString();
        return nullptr;
    }
    click(demo);
    waitUntil([chosen] { return *chosen; });
    return editorOnTop(app);
}

/// A first start past the welcome guide, straight to the demo book: its editor.
inline BookEditorScreen* demoBookAtFirstStart(App& app)
{
    skipWelcome(app);
    return demoBookFromShelf(app);
}

inline QPlainTextEdit* pageText(BookEditorScreen* editor)
{
    QPlainTextEdit* text = nullptr;
    waitUntil([&] {
        text = shown<QPlainTextEdit>(editor, QStringLiteral("scenePageText"));
        return text != nullptr;
    });
    return text;
}

/// Leaves the editor by its back arrow; the shelf shows again.
inline void leaveEditor(App& app, BookEditorScreen* editor)
{
    QAbstractButton* back = button(editor, QStringLiteral("←"));
    ASSERT_NE(back, nullptr) << textsIn(editor).toStdString();
    const int before = app.routeCount();
    click(back);
    ASSERT_TRUE(waitUntil([&] { return app.routeCount() < before; })) << "the editor did not close";
    ASSERT_TRUE(waitUntil([&] { return seen(app.root()->home()); })) << "the shelf is not shown";
    app.expectCalmPage("the shelf after the editor");
}

/// Opens a book by a click on its card, as the author does.
inline BookEditorScreen* openFromShelf(App& app, const QString& title)
{
    HomeScreen* home = app.root()->home();
    ProjectCard* card = nullptr;
    waitUntil([&] {
        for (ProjectCard* c : home->cards())
            if (seen(c) && showsText(c, title))
                card = c;
        return card != nullptr;
    });
    if (!card) {
        ADD_FAILURE() << "no card of " << title.toStdString() << ": " << home->titles().join(u',').toStdString();
        return nullptr;
    }
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 3));
    return editorOnTop(app);
}

/// The picture pane of the scene the editor shows, looked up afresh: a
/// change of the book (a subject ticked, a new picture) rebuilds it.
inline ImagePanel* scenePane(BookEditorScreen* editor)
{
    return shown<ImagePanel>(shown<SceneImagePane>(editor));
}

/// "Bild erzeugen" in the scene's pane; `inDialog` answers the prompt
/// dialog. Returns the pane once the new picture shows in it.
inline ImagePanel* illustrate(App& app, BookEditorScreen* editor, const std::function<void(PromptDialog*)>& inDialog)
{
    ImagePanel* pane = nullptr;
    if (!waitUntil([&] { return (pane = scenePane(editor)) != nullptr; }, 10000)) {
        ADD_FAILURE() << "no picture pane: " << textsIn(editor).toStdString();
        return nullptr;
    }
    const std::optional<QString> before = pane->inputs().image;
    auto answered = whenModal(&app.window(), [&](QWidget* layer) {
        auto* dialog = layer->findChild<PromptDialog*>();
        if (!dialog) {
            ADD_FAILURE() << "not the prompt dialog: " << layer->metaObject()->className() << ": "
                          << textsIn(layer).toStdString();
            closeLayer(layer);
            return;
        }
        inDialog(dialog);
    });
    const auto generateButton = [editor]() -> QAbstractButton* {
        QAbstractButton* b = shown<QAbstractButton>(scenePane(editor), QStringLiteral("imagePanelGenerate"));
        return b && b->isEnabled() ? b : nullptr;
    };
    // The pane rebuilds its bar now and then: the button found is clicked at once.
    QAbstractButton* generate = nullptr;
    if (!waitFor([&] { return (generate = generateButton()) != nullptr; }, 20000)) {
        app.shot(QStringLiteral("69_no_generate_button"));
        ADD_FAILURE() << "no \"Bild erzeugen\": " << textsIn(scenePane(editor)).toStdString();
        return nullptr;
    }
    click(generate);
    if (!waitUntil([answered] { return *answered; })) {
        ADD_FAILURE() << "the prompt dialog did not open";
        return nullptr;
    }
    if (!waitUntil([&] {
            pane = scenePane(editor);
            const std::optional<QString> now = pane ? pane->inputs().image : std::nullopt;
            return now && *now != before.value_or(QString()) && QFile::exists(*now);
        }, 60000)) {
        ADD_FAILURE() << "the new picture does not show: " << textsIn(editor).toStdString();
        return nullptr;
    }
    waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 10000);
    return scenePane(editor);
}

/// The designer's tile of the scene titled `title`.
inline LeafTile* tileOf(QWidget* designer, const QString& title)
{
    for (LeafTile* tile : designer->findChildren<LeafTile*>())
        if (seen(tile) && !tile->sceneId().isEmpty() && tile->label().contains(title))
            return tile;
    return nullptr;
}

/// Opens the designer from the editor's bar; `inside` runs while it is open,
/// and the designer is closed by its close button afterwards.
inline void inDesigner(App& app, BookEditorScreen* editor, const std::function<void(QWidget*)>& inside)
{
    QPointer<QWidget> opened;
    auto done = whenModal(&app.window(), [&](QWidget* layer) {
        opened = layer;
        EXPECT_TRUE(showsText(layer, QStringLiteral("Storybook-Designer"))) << textsIn(layer).toStdString();
        inside(layer);
        QAbstractButton* close = shown<QAbstractButton>(layer, QStringLiteral("designerClose"));
        ASSERT_NE(close, nullptr) << "the designer has no close button";
        click(close);
    });
    QAbstractButton* open = buttonContaining(editor, QStringLiteral("Storybook-Designer"));
    ASSERT_NE(open, nullptr) << textsIn(editor).toStdString();
    click(open);
    ASSERT_TRUE(waitUntil([done] { return *done; })) << "the designer did not open";
    ASSERT_TRUE(waitUntil([&] { return (!opened || !opened->isVisible()) && openModals(&app.window()).isEmpty(); },
                          10000))
        << "the designer does not close";
}

/// Opens the page dialog of the scene titled `title` by a click on its
/// tile; `inside` runs on the dialog, which is then closed by its ✕.
inline void inPageDialog(App& app, QWidget* designer, const QString& title, const std::function<void(PageDialog*)>& inside)
{
    LeafTile* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = tileOf(designer, title)) != nullptr; }, 10000))
        << "no page of \"" << title.toStdString() << "\" in the designer: " << textsIn(designer).toStdString();
    auto done = whenModal(&app.window(), [&](QWidget* layer) {
        auto* dialog = qobject_cast<PageDialog*>(layer);
        ASSERT_NE(dialog, nullptr) << "not the page dialog: " << layer->metaObject()->className();
        EXPECT_TRUE(showsText(dialog, title)) << textsIn(dialog).toStdString();
        inside(dialog);
        QPointer<PageDialog> d = dialog;
        click(shown<QAbstractButton>(dialog, QStringLiteral("pageDialogClose")));
        EXPECT_TRUE(waitUntil([d] { return !d || !d->isVisible(); }, 5000)) << "the page dialog does not close";
    });
    clickOn(tile);
    ASSERT_TRUE(waitUntil([done] { return *done; })) << "the page dialog did not open";
}

} // namespace journey
