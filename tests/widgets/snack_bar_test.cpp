/*
 * Checks the snack bar messages and the helpers built on them: error texts, the gate in front of
 * AI actions and saving a picture as PNG. A message is shown for a widget, the host of that
 * widget's window takes it, and the tests read back the current view with its text, kind and
 * button. Time passes only through the manual timer source, which the fixture hands to all hosts
 * before the first message. Tests of pure text or colour rules need no window and do without the
 * fixture.
 */
#include "services/openai/openai_exception.h"
#include "support/fake_ai_access.h"
#include "support/manual_timers.h"
#include "widgets/ai_availability.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The timer source is set for all hosts at once, not per window. The destructor therefore
// withdraws it in its body, while the timers member still exists; otherwise later hosts would keep
// a pointer to a dead object.
class SnackTest : public ::testing::Test {
protected:
    SnackTest()
    {
        SnackHost::setTimerSource(&timers);
        window.resize(900, 600);
        window.setCentralWidget(new QWidget(&window));
        window.show();
    }
    ~SnackTest() override { SnackHost::setTimerSource(nullptr); }

    // Looks up the view anew on each call, since a closed or replaced message leaves an old
    // pointer stale. Null means that nothing is shown.
    SnackBarView* shown() { return SnackHost::of(window.centralWidget())->current(); }

    ManualTimerSource timers;
    QMainWindow window;
};

} // namespace

TEST_F(SnackTest, NewMessageReplacesTheShownOne)
{
    QWidget* screen = window.centralWidget();
    showSnack(screen, QStringLiteral("Erste"));
    // The guarded pointer turns null if the replaced view is deleted. The check below accepts both
    // ends, already gone or still on its way out.
    QPointer<SnackBarView> first = shown();
    ASSERT_TRUE(first);
    showSnack(screen, QStringLiteral("Zweite"), SnackKind::success);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->message(), QStringLiteral("Zweite"));
    EXPECT_TRUE(first.isNull() || first->isLeaving());
    // One host per window: a widget deep inside finds the same host.
    auto* deep = new QWidget(screen);
    EXPECT_EQ(SnackHost::of(deep), SnackHost::of(screen));
}

TEST_F(SnackTest, ModalDialogHasItsOwnHost)
{
    // Although the dialog is a child of the main window, it is a window itself and gets its own
    // host. The message appears inside it, and the main window stays without one.
    QDialog dialog(&window);
    dialog.resize(400, 300);
    dialog.show();
    showSnack(&dialog, QStringLiteral("Im Dialog"));
    EXPECT_NE(SnackHost::of(&dialog), SnackHost::of(window.centralWidget()));
    EXPECT_EQ(SnackHost::of(&dialog)->current()->parentWidget(), &dialog);
    EXPECT_EQ(SnackHost::of(window.centralWidget())->current(), nullptr);
}

TEST_F(SnackTest, MessageWithButtonStillClosesAfterItsDuration)
{
    int runs = 0;
    showSnack(window.centralWidget(), QStringLiteral("Mit Knopf"), SnackKind::info, std::chrono::seconds(3),
              QStringLiteral("Los"), [&runs] { ++runs; });
    ASSERT_TRUE(shown());
    // One millisecond short of the 3 seconds the message is still there, and the next one closes
    // it. Running out of time does not count as a click, so the action is not run.
    timers.advance(2999);
    EXPECT_TRUE(shown());
    timers.advance(1);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(runs, 0);
}

