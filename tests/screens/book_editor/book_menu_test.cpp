/*
 * Checks the book menu at three levels, tied together by the string key each row carries. The row
 * tests turn menu entries into short lists of keys and compare them for different roles, widths
 * and modules, without any widget. The dispatch tests run keys against a navigator whose routes
 * only note their names in a list of calls. The view tests build the real editor screen, trigger
 * the menu's actions and follow them to dialogs, noted calls and, in the last test, to exported
 * files on disk.
 */
#include "screens/book_editor/book_menu.h"
#include "widgets/navigation/route_registration.h"
#include "screens/epub_export/export_options_dialog.h"

#include "data/app_database.h"
#include "l10n/app_localizations_de.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/open_book_registry.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/book_editor_view.h"
#include "screens/export_hub/export_dialogs.h"
#include "services/epub/epub_export_service.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "widgets/confirm_dialog.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// One shared set of German texts, made on first use. Expected headers are taken from it too, so
// they follow a change of wording.
const AppLocalizationsDe& bookMenuTexts()
{
    static const AppLocalizationsDe t;
    return t;
}

/// The lines as keys: "-" a divider, "#Title" a header, ">" the submenu.
QStringList bookMenuLines(const QList<BookMenuEntry>& entries)
{
    QStringList out;
    for (const BookMenuEntry& e : entries) {
        // A header is noted by its visible title, while an action is noted by its key. Expected
        // lists therefore need the localised header text.
        switch (e.kind) {
        case BookMenuEntry::Kind::action: out << e.key; break;
        case BookMenuEntry::Kind::divider: out << QStringLiteral("-"); break;
        case BookMenuEntry::Kind::header: out << QLatin1Char('#') + e.title; break;
        case BookMenuEntry::Kind::submenu: out << QStringLiteral(">"); break;
        }
    }
    return out;
}

// Cuts at blanks and drops empty parts, so a long list can run over several literals. An entry
// that itself holds a blank cannot be written this way.
QStringList splitLines(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(BookMenuRows, RowsFollowRoleWidthAndModules)
{
    // Each case gives the whole menu in order. A toolbar action without a visible button moves
    // into the menu: at width 600 the author gets cinema, designer, archive and storyAssist as an
    // extra group, at 780 and 1400 that group is gone. The lektorat role never gets the #Pub group
    // or the order row, even with printing on. Without proofreading its #Pum group is empty and
    // loses the header, but the divider after it stays, hence "orders - - #Text".
    struct Case {
        const char* name;
        bool lektorat;
        bool tester;
        double width;
        bool modules;
        bool print;
        bool proofreading;
        const char* lines;
    };
    // Headers are written without spaces: "#Pum", "#Text", "#Pub".
    const Case cases[] = {
        {"author, all buttons shown", false, false, 1400, true, false, true,
         "orders - #Pum proofread storyAssist pumAsk marketing bible - #Text annotations search - #Pub versions "
         "cleanup imageSize printRender convertJpg imageSets - > - settings"},
        {"author at 600: one slot", false, false, 600, true, false, true,
         "orders - cinema designer archive storyAssist - #Pum proofread storyAssist pumAsk marketing bible - #Text "
         "annotations search - #Pub versions cleanup imageSize printRender convertJpg imageSets - > - settings"},
        {"author at 600, modules off", false, false, 600, false, false, true,
         "orders - designer archive - #Pum proofread pumAsk - #Text annotations search - #Pub versions cleanup "
         "imageSize printRender convertJpg imageSets - > - settings"},
        {"author tester with printing", false, true, 780, true, true, true,
         "feedback - orders - order - #Pum proofread storyAssist pumAsk marketing bible - #Text annotations search - "
         "#Pub versions cleanup imageSize printRender convertJpg imageSets - > - settings"},
        {"lektorat tester with printing", true, true, 1400, true, true, true,
         "feedback - orders - #Pum proofread - #Text annotations search - > - settings"},
        {"lektorat without proofreading", true, false, 600, true, true, false,
         "orders - - #Text annotations search - > - settings"},
    };
    const AppLocalizationsDe& t = bookMenuTexts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by position: the role comes first, the third and sixth values follow the modules
        // flag, the others are on.
        EditorActionAvailability available{c.lektorat, true, c.modules, true, true, c.modules};
        BookMenuState s;
        s.lektorat = c.lektorat;
        s.tester = c.tester;
        // The shown buttons come from the real slot allocation for this width. A change to the
        // width classes or their slots therefore changes the expected rows here as well.
        s.shownButtons = allocateEditorToolbar(editorWidthClass(c.width).toolbarSlots, available);
        // One flag switches all four modules. Turning it off at width 600 removes cinema and
        // storyAssist from the button group, and storyAssist, marketing and bible from #Pum.
        s.cinemaModule = s.writeAssistantModule = s.marketingModule = s.consistencyModule = c.modules;
        s.printOrdering = c.print;
        s.proofreadingSetting = c.proofreading;
        QStringList want = splitLines(c.lines);
        // Replaces the short markers by the localised titles after splitting, since a title with a
        // blank would have been cut apart.
        for (QString& line : want) {
            if (line == QLatin1String("#Pum"))
                line = QLatin1Char('#') + t.bookMenuPumHeader();
            else if (line == QLatin1String("#Text"))
                line = QLatin1Char('#') + t.bookMenuTextHeader();
            else if (line == QLatin1String("#Pub"))
                line = QLatin1Char('#') + t.bookMenuPublishHeader();
        }
        EXPECT_EQ(bookMenuLines(bookMenuEntries(t, s)), want);
    }
}

