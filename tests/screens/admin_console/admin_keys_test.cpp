/*
 * Drives the key management tab through a fake admin service: adding, activating and deleting
 * keys, and what the user sees when the service refuses or throws. A refusal is a false answer, a
 * fault is an exception; both leave the typed fields and the listed keys as they were. Successful
 * adding and activating make the tab fetch the list again, so the tests count list calls to tell a
 * reload from none. Answers have to be queued before the action that uses them.
 */
#include "screens/admin_console/admin_keys_tab.h"

#include "support/fake_admin_service.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Gives the text of the snack bar now on display for the widget, or an empty text when there is
// none. Tests can therefore compare directly without checking for a null view.
QString keysSnack(QWidget* w)
{
    SnackBarView* snack = SnackHost::of(w)->current();
    return snack ? snack->message() : QString();
}

// The tail is the last argument and holds just the final characters of a key, the part the list
// shows.
OpenAiKeyInfo adminKey(const QString& id, const QString& label, bool active, const QString& tail)
{
    return OpenAiKeyInfo{id, label, active, tail};
}

// The service is declared before the tab, so it is destroyed after it and the pointer handed over
// in open() stays valid for the tab's whole life.
struct AdminKeysFixture {
    FakeAdminService admin;
    std::unique_ptr<OpenAiKeysTab> tab;

    // Queue the list answer before calling this, since the tab loads its keys while it opens. The
    // tab is really shown because isVisible(), which the tests use on the activation box, is true
    // only when the parents are visible too.
    void open()
    {
        AdminConsoleEnv env;
        env.admin = &admin;
        tab = std::make_unique<OpenAiKeysTab>(env);
        tab->resize(800, 700);
        tab->show();
        settle();
    }
    // Waits for loading and adding, but not for activating or deleting, which need a wait of their
    // own. A failed ASSERT_TRUE leaves only this function; the calling test goes on.
    void settle()
    {
        ASSERT_TRUE(spinEventsUntil([&] { return !tab->isLoading() && !tab->isAdding(); }));
        QCoreApplication::processEvents();
    }
    void typeKey(const QString& label, const QString& secret)
    {
        tab->labelField()->setText(label);
        tab->keyField()->setText(secret);
    }
};

TEST(AdminKeysTabTest, FirstKeyIsSentActiveAndTheFieldsAreCleared)
{
    AdminKeysFixture f;
    f.open();
    // With no keys stored there is no choice to offer, so the box is hidden and the first key is
    // sent as active further down.
    EXPECT_FALSE(f.tab->activateNowBox()->isVisible());
    EXPECT_EQ(f.tab->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.tab->findChild<QLabel*>("openAiKeysMessage")->text(), "Noch keine Schlüssel hinterlegt.");

    // Queued after open(), so this answers the reload that follows the successful add, not the
    // first load.
    f.admin.listOpenAiKeys_.push({adminKey("k1", "Produktion", true, "Ab12")});
    f.typeKey("  Produktion ", "  sk-proj-geheim-Ab12 ");
    f.tab->addButton()->click();
    f.settle();
    const auto add = f.admin.callsOf("addOpenAiKey");
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(add[0].params.value("label").toString(), "Produktion");
    EXPECT_EQ(add[0].params.value("key").toString(), "sk-proj-geheim-Ab12");
    EXPECT_TRUE(add[0].params.value("activate").toBool());
    EXPECT_TRUE(f.tab->labelField()->text().isEmpty());
    EXPECT_TRUE(f.tab->keyField()->text().isEmpty());
    EXPECT_EQ(keysSnack(f.tab.get()), "Schlüssel hinzugefügt");
    // One call from opening, one from the reload after adding.
    EXPECT_EQ(f.admin.callsOf("listOpenAiKeys").size(), 2);
    ASSERT_EQ(f.tab->rows().size(), 1);
    EXPECT_TRUE(f.tab->activateNowBox()->isVisible());
    // Only the tail is ever shown.
    for (const QLabel* label : f.tab->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("geheim")) << label->text().toStdString();
}

