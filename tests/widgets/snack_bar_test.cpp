#include "services/openai/openai_exception.h"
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

    SnackBarView* shown() { return SnackHost::of(window.centralWidget())->current(); }

    ManualTimerSource timers;
    QMainWindow window;
};

} // namespace

TEST_F(SnackTest, NewMessageReplacesTheShownOne)
{
    QWidget* screen = window.centralWidget();
    showSnack(screen, QStringLiteral("Erste"));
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
    timers.advance(2999);
    EXPECT_TRUE(shown());
    timers.advance(1);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(runs, 0);
}

TEST_F(SnackTest, ButtonClosesFirstThenRunsTheAction)
{
    int runs = 0;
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
    const QString longText = QStringLiteral("<b>kein Fett</b> ") + QString(QStringLiteral("sehr langer Text ")).repeated(30);
    showSnack(window.centralWidget(), longText);
    auto* label = shown()->findChild<QLabel*>(QStringLiteral("snackMessage"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), longText);
    EXPECT_LE(shown()->width(), 560);
    EXPECT_GE(shown()->height(), label->heightForWidth(label->width()));
}

TEST(ErrorSnackText, Rules)
{
    EXPECT_EQ(errorSnackText(std::make_exception_ptr(
                  OpenAiException(std::nullopt, QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."), true))),
              QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."));
    EXPECT_EQ(errorSnackText(std::make_exception_ptr(std::runtime_error("Datei fehlt"))), QStringLiteral("Datei fehlt"));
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
    timers.advance(7999);
    EXPECT_TRUE(shown());
    shown()->actionButton()->click();
    EXPECT_EQ(retries, 1);
}

TEST(SnackStyle, InfoFollowsTheThemeOthersAreFixed)
{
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
        bool enabled;
        bool allowed;
        QString snack;
    };
    const QString needsAccount = QStringLiteral("KI-Bilder gibt es erst mit einem Konto. Melde dich an.");
    const QString needsKey = QStringLiteral("Für KI-Bilder bitte zuerst einen OpenAI API-Key hinterlegen.");
    const QList<Row> rows = {
        {true, false, false, true, true, {}},
        {false, false, false, true, false, needsAccount},
        {false, true, false, true, true, {}},
        {true, true, true, false, false, needsKey},
    };
    for (const Row& row : rows) {
        SnackHost::of(window.centralWidget())->hideCurrent();
        int opened = 0;
        AiAccess access;
        access.aiAvailable = [row] { return !row.blocked && (row.ownKey || row.signedIn); };
        access.signedIn = [row] { return row.signedIn; };
        access.showAccountStatus = [&opened](QWidget*) { ++opened; };
        EXPECT_EQ(aiButtonsEnabled(access), row.enabled);
        EXPECT_EQ(ensureAiAllowed(window.centralWidget(), access), row.allowed);
        if (row.snack.isEmpty()) {
            EXPECT_EQ(shown(), nullptr);
            continue;
        }
        ASSERT_TRUE(shown());
        EXPECT_EQ(shown()->message(), row.snack);
        if (row.snack == needsAccount) {
            ASSERT_TRUE(shown()->actionButton());
            EXPECT_EQ(shown()->actionButton()->text(), QStringLiteral("Anmelden"));
            shown()->actionButton()->click();
            EXPECT_EQ(opened, 1);
        } else {
            EXPECT_EQ(shown()->actionButton(), nullptr);
        }
    }
}

TEST_F(SnackTest, Screenshot)
{
    showErrorSnackBar(window.centralWidget(),
                      QStringLiteral("Die Anfrage wurde vom Sicherheitssystem abgelehnt. Formuliere den Prompt "
                                     "kinderfreundlicher und ohne heikle Inhalte."),
                      [] {});
    QApplication::processEvents();
    const QString out = QDir::temp().filePath(QStringLiteral("bilvaro_snack_bar.png"));
    EXPECT_TRUE(window.grab().save(out));
}