TEST(BookMenuRows, TheWritingAssistantStandsTwiceWhenItsButtonIsNotShown)
{
    BookMenuState s;
    // With only the export button shown, storyAssist appears once among the rows that stand in for
    // missing buttons and once in its own group. When its button is shown, only the second one
    // remains.
    s.shownButtons = {EditorAction::exportHub};
    const QStringList lines = bookMenuLines(bookMenuEntries(bookMenuTexts(), s));
    EXPECT_EQ(lines.count(QStringLiteral("storyAssist")), 2);
    s.shownButtons = {EditorAction::exportHub, EditorAction::cinema, EditorAction::designer, EditorAction::tray,
                      EditorAction::writingAssistant};
    EXPECT_EQ(bookMenuLines(bookMenuEntries(bookMenuTexts(), s)).count(QStringLiteral("storyAssist")), 1);
}

TEST(BookMenuRows, ARowWithoutTargetStaysHiddenAndAnEmptyGroupLosesItsHeader)
{
    Navigator navigator;
    // The only target this navigator knows. The row tests above set no navigator and keep their
    // rows, so rows are dropped for a missing target only when a navigator is given.
    registerRoute<AnnotationListRoute>(navigator, [](QWidget*, BookEditorProvider&) {});
    BookMenuState s;
    s.navigator = &navigator;
    // Of all the groups just the text group keeps a row, and it has lost its search row. The
    // settings row is gone together with the divider before it, while the submenu stays.
    EXPECT_EQ(bookMenuLines(bookMenuEntries(bookMenuTexts(), s)),
              (QStringList{QStringLiteral("-"), QLatin1Char('#') + bookMenuTexts().bookMenuTextHeader(),
                           QStringLiteral("annotations"), QStringLiteral("-"), QStringLiteral(">")}));
    // The shortcuts row needs no route, so the submenu is not empty even when its other targets
    // are missing.
    EXPECT_EQ(bookMenuLines(advancedMenuEntries(bookMenuTexts(), s)), QStringList{QStringLiteral("shortcuts")});
}