TEST(AdminKeysTabTest, SwitchDecidesActivationOnceKeysExistAndRefusalKeepsFields)
{
    struct Case {
        bool switchOn;
        bool expected;
    };
    // With a key already stored the switch alone decides the activate flag, so both positions are
    // tried.
    for (const Case& c : std::vector<Case>{{false, false}, {true, true}}) {
        AdminKeysFixture f;
        f.admin.listOpenAiKeys_.setDefault({adminKey("k1", "Haupt", true, "Ab12")});
        f.open();
        f.tab->activateNowBox()->setChecked(c.switchOn);
        // A false answer is a refusal without an exception. The tab must then keep label and key
        // for another try, and it must not reload: the list count below stays at 1.
        f.admin.addOpenAiKey_.push(false);
        f.typeKey("Test", "sk-test-9");
        f.tab->add();
        f.settle();
        ASSERT_EQ(f.admin.callsOf("addOpenAiKey").size(), 1);
        EXPECT_EQ(f.admin.callsOf("addOpenAiKey")[0].params.value("activate").toBool(), c.expected);
        EXPECT_EQ(keysSnack(f.tab.get()), "Konnte den Schlüssel nicht speichern");
        EXPECT_EQ(f.tab->labelField()->text(), "Test");
        EXPECT_EQ(f.tab->keyField()->text(), "sk-test-9");
        EXPECT_EQ(f.admin.callsOf("listOpenAiKeys").size(), 1);
        EXPECT_TRUE(f.tab->addButton()->isEnabled());
    }
}

TEST(AdminKeysTabTest, BlankKeyDoesNothingAndAFaultEndsTheBusyState)
{
    AdminKeysFixture f;
    f.open();
    // Only blanks remain nothing after trimming. The tab neither calls the service nor complains,
    // although a label is present.
    f.typeKey("x", "   ");
    f.tab->addButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.admin.callsOf("addOpenAiKey").isEmpty());
    EXPECT_TRUE(keysSnack(f.tab.get()).isEmpty());

    f.admin.addOpenAiKey_.pushFailure("42501: permission denied");
    f.typeKey("x", "sk-1");
    f.tab->add();
    f.settle();
    EXPECT_FALSE(f.tab->isAdding());
    EXPECT_TRUE(f.tab->addButton()->isEnabled());
    // The text of the fault reaches the snack bar unchanged, unlike a refusal, which gets a fixed
    // sentence.
    EXPECT_EQ(keysSnack(f.tab.get()), "42501: permission denied");
    EXPECT_EQ(f.tab->keyField()->text(), "sk-1");
}