TEST_F(SnackTest, ButtonClosesFirstThenRunsTheAction)
{
    int runs = 0;
    // Starts as true, so the check fails both when the action sees the message still open and when
    // it does not run.
    bool shownDuringAction = true;
    showSnack(window.centralWidget(), QStringLiteral("A"), SnackKind::info, std::chrono::seconds(4),
              QStringLiteral("Los"), [&] {
                  ++runs;
                  shownDuringAction = shown() != nullptr;
              });
    shown()->actionButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(shownDuringAction);

    // Without an action the button only closes.
    showSnack(window.centralWidget(), QStringLiteral("B"), SnackKind::info, std::chrono::seconds(4),
              QStringLiteral("OK"));
    shown()->actionButton()->click();
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(SnackTest, MessageIsPlainTextAndWrapsWithinTheLimit)
{
    // The repeated part is 30 times 17 characters, 510 in all, which cannot fit on one line within
    // the limit. The tags in front must come out as typed.
    const QString longText = QStringLiteral("<b>kein Fett</b> ") + QString(QStringLiteral("sehr langer Text ")).repeated(30);
    showSnack(window.centralWidget(), longText);
    auto* label = shown()->findChild<QLabel*>(QStringLiteral("snackMessage"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), longText);
    EXPECT_LE(shown()->width(), 560);
    // The label's height at its actual width covers all wrapped lines; a lower view would cut off
    // the text.
    EXPECT_GE(shown()->height(), label->heightForWidth(label->width()));
}

TEST(ErrorSnackText, Rules)
{
    EXPECT_EQ(errorSnackText(std::make_exception_ptr(
                  OpenAiException(std::nullopt, QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."), true))),
              QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."));
    // Only a UserError speaks to the author; any other error's text stays in the log.
    EXPECT_EQ(errorSnackText(std::make_exception_ptr(std::runtime_error("Datei fehlt"))),
              QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Die Aktion wurde nicht ausgeführt."));
    // For plain strings, the first "Exception: " is cut out wherever it stands, even inside a
    // longer word, which turns "FormatException: kaputt" into "Formatkaputt". Later occurrences
    // stay.
    EXPECT_EQ(errorSnackText(QStringLiteral("Exception: Datei fehlt")), QStringLiteral("Datei fehlt"));
    EXPECT_EQ(errorSnackText(QStringLiteral("FormatException: kaputt")), QStringLiteral("Formatkaputt"));
    EXPECT_EQ(errorSnackText(QStringLiteral("Nichts zu entfernen")), QStringLiteral("Nichts zu entfernen"));
    EXPECT_EQ(errorSnackText(QStringLiteral("A Exception: B Exception: C")), QStringLiteral("A B Exception: C"));
}

TEST_F(SnackTest, ErrorSnackHasRetryOnlyWithOnRetry)
{
    showErrorSnackBar(window.centralWidget(), std::make_exception_ptr(std::runtime_error("weg")));
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->kind(), SnackKind::error);
    EXPECT_EQ(shown()->actionButton(), nullptr);
    int retries = 0;
    showErrorSnackBar(window.centralWidget(), QStringLiteral("weg"), [&retries] { ++retries; });
    ASSERT_TRUE(shown()->actionButton());
    EXPECT_EQ(shown()->actionButton()->text(), QStringLiteral("Wiederholen"));
    // An error is still shown just before 8 seconds have passed, and its button still works then.
    timers.advance(7999);
    EXPECT_TRUE(shown());
    shown()->actionButton()->click();
    EXPECT_EQ(retries, 1);
}

TEST(SnackStyle, InfoFollowsTheThemeOthersAreFixed)
{
    // Both schemes grow from the same seed colour and differ only in brightness, so a difference
    // between the styles comes from the theme alone.
    const ColorScheme light = ColorScheme::fromSeed(0xFF3366CC, false);
    const ColorScheme dark = ColorScheme::fromSeed(0xFF3366CC, true);
    EXPECT_EQ(snackStyleFor(SnackKind::info, dark).from, dark.primary);
    EXPECT_EQ(snackStyleFor(SnackKind::info, dark).to, dark.secondary);
    EXPECT_NE(snackStyleFor(SnackKind::info, light).from, snackStyleFor(SnackKind::info, dark).from);
    EXPECT_EQ(snackStyleFor(SnackKind::success, light).from, snackStyleFor(SnackKind::success, dark).from);
    EXPECT_EQ(snackStyleFor(SnackKind::error, dark).to, QColor::fromRgba(0xFFE0457B));
}

TEST_F(SnackTest, AvailabilityTable)
{
    struct Row {
        bool ownKey;
        bool signedIn;
        bool blocked;
        bool cloud;
        bool enabled;
        bool allowed;
        QString snack;
        QString action;
    };
    const QString noKey =
        QStringLiteral("Für die KI fehlt noch ein OpenAI-API-Key. Trage ihn in den Einstellungen unter „OpenAI“ ein.");
    const QString keyOrAccount = QStringLiteral("Für die KI fehlt noch ein OpenAI-API-Key. Trage ihn in den "
                                                "Einstellungen unter „OpenAI“ ein oder melde dich an.");
    const QString blockedNeedsKey = QStringLiteral("Für KI-Bilder bitte zuerst einen OpenAI API-Key hinterlegen.");
    const QString signIn = QStringLiteral("Anmelden");
    const QString enterKey = QStringLiteral("Key eintragen");
    // In the second and third row the buttons stay enabled although the action is refused, because
    // the click is what brings up the explanation. Only the blocked row disables them, and there
    // even an own key and a signed-in account do not help.
    const QList<Row> rows = {
        {true, false, false, false, true, true, {}, {}},
        // Without a cloud there is nobody to sign in to: only the key is named.
        {false, false, false, false, true, false, noKey, enterKey},
        {false, false, false, true, true, false, keyOrAccount, signIn},
        {false, true, false, true, true, true, {}, {}},
        {true, true, true, true, false, false, blockedNeedsKey, enterKey},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.snack.toStdString());
        // Without this, a message left from the previous row could pass for the answer of this
        // one.
        SnackHost::of(window.centralWidget())->hideCurrent();
        // Access is usable only if it is not blocked and there is a key or an account. The object
        // is new for each row, so its counters start afresh, and it lives until the button has
        // been clicked.
        const FakeAiAccess access(!row.blocked && (row.ownKey || row.signedIn), row.signedIn, row.cloud, true);
        EXPECT_EQ(aiButtonsEnabled(access), row.enabled);
        EXPECT_EQ(ensureAiAllowed(window.centralWidget(), &access), row.allowed);
        if (row.snack.isEmpty()) {
            EXPECT_EQ(shown(), nullptr);
            continue;
        }
        ASSERT_TRUE(shown());
        EXPECT_EQ(shown()->message(), row.snack);
        ASSERT_TRUE(shown()->actionButton());
        EXPECT_EQ(shown()->actionButton()->text(), row.action);
        shown()->actionButton()->click();
        // Exactly one of the two ways out is opened, the one that the button names.
        EXPECT_EQ(access.accountOpened, row.action == signIn ? 1 : 0);
        EXPECT_EQ(access.keySettingsOpened, row.action == enterKey ? 1 : 0);
    }
}

TEST_F(SnackTest, AnAiControlOffForWantOfAKeySaysWhyAndGetsItsOwnTipBack)
{
    QPushButton button(QStringLiteral("Bild erzeugen"), window.centralWidget());
    button.setToolTip(QStringLiteral("Erzeugt ein Bild zur Szene"));
    // The first flag stands for the key: when it is false, the control's own tip gives way to the
    // reason.
    setAiControlEnabled(&button, false);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.toolTip(),
              QStringLiteral("Nur mit einem OpenAI-API-Key – trage ihn in den Einstellungen unter „OpenAI“ ein."));
    // The second flag switches the control off for another reason. The key is not what is lacking,
    // so the original tip comes back even though the button stays disabled.
    setAiControlEnabled(&button, true, false);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Erzeugt ein Bild zur Szene"));
    setAiControlEnabled(&button, true);
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(SnackTest, Screenshot)
{
    showErrorSnackBar(window.centralWidget(),
                      QStringLiteral("Die Anfrage wurde vom Sicherheitssystem abgelehnt. Formuliere den Prompt "
                                     "kinderfreundlicher und ohne heikle Inhalte."),
                      [] {});
    QApplication::processEvents();
    // The name is fixed, so each run replaces the picture of the previous one, and it stays in the
    // temporary folder for viewing.
    const QString out = QDir::temp().filePath(QStringLiteral("bilvaro_snack_bar.png"));
    EXPECT_TRUE(window.grab().save(out));
}

#include "support/temp_dir.h"
#include "widgets/image_file_actions.h"

TEST(SuggestedPngName, ReplacesPathCharacters)
{
    // Slash and colon each become one underscore, and outer spaces are trimmed: " /: " leaves
    // "__". An empty name falls back to "Bild".
    EXPECT_EQ(suggestedPngName(QStringLiteral("Held/Titel: 1")), QStringLiteral("Held_Titel_ 1.png"));
    EXPECT_EQ(suggestedPngName(QStringLiteral(" /: ")), QStringLiteral("__.png"));
    EXPECT_EQ(suggestedPngName(QString()), QStringLiteral("Bild.png"));
}

TEST_F(SnackTest, SaveAsPngWritesRealPngAndReportsFailures)
{
    TestTempDir dir;
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString jpeg = dir.filePath(QStringLiteral("stored.jpg"));
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    // The function passed in stands in for the file dialog. It cuts the four characters of ".png"
    // from the suggestion, so finding Held.png below shows that a missing extension is added.
    saveImageFileAsPng(window.centralWidget(), jpeg, QStringLiteral("Held"),
                       [&dir](QWidget*, const QString& suggested) { return dir.filePath(suggested.chopped(4)); });
    const QByteArray written = readFileBytes(dir.filePath(QStringLiteral("Held.png")));
    // The signature at the start proves a real conversion; a copied JPEG under a new name would
    // fail here.
    EXPECT_TRUE(written.startsWith("\x89PNG"));
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->kind(), SnackKind::success);

    const QString broken = dir.filePath(QStringLiteral("kaputt.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nicht lesbar");
    // Closing brings the text to disk, so the save below reads a file that exists but holds no
    // image.
    f.close();
    saveImageFileAsPng(window.centralWidget(), broken, QStringLiteral("x"),
                       [&dir](QWidget*, const QString&) { return dir.filePath(QStringLiteral("x.png")); });
    EXPECT_EQ(shown()->kind(), SnackKind::error);
    EXPECT_TRUE(shown()->message().startsWith(QStringLiteral("Speichern fehlgeschlagen: ")));
    // A source that cannot be read must not leave an empty or partial file at the chosen place.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.png"))));

    // Without a source picture the message comes straight away, and no function for choosing a
    // path is supplied.
    saveImageFileAsPng(window.centralWidget(), std::nullopt, QStringLiteral("x"));
    EXPECT_EQ(shown()->message(), QStringLiteral("Kein Bild zum Speichern vorhanden."));
}