TEST(BookMenuRows, TheAdvancedSubmenuAndTheAskDialogRows)
{
    const AppLocalizationsDe& t = bookMenuTexts();
    BookMenuState author;
    EXPECT_EQ(bookMenuLines(advancedMenuEntries(t, author)), splitLines("restyle assistant alttext zip shortcuts"));
    BookMenuState lektorat;
    lektorat.lektorat = true;
    EXPECT_EQ(bookMenuLines(advancedMenuEntries(t, lektorat)), splitLines("shortcuts"));
    const QList<BookMenuEntry> advanced = advancedMenuEntries(t, author);
    // The indexes follow the key order checked above: 1 is assistant, 4 is shortcuts.
    EXPECT_EQ(advanced[1].title, QStringLiteral("Aufnahme-Assistent"));
    EXPECT_EQ(advanced[1].subtitle, QStringLiteral("Geschichte neu aufteilen"));
    EXPECT_EQ(advanced[4].title, QStringLiteral("Tastenkürzel (F1)"));

    // The first flag controls consistency, the second narrate; the other four rows do not depend
    // on either.
    EXPECT_EQ(bookMenuLines(pumAskEntries(t, true, true, nullptr)),
              splitLines("consistency translate narrate readability titles names"));
    EXPECT_EQ(bookMenuLines(pumAskEntries(t, false, false, nullptr)), splitLines("translate readability titles names"));
    // With consistency off the list starts translate, narrate, so index 1 is the narration row.
    EXPECT_EQ(pumAskEntries(t, false, true, nullptr)[1].subtitle, QString()) << "narration has no second line";
}

TEST(BookMenuRows, ModalIdsAndSizes)
{
    EXPECT_EQ(bookMenuModal(QStringLiteral("proofread")), (BookMenuModal{QStringLiteral("proofread"), 820, 720}));
    EXPECT_EQ(bookMenuModal(QStringLiteral("consistency")), (BookMenuModal{QStringLiteral("consistency"), 820, 720}));
    EXPECT_EQ(bookMenuModal(QStringLiteral("marketing")), (BookMenuModal{QStringLiteral("marketing"), 720, 700}));
    // The one key here whose dialog id differs from the key itself. A key such as search that has
    // no such dialog gives an empty result.
    EXPECT_EQ(bookMenuModal(QStringLiteral("versions")), (BookMenuModal{QStringLiteral("bookVersions"), 720, 820}));
    EXPECT_FALSE(bookMenuModal(QStringLiteral("search")));
}

TEST(BookMenuRows, ThirtyTwoKeys)
{
    // A new key has to be counted here, and it also needs a target in the dispatch tests, because
    // they run each key of this list.
    EXPECT_EQ(bookMenuKeys().size(), 32);
    // The set drops duplicates, so the same size means that no key occurs twice.
    EXPECT_EQ(QSet<QString>(bookMenuKeys().begin(), bookMenuKeys().end()).size(), 32);
}