TEST(AdminKeysTabTest, RowsActivateAndDeleteAfterTheQuestion)
{
    AdminKeysFixture f;
    const QList<OpenAiKeyInfo> before = {adminKey("k1", "Haupt", true, "Ab12"), adminKey("k2", "  ", false, "Zz99")};
    const QList<OpenAiKeyInfo> after = {adminKey("k1", "Haupt", false, "Ab12"), adminKey("k2", "", true, "Zz99")};
    f.admin.listOpenAiKeys_.push(before);
    f.open();
    ASSERT_EQ(f.tab->rows().size(), 2);
    // These look the row up on each call, so no row pointer is kept across a reload.
    const auto title = [&](int i) { return f.tab->rows()[i]->findChild<QLabel*>("openAiKeyTitle")->text(); };
    const auto subtitle = [&](int i) { return f.tab->rows()[i]->findChild<QLabel*>("openAiKeySubtitle")->text(); };
    const auto mark = [&](int i) { return f.tab->rows()[i]->findChild<QToolButton*>("openAiKeyActivate"); };
    EXPECT_EQ(title(0), "Haupt");
    EXPECT_EQ(subtitle(0), "sk-…Ab12  ·  aktiv");
    // A label made of blanks counts as missing and gets the placeholder title.
    EXPECT_EQ(title(1), "(ohne Bezeichnung)");
    EXPECT_EQ(subtitle(1), "sk-…Zz99");
    // The active key cannot be activated again, so its button is disabled and its tooltip states
    // the condition instead of an action.
    EXPECT_FALSE(mark(0)->isEnabled());
    EXPECT_EQ(mark(0)->toolTip(), "Aktiver Schlüssel");
    EXPECT_EQ(mark(1)->toolTip(), "Als aktiv setzen");

    f.admin.listOpenAiKeys_.push(after);
    mark(1)->click();
    // settle() does not watch activation and could return before the reload has begun, so the
    // second list call is awaited first.
    ASSERT_TRUE(spinEventsUntil([&] { return f.admin.callsOf("listOpenAiKeys").size() == 2; }));
    f.settle();
    EXPECT_EQ(f.admin.callsOf("activateOpenAiKey")[0].params.value("keyId").toString(), "k2");
    EXPECT_EQ(keysSnack(f.tab.get()), "Aktiver Schlüssel gewechselt");
    EXPECT_EQ(subtitle(1), "sk-…Zz99  ·  aktiv");

    // Delete: the question names the key; "no" sends nothing; a refusal changes nothing.
    QStringList questions;
    bool answer = false;
    // Stands in for the confirmation dialog. It holds references to the test's variables, so
    // changing answer later changes the reply to the next question. The future is ready at once,
    // and no window opens.
    struct Recorded : AdminQuestions {
        QStringList& questions;
        bool& answer;
        Recorded(QStringList& q, bool& a) : questions(q), answer(a) {}
        QFuture<bool> confirmDelete(QWidget*, const QString& message, const QString& title) override
        {
            questions.append(title + "|" + message);
            return QtFuture::makeReadyFuture(answer);
        }
    };
    f.tab->setQuestions(std::make_shared<Recorded>(questions, answer));
    f.tab->rows()[1]->findChild<QToolButton*>("openAiKeyDelete")->click();
    QCoreApplication::processEvents();
    // The question identifies the key by its tail, which works for this row without a label too.
    EXPECT_EQ(questions, QStringList{"Schlüssel löschen|Den Schlüssel „…Zz99\" wirklich löschen?"});
    EXPECT_TRUE(f.admin.callsOf("deleteOpenAiKey").isEmpty());

    answer = true;
    // The user agrees but the service refuses: one delete call goes out, no reload follows and the
    // keys stay as they were.
    f.admin.deleteOpenAiKey_.push(false);
    f.tab->remove(after[0]);
    ASSERT_TRUE(spinEventsUntil([&] { return f.admin.callsOf("deleteOpenAiKey").size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.admin.callsOf("listOpenAiKeys").size(), 2);
    EXPECT_EQ(f.tab->keys(), after);

    // An exception from activate is caught and shown.
    f.admin.activateOpenAiKey_.pushFailure("netz weg");
    f.tab->activate(after[0]);
    ASSERT_TRUE(spinEventsUntil([&] { return keysSnack(f.tab.get()) == "netz weg"; }));
    EXPECT_EQ(f.tab->keys(), after);
}

TEST(AdminKeysTabTest, FailedListShowsTheErrorText)
{
    AdminKeysFixture f;
    f.admin.listOpenAiKeys_.pushFailure("permission denied");
    f.open();
    EXPECT_EQ(f.tab->errorText(), QString("permission denied"));
    EXPECT_EQ(f.tab->findChild<QLabel*>("openAiKeysMessage")->text(), "permission denied");
    EXPECT_FALSE(f.tab->activateNowBox()->isVisible());
}

TEST(AdminKeysShots, KeysTab)
{
    uicheck::ThemeScope look;
    // applyAppTheme changes the whole application, so palette and font are saved here and put back
    // at the end; otherwise later tests would inherit them.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    applyAppTheme(*qApp, AppTheme::light(0xFF6750A4, std::nullopt));
    {
        // The tab has to be gone before clearAppTheme runs, hence the inner block.
        AdminKeysFixture f;
        f.admin.listOpenAiKeys_.push({adminKey("k1", "Produktion", true, "Ab12"), adminKey("k2", "", false, "Zz99"),
                                      adminKey("k3", "Test", false, "Qx07")});
        f.open();
        f.typeKey("Reserve", "sk-nicht-sichtbar");
        saveWidgetShot(*f.tab, "admin_keys_tab");
        uicheck::expectUiClean(*f.tab, "admin_keys_tab");
    }
    clearAppTheme(*qApp);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

} // namespace