// Runs menu keys against routes that only take notes. A plain widget stands in for the editor, and
// most handlers also check that they are given exactly this widget and the open book.
class BookMenuDispatchTest : public BookEditorFixture {
protected:
    BookMenuDispatchTest()
    {
        openBook();
        // Makes a handler that notes one name. It keeps only the pointer to the name, so string
        // literals have to be passed, and it reads the book when called, not when registered.
        const auto record = [this](const char* name) {
            return [this, name](QWidget* context, BookEditorProvider& b) {
                EXPECT_EQ(context, &editor);
                EXPECT_EQ(&b, book.get());
                calls << QString::fromLatin1(name);
            };
        };
        // The noted names are the menu keys themselves, because the loop over all keys compares
        // each call with its key.
        registerRoute<RestyleAllRoute>(navigator, record("restyle"));
        registerRoute<ExportArchiveRoute>(navigator, record("zip"));
        registerRoute<SearchReplaceRoute>(navigator, record("search"));
        registerRoute<PrintOrdersRoute>(navigator, record("orders"));
        registerRoute<ProofreadingRoute>(navigator, record("proofread"));
        registerRoute<ConsistencyCheckRoute>(navigator, record("consistency"));
        registerRoute<MarketingKitRoute>(navigator, record("marketing"));
        registerRoute<ReadabilityRoute>(navigator, record("readability"));
        registerRoute<TitleIdeasRoute>(navigator, record("titles"));
        registerRoute<NameIdeasRoute>(navigator, record("names"));
        registerRoute<StoryBibleRoute>(navigator, record("bible"));
        registerRoute<NarrateBookRoute>(navigator, record("narrate"));
        registerRoute<TranslateBookRoute>(navigator, record("translate"));
        registerRoute<AltTextsRoute>(navigator, record("alttext"));
        registerRoute<AnnotationListRoute>(navigator, record("annotations"));
        registerRoute<VersionsRoute>(navigator, record("versions"));
        registerRoute<ExportHubRoute>(navigator, record("export"));
        registerRoute<DesignerRoute>(navigator, record("designer"));
        registerRoute<ImageCleanupRoute>(navigator, record("cleanup"));
        registerRoute<ShowImageSizeRoute>(navigator, record("imageSize"));
        registerRoute<RenderPrintQualityRoute>(navigator, record("printRender"));
        registerRoute<ConvertPngToJpgRoute>(navigator, record("convertJpg"));
        registerRoute<ImageSetsRoute>(navigator, record("imageSets"));
        registerRoute<OrderPrintedBookRoute>(navigator, record("order"));
        // Answers at once with the current value of consent and notes nothing, so a granted print
        // order leaves just "order" in the calls.
        registerRoute<ExportConsentRoute>(navigator, [this](QWidget*) { return QtFuture::makeReadyFuture(consent); });
        registerRoute<SettingsRoute>(navigator, [this](QWidget*) { calls << QStringLiteral("settings"); });
        registerRoute<FeedbackRoute>(navigator, [this](QWidget*, const FeedbackContext& c) {
            calls << QStringLiteral("feedback");
            feedback = c;
        });
        // This route's handler returns a future; a finished one lets the caller go on without
        // waiting.
        registerRoute<StoryAssistantRoute>(navigator, [this](QWidget*, BookEditorProvider&) {
            calls << QStringLiteral("storyAssist");
            return QtFuture::makeReadyFuture();
        });
        // A start scene would be noted as "cinema:" and its id. The key loop expects the bare
        // name, so it also shows that no start is passed while no scene is selected.
        registerRoute<CinemaRoute>(navigator, [this](QWidget*, BookEditorProvider&, const std::optional<QString>& start) {
            calls << QStringLiteral("cinema") + (start ? QStringLiteral(":") + *start : QString());
        });
        // The same holds for the tab: its number would follow the name, and the menu has to open
        // the archive without one.
        registerRoute<SubjectManagerRoute>(navigator, [this](QWidget*, BookEditorProvider&, std::optional<int> tab) {
            calls << QStringLiteral("archive") + (tab ? QString::number(*tab) : QString());
        });
        registerRoute<EditInWizardRoute>(navigator, [this](QWidget*, const QString& id) {
            calls << QStringLiteral("assistant:") + id;
            return QtFuture::makeReadyFuture();
        });
        window.setCentralWidget(&editor);
        window.resize(800, 600);
        window.show();
    }
    // The window owns its central widget, but the editor is a member of this class, so it is taken
    // back before the window is destroyed.
    ~BookMenuDispatchTest() override { window.takeCentralWidget(); }

    // Built anew for each run, so a change to selected counts from the next key on. The pointers
    // are borrowed from the fixture and must not outlive it.
    BookMenuEnv env()
    {
        BookMenuEnv e;
        e.context = &editor;
        e.book = book.get();
        e.navigator = &navigator;
        e.selectedSceneId = selected;
        e.host = &host;
        return e;
    }
    QString snackText()
    {
        SnackBarView* shown = SnackHost::of(&editor)->current();
        return shown ? shown->message() : QString();
    }

    Navigator navigator;
    QStringList calls;
    /// Notes the editor's own dialogs in `calls`.
    class NotingHost final : public BookMenuHost {
    public:
        explicit NotingHost(QStringList& calls) : m_calls(calls) {}
        void showShortcuts() override { m_calls << QStringLiteral("shortcuts"); }
        void showPumAsk() override { m_calls << QStringLiteral("pumAsk"); }

    private:
        QStringList& m_calls;
    };
    // Keeps a reference to calls, so calls has to stay declared above it.
    NotingHost host{calls};
    bool consent = true;
    std::optional<QString> selected;
    std::optional<FeedbackContext> feedback;
    QMainWindow window;
    QWidget editor;
};

TEST_F(BookMenuDispatchTest, EveryKeyRunsItsTargetAndAnUnknownKeyNothing)
{
    for (const QString& key : bookMenuKeys()) {
        SCOPED_TRACE(key.toStdString());
        calls.clear();
        EXPECT_TRUE(runBookMenuKey(env(), key));
        // Some targets are reached only after a future has finished, so the event loop has to run
        // before the calls are compared.
        drain();
        // The wizard is the one target noted with more than its key, since its route is given the
        // book's id.
        const QString expected = key == QLatin1String("assistant") ? QStringLiteral("assistant:") + book->project().id
                                                                    : key;
        EXPECT_EQ(calls, QStringList{expected});
    }
    calls.clear();
    // An unknown and an empty key both return false, which tells the caller that nothing was run.
    EXPECT_FALSE(runBookMenuKey(env(), QStringLiteral("bogus")));
    EXPECT_FALSE(runBookMenuKey(env(), QString()));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(BookMenuDispatchTest, FeedbackCarriesTheSelectedScenesPositionFromOne)
{
    runBookMenuKey(env(), QStringLiteral("feedback"));
    // The values are read through the optional below, so the test stops here if the route was not
    // called.
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->bookId, book->project().id);
    EXPECT_EQ(feedback->bookTitle, QStringLiteral("Buch"));
    EXPECT_FALSE(feedback->sceneId);
    EXPECT_FALSE(feedback->sceneNumber);

    // Scene indexes start at 0 and the reported number at 1: index 1 is scene B with number 2.
    selected = sceneId(1);
    runBookMenuKey(env(), QStringLiteral("feedback"));
    EXPECT_EQ(feedback->sceneId, sceneId(1));
    EXPECT_EQ(feedback->sceneTitle, QStringLiteral("B"));
    EXPECT_EQ(feedback->sceneNumber, 2);

    // An id the book does not contain is treated like no selection: all three scene fields stay
    // empty, and no stale id is passed on.
    selected = QStringLiteral("gone");
    runBookMenuKey(env(), QStringLiteral("feedback"));
    EXPECT_FALSE(feedback->sceneId);
    EXPECT_FALSE(feedback->sceneTitle);
    EXPECT_FALSE(feedback->sceneNumber);
}

TEST_F(BookMenuDispatchTest, TheWizardRefusesALockedBookAndOtherwiseOpensAfterTheSaves)
{
    lock();
    // The future finishes on a refusal too. The user gets a message and the route is not called.
    await(runBookAssistant(&editor, *book, navigator));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Das Buch ist schreibgeschützt."));

    await(book->saving().setLocked(false));
    // Leaves an edit that is not stored yet; the wizard flow has to write it before it opens the
    // route.
    book->texts().updateSceneText(sceneId(0), QStringLiteral("Neu"));
    // Registering a route again replaces its handler: the calls below hold the bare id, not the
    // "assistant:" form noted by the constructor's handler.
    registerRoute<EditInWizardRoute>(navigator, [this](QWidget*, const QString& id) {
        // The wizard reads the stored book: the pending text is written by now.
        EXPECT_EQ(stored(sceneId(0)).sceneText, QStringLiteral("Neu"));
        calls << id;
        return QtFuture::makeReadyFuture();
    });
    await(runBookAssistant(&editor, *book, navigator));
    EXPECT_EQ(calls, QStringList{book->project().id});
}

TEST_F(BookMenuDispatchTest, ThePrintOrderWaitsForTheConsent)
{
    consent = false;
    // Refusal is tested first, with nothing noted yet, so the single "order" further down can only
    // come from the second run.
    await(orderPrintedBook(&editor, *book, navigator));
    EXPECT_TRUE(calls.isEmpty()) << "a refused consent ends silently";
    consent = true;
    await(orderPrintedBook(&editor, *book, navigator));
    EXPECT_EQ(calls, QStringList{QStringLiteral("order")});

    // The editor closed while the consent was asked: nothing opens.
    calls.clear();
    // The promise keeps the consent question open for as long as the test needs, so the widget can
    // be deleted in the middle of the flow.
    QPromise<bool> answer;
    answer.start();
    registerRoute<ExportConsentRoute>(navigator, [&answer](QWidget*) { return answer.future(); });
    // A child of the editor that serves as the flow's context and is deleted while the flow is
    // waiting.
    auto* doomed = new QWidget(&editor);
    QFuture<void> flow = orderPrintedBook(doomed, *book, navigator);
    delete doomed;
    // The answer is yes, so only the vanished widget can keep the order from opening.
    answer.addResult(true);
    answer.finish();
    // The flow must still finish when its widget is gone; a caller waiting for it would otherwise
    // hang.
    await(flow);
    EXPECT_TRUE(calls.isEmpty());
}

// Shows the real editor screen and works its menu through the Qt actions, each of which carries
// its key as data.
class BookMenuViewTest : public BookEditorFixture {
protected:
    // The flag is set before any page is built, because the screen receives these preferences
    // through its dependencies.
    BookMenuViewTest() { prefs.load(QString()); prefs.setFlag(QStringLiteral("seen.bookIntro"), true); }
    ~BookMenuViewTest() override
    {
        // The screen holds pointers to the members below and to the fixture's repository and
        // timers, so it goes first; draining then runs what it left behind in the event loop.
        page.reset();
        drain();
    }
    // Opens a new book in a screen of the given width. The optional callback runs after the
    // default routes are registered, so it can add routes or replace the noting ones.
    void openPage(int width, std::function<void(Navigator&)> more = {})
    {
        BookEditorDeps deps;
        deps.repository = &repo;
        deps.executor = &executor;
        deps.openBooks = &registry;
        deps.timers = &timers;
        deps.prefs = &prefs;
        deps.cloud = &cloud;
        const auto record = [this](const char* name) {
            return [this, name](QWidget*, BookEditorProvider&) { calls << QString::fromLatin1(name); };
        };
        // Only these routes exist, so rows such as proofread, marketing or orders are missing from
        // the menus these tests expect.
        registerRoute<ExportHubRoute>(deps.navigator, record("export"));
        registerRoute<DesignerRoute>(deps.navigator, record("designer"));
        registerRoute<AnnotationListRoute>(deps.navigator, record("annotations"));
        registerRoute<SearchReplaceRoute>(deps.navigator, record("search"));
        registerRoute<ExportArchiveRoute>(deps.navigator, record("zip"));
        registerRoute<VersionsRoute>(deps.navigator, record("versions"));
        registerRoute<TranslateBookRoute>(deps.navigator, record("translate"));
        registerRoute<CinemaRoute>(deps.navigator, [this](QWidget*, BookEditorProvider&, const std::optional<QString>&) { calls << "cinema"; });
        // Notes "tray" although the menu key is "archive", so the calls and the row keys differ
        // for this one.
        registerRoute<SubjectManagerRoute>(deps.navigator, [this](QWidget*, BookEditorProvider&, std::optional<int>) { calls << "tray"; });
        registerRoute<StoryAssistantRoute>(deps.navigator, [this](QWidget*, BookEditorProvider&) {
            calls << QStringLiteral("storyAssist");
            return QtFuture::makeReadyFuture();
        });
        registerRoute<SettingsRoute>(deps.navigator, [this](QWidget*) { calls << QStringLiteral("settings"); });
        // Has to run before the screen is constructed, because that is where the navigator is
        // handed over.
        if (more)
            more(deps.navigator);
        page = std::make_unique<BookEditorScreen>(deps, createBook(), false, false);
        // The book loads after construction, and the tests use the view straight after this
        // method.
        pumpUntil([this] { return !page->isLoading(); });
        // The width decides how many toolbar buttons fit, and with that which actions the menu
        // lists as rows.
        page->resize(width, 800);
        page->show();
        QCoreApplication::processEvents();
    }
    // The keys of a menu in their order. Separators and actions without a key are left out, so
    // headers do not appear, while a submenu is listed under its own key.
    static QStringList keysOf(QMenu* menu)
    {
        QStringList keys;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->data().toString().isEmpty())
                keys << a->data().toString();
        return keys;
    }

    LayoutPrefs prefs;
    CloudProvider cloud;
    OpenBookRegistry registry;
    std::unique_ptr<BookEditorScreen> page;
    QStringList calls;
};

TEST_F(BookMenuViewTest, TheEditorsMenuFollowsItsSlotsAndTheSubmenuShowsTheShortcuts)
{
    uicheck::ThemeScope look;
    openPage(600);
    BookEditorView* view = page->view();
    ASSERT_TRUE(view);
    // The caller owns the menu it gets, and the test reuses it after it has closed.
    std::unique_ptr<QMenu> menu(view->buildBookMenu());
    // At width 600 just one toolbar slot is left, so cinema, designer, archive and storyAssist
    // come first, and storyAssist stands a second time in its own group.
    EXPECT_EQ(keysOf(menu.get()),
              (QStringList{"cinema", "designer", "archive", "storyAssist", "storyAssist", "pumAsk", "annotations",
                           "search", "versions", "advanced", "settings"}));
    // popup() returns at once, whereas exec() would block the test until the menu is closed.
    menu->popup(view->mapToGlobal(QPoint(view->width() - 360, 40)));
    QCoreApplication::processEvents();
    saveWidgetShot(*menu, "book_menu");
    uicheck::expectUiClean(*menu, "book_menu");

    QMenu* advanced = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String("advanced"))
            advanced = a->menu();
    ASSERT_TRUE(advanced);
    // restyle, assistant and alttext have no route here, so of the five submenu rows only these
    // two remain.
    EXPECT_EQ(keysOf(advanced), (QStringList{"zip", "shortcuts"}));
    for (QAction* a : advanced->actions())
        if (a->data().toString() == QLatin1String("shortcuts"))
            a->trigger();
    // The dialog is looked up anew on each turn of the event loop, since it need not exist yet
    // when trigger() returns.
    EXPECT_TRUE(pumpUntil([view] {
        auto* help = view->findChild<QDialog*>(QStringLiteral("shortcutHelp"));
        return help && help->isVisible();
    }));
    EXPECT_FALSE(menu->isVisible()) << "the menus close before the action runs";

    // A menu row runs its key on the editor.
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String("versions"))
            a->trigger();
    // The action's effect may come later from the event loop, so the list is polled instead of
    // being read at once.
    pumpUntil([this] { return !calls.isEmpty(); });
    EXPECT_EQ(calls, QStringList{QStringLiteral("versions")});

    // The ask dialog offers the rows whose targets are there and runs them on the editor.
    view->showPumAsk();
    QDialog* ask = nullptr;
    // The search result is stored on each poll, so ask points to the dialog that was found
    // visible.
    pumpUntil([&] { return (ask = view->findChild<QDialog*>(QStringLiteral("pumAskDialog"))) && ask->isVisible(); });
    ASSERT_TRUE(ask);
    saveWidgetShot(*ask, "pum_ask_dialog");
    uicheck::expectUiClean(*ask, "pum_ask_dialog");
    // The rows of this dialog are widgets, not actions: they share one object name and carry their
    // key in the menuKey property.
    QWidget* translate = nullptr;
    for (QWidget* row : ask->findChildren<QWidget*>(QStringLiteral("bookMenuRow")))
        if (row->property("menuKey").toString() == QLatin1String("translate"))
            translate = row;
    ASSERT_TRUE(translate);
    QTest::mouseClick(translate, Qt::LeftButton);
    // The second call after versions. Opening the shortcuts and the ask dialog added none, as the
    // view shows those itself.
    pumpUntil([this] { return calls.size() == 2; });
    EXPECT_EQ(calls.last(), QStringLiteral("translate"));

    page->resize(1400, 800);
    QCoreApplication::processEvents();
    // A menu is built for the width at that moment, so a new one is needed after resizing. Cinema,
    // designer and archive are toolbar buttons now, and storyAssist is left once.
    std::unique_ptr<QMenu> wide(view->buildBookMenu());
    EXPECT_EQ(keysOf(wide.get()), (QStringList{"storyAssist", "pumAsk", "annotations", "search", "versions", "advanced",
                                               "settings"}));
}

namespace {

/// An EPUB writer with fixed bytes.
class MenuEpubWriter : public EpubExportService {
public:
    // Returns fixed bytes, which the test finds again in the saved file, and notes how many scenes
    // it was given.
    QByteArray build(const EpubBuildInput& input) override
    {
        scenes = int(input.scenes.size());
        return QByteArrayLiteral("epub of the menu");
    }
    // -1 means that build() has not run, which keeps that apart from a book without scenes.
    int scenes = -1;
};

} // namespace

TEST_F(BookMenuViewTest, FromTheMenuTheArchiveAndTheEpubAreWritten)
{
    auto settingsDb = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings(*settingsDb, store);
    // Given beforehand, so the export goes on to its options dialog without asking for consent
    // first.
    settings.flags().setExportAiConsent();
    MenuEpubWriter writer;
    ExportHubDeps hub;
    hub.settings = &settings;
    hub.epub = &writer;
    /// Saves where `next` says and opens nothing.
    struct NextTarget : PlatformExportDialogs {
        QString next;
        std::optional<QString> saveFile(QWidget*, const QString&, const QString&, const QString&) override
        {
            return next;
        }
        void openPath(const QString&) override {}
    };
    auto target = std::make_shared<NextTarget>();
    hub.dialogs = target;
    // Refers into the object that the export also uses, so assigning to it changes the answer of
    // the next save dialog.
    QString& next = target->next;
    // The route handlers return nothing, so the futures of the exports are collected here to be
    // waited for.
    QList<QFuture<void>> flows;
    // Replaces the two noting routes by the real exports. The handlers capture locals of this test
    // by reference, so both flows have to finish before it returns.
    openPage(1400, [&](Navigator& o) {
        registerRoute<ExportArchiveRoute>(o, [&](QWidget* c, BookEditorProvider& b) { flows << exporthub::exportArchive(c, b, hub); });
        registerRoute<ExportHubRoute>(o, [&](QWidget* c, BookEditorProvider& b) { flows << exporthub::openExport(c, b, hub); });
    });
    BookEditorView* view = page->view();
    const QString out = temp.filePath(QStringLiteral("aus"));
    QDir().mkpath(out);

    // Given without an extension; the files found at the end are Buch.zip and Buch.epub, so each
    // export adds its own.
    next = out + QStringLiteral("/Buch");
    std::unique_ptr<QMenu> menu(view->buildBookMenu());
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String("advanced"))
            for (QAction* s : a->menu()->actions())
                if (s->data().toString() == QLatin1String("zip"))
                    s->trigger();
    // The size is tested first, because flows[0] may only be read once the route has run.
    ASSERT_TRUE(pumpUntil([&] { return flows.size() == 1 && flows[0].isFinished(); }));

    next = out + QStringLiteral("/Buch");
    // Run by key, since export is a toolbar button and has no row in the menu.
    view->handleBookMenu(QStringLiteral("export"));
    auto* sheet = view->findChild<ExportSheet*>();
    ASSERT_TRUE(pumpUntil([&] { return (sheet = view->findChild<ExportSheet*>()) && sheet->isVisible(); }));
    EXPECT_EQ(sheet->optionKeys(), QStringList{QStringLiteral("epub")}) << "only the targets that are there";
    sheet->choose(QStringLiteral("epub"));
    // The export asks in steps: options, layout, then the notice that the file is saved. Each
    // dialog appears only after the one before is answered, so each is waited for in turn.
    ExportOptionsDialog* confirm = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (confirm = view->findChild<ExportOptionsDialog*>()); }));
    confirm->exportButton()->click();
    EpubLayoutDialog* layout = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (layout = view->findChild<EpubLayoutDialog*>()); }));
    layout->choose(EpubLayout::reflowable);
    ConfirmDialog* saved = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (saved = view->findChild<ConfirmDialog*>(QStringLiteral("epubSaved"))); }));
    // Closes the notice without choosing to open the file; the flow finishes only after this
    // answer.
    saved->reject();
    ASSERT_TRUE(pumpUntil([&] { return flows.size() == 2 && flows[1].isFinished(); }));

    // Hidden files are listed too, so a temporary file left beside the exports would fail the
    // comparison. The list is sorted by name, which puts the EPUB first.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"Buch.epub", "Buch.zip"}));
    QFile zip(out + QStringLiteral("/Buch.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    // A ZIP archive starts with the letters PK, which is enough to tell it from an empty or a
    // plain file.
    EXPECT_TRUE(zip.readAll().startsWith("PK"));
    QFile epubFile(out + QStringLiteral("/Buch.epub"));
    ASSERT_TRUE(epubFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(epubFile.readAll(), QByteArrayLiteral("epub of the menu"));
    EXPECT_EQ(writer.scenes, 3) << "the book's visible scenes";
}
