/*
 * Puts the status widgets into plain Qt windows and compares what they report with fixed figures:
 * the mascot drawing, the tip card, the empty state, the busy overlay, the help texts and the tab
 * order helper. The tip card test takes its settings from an in-memory fixture, while the help
 * tests run on a layout store with a visibility provider, or with no provider. Stores and
 * providers are declared before the windows that use them, so the widgets go first at the end of a
 * test. After a window is resized, events are processed before visibility is read.
 */
#include "widgets/pum_mascot.h"
#include "widgets/status_views.h"

#include "data/app_database.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "services/settings/layout_prefs.h"
#include "widgets/widget_texts.h"

#include "theme/material_icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QImage mascotImage(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill the alpha comparison would read
    // whatever was in memory.
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintPumMascot(p, QRectF(0, 0, side, side));
    return img;
}

// Keeps one settings stack in memory. The order of the members matters: each is built from the
// ones above it and destroyed before them, so the provider never outlives its service nor the
// service its database.
struct SettingsFixture {
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService service{*db, store};
    SettingsProvider holder{service};
};

/// Whether some installed font has a face for every character of `text`.
bool everyCharacterHasAFace(const QString& text)
{
    const QStringList families = QFontDatabase::families();
    // toUcs4 joins surrogate pairs, so a sign beyond U+FFFF is looked up as one character and not
    // as two halves that no font has.
    for (const uint c : text.toUcs4()) {
        if (QChar::isSpace(c))
            continue;
        // Each character may find its face in a different family; no single font has to cover the
        // whole text.
        const bool found = std::any_of(families.cbegin(), families.cend(), [c](const QString& family) {
            return QFontMetrics(QFont(family)).inFontUcs4(c);
        });
        if (!found)
            return false;
    }
    return true;
}

} // namespace

TEST(PumMascot, LargerDrawingIsTheSmallerOneScaled)
{
    // The 80 px drawing brought down to 40 px matches the 40 px drawing but for edge smoothing.
    const QImage small = mascotImage(40);
    const QImage big = mascotImage(80);
    const QImage down = big.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double total = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor a = small.pixelColor(x, y);
            const QColor b = down.pixelColor(x, y);
            // Adds the differences of four channels, so the limit of 12 per pixel below means
            // about 3 per channel on average.
            total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) +
                     std::abs(a.alpha() - b.alpha());
        }
    EXPECT_LT(total / (40 * 40), 12.0);
    // Crest colour at the top spike, body green low in the middle.
    EXPECT_GT(big.pixelColor(34, 16).red(), 200);
    EXPECT_GT(big.pixelColor(40, 68).green(), 150);
}

TEST(PumTipCard, SeedChoosesTheTipAndTheCardHidesNarrowOrSwitchedOff)
{
    SettingsFixture s;
    QWidget window;
    window.resize(800, 300);
    auto* card = new PumTipCard(10, &s.holder, &window);
    card->setGeometry(0, 0, 700, 100);
    window.show();
    EXPECT_TRUE(card->isShown());
    EXPECT_EQ(card->tipIndex(), 2);  // 10 mod 8: the third tip
    EXPECT_EQ(card->tipText(), pumTips(uiTexts(card)).at(2));
    // Eight steps go once round the eight tips: 2 + 8 = 10, and 10 mod 8 is 2 again.
    for (int i = 0; i < 8; ++i)
        card->nextTip();
    EXPECT_EQ(card->tipIndex(), 2);

    // The limit is the window's width, not the card's, which was set to 700 by hand: 599 hides the
    // card and 600 shows it.
    window.resize(599, 300);
    QApplication::processEvents();
    EXPECT_FALSE(card->isShown());
    window.resize(600, 300);
    QApplication::processEvents();
    EXPECT_TRUE(card->isShown());

    // The button is found by its object name and clears the setting itself. Setting it again
    // through the provider must bring the card back with no call on the card.
    card->findChild<QToolButton*>("pumTipHide")->click();
    EXPECT_FALSE(card->isShown());
    EXPECT_FALSE(s.holder.pumTips());
    s.holder.setPumTips(true);
    EXPECT_TRUE(card->isShown());
}

TEST(PumTipCard, NegativeSeedStillGivesAValidTip)
{
    QWidget window;
    window.resize(800, 200);
    // Works without a settings provider. The card is on the stack and has a parent, so it must be
    // declared after the window; the other way round the window would delete it first.
    PumTipCard card(-3, nullptr, &window);
    window.show();
    // In C++ -3 % 8 is -3, which is no valid index; the tip expected here is the wrapped one, -3 +
    // 8 = 5.
    EXPECT_EQ(card.tipIndex(), 5);
}

TEST(EmptyState, MissingAssetShowsTheMedallionAndTheAnimationFigures)
{
    // The widget is never shown here: whether it falls back to the medallion is settled once it is
    // built.
    EmptyState state("📚", "Noch keine Bücher", "Lege dein erstes Buch an.", "assets/ui/leer-buecher.webp");
    EXPECT_TRUE(state.showsMedallion());
    // The figures are those of a sine over one period: a quarter of the way in is the peak, +5,
    // and three quarters is the trough, -5. The twinkle below swings the same way, its scale
    // between 0.8 and 1.2 and its opacity between 0.45 and 1.
    EXPECT_NEAR(EmptyState::floatOffset(0.25), 5, 1e-9);
    EXPECT_NEAR(EmptyState::floatOffset(0.75), -5, 1e-9);
    const auto [scale, opacity] = EmptyState::twinklePulse(0.25, 0);
    EXPECT_NEAR(scale, 1.2, 1e-9);
    EXPECT_NEAR(opacity, 1.0, 1e-9);
    const auto [lowScale, lowOpacity] = EmptyState::twinklePulse(0.75, 0);
    EXPECT_NEAR(lowScale, 0.8, 1e-9);
    EXPECT_NEAR(lowOpacity, 0.45, 1e-9);
}

TEST(EmptyState, FloatsOnlyWhileShown)
{
    QWidget window;
    EmptyState state("📖", "Noch keine Szenen", "Lege die erste Szene an.", {}, &window);
    EXPECT_FALSE(state.animating()) << "built but not shown";
    window.show();
    EXPECT_TRUE(state.animating());
    // Hiding the widget itself has to stop the movement too, even though its window stays open.
    state.hide();
    EXPECT_FALSE(state.animating());
    state.show();
    EXPECT_TRUE(state.animating());
}

TEST(BusyOverlay, BlocksThePointerButNotTheKeysWhileAMessageIsSet)
{
    auto* button = new QPushButton("Speichern");
    BusyOverlay overlay(button);
    overlay.resize(400, 300);
    overlay.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    EXPECT_FALSE(overlay.isBusy());
    // The effect doubles as the sign of the busy state on the content: none when idle, one while a
    // message is set, none again afterwards.
    EXPECT_EQ(button->graphicsEffect(), nullptr);
    overlay.setMessage({});
    EXPECT_EQ(overlay.cover(), nullptr) << "the cover is made when the overlay is first busy";

    overlay.setMessage("Bild wird erzeugt …");
    EXPECT_TRUE(overlay.isBusy());
    ASSERT_NE(overlay.cover(), nullptr);
    EXPECT_EQ(overlay.cover()->geometry(), overlay.rect());
    EXPECT_NE(button->graphicsEffect(), nullptr);
    // mapTo needs the overlay to be an ancestor of the button, so this also relies on the overlay
    // having taken the button in.
    const QPoint centre = button->mapTo(&overlay, button->rect().center());
    EXPECT_EQ(overlay.childAt(centre) == button, false);  // the cover is on top
    QTest::keyClick(button, Qt::Key_Space);               // keys still reach the screen
    // A disabled button would ignore the key and leave the count at 0, so the overlay may not
    // block the pointer by disabling its content.
    EXPECT_EQ(clicks, 1);

    overlay.setMessage({});
    EXPECT_FALSE(overlay.isBusy());
    EXPECT_EQ(button->graphicsEffect(), nullptr);
}

TEST(HelpText, FollowsTheSwitchTheWidthAndTheDismissal)
{
    LayoutPrefs prefs;
    LayoutVisibilityProvider visibility(prefs);
    QWidget window;
    window.resize(599, 200);
    auto* help = new HelpText("Wähle, wer/was vorkommt.", "sceneSubjects", &visibility, &window);
    // Wraps a bare widget and is given no key for a dismissal, so closing the other text must
    // leave it alone.
    auto* other = new HelpVisibility(new QWidget, &visibility, &window);
    window.show();
    EXPECT_FALSE(help->isShown());
    window.resize(600, 200);
    QApplication::processEvents();
    EXPECT_TRUE(help->isShown());
    visibility.setShowHelpTexts(false);
    EXPECT_FALSE(help->isShown());
    // isHidden tells the state of the widget itself, whereas isVisible would also turn false for a
    // hidden parent.
    EXPECT_TRUE(other->findChild<QWidget*>()->isHidden());
    visibility.setShowHelpTexts(true);
    help->findChild<QToolButton*>("helpClose")->click();
    EXPECT_FALSE(help->isShown());
    // The dismissal is stored under the key given to the constructor, so it belongs to this one
    // text and not to the switch for all of them.
    EXPECT_TRUE(prefs.flag("help.dismissed.sceneSubjects", false));
    EXPECT_FALSE(other->findChild<QWidget*>()->isHidden());
}

TEST(HelpText, ItsMarkIsDrawnAndNoCharacterLacksAFace)
{
    QWidget window;
    window.resize(600, 200);
    auto* help = new HelpText("Wähle, wer/was vorkommt.", "sceneSubjects", nullptr, &window);
    window.show();
    QApplication::processEvents();
    for (const QLabel* label : help->findChildren<QLabel*>())
        EXPECT_TRUE(everyCharacterHasAFace(label->text())) << label->text().toStdString();
    const auto* icon = help->findChild<QLabel*>("helpIcon");
    ASSERT_NE(icon, nullptr);
    // The mark has two forms: a pixmap drawn from the icon font if that is loaded, else a
    // character in the label's text.
    if (materialicons::available()) {
        const QImage mark = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        // Counts pixels that are not fully transparent; more than a twentieth must be, so a 20 by
        // 20 mark needs at least 21.
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                inked += qAlpha(mark.pixel(x, y)) > 0;
        EXPECT_GT(inked, mark.width() * mark.height() / 20) << "the info mark is blank";
    } else
        EXPECT_FALSE(icon->text().isEmpty());
}

TEST(UiSigns, NoSignTheProgramWritesLacksAFace)
{
    // Every sign the program writes (the texts of its code and its catalogue),
    // not only the help box's: a sign no installed font has shows as a box.
    const QString src = QStringLiteral(BILVARO_TEST_FIXTURES "/../../src");
    // Matches a string literal up to its closing quote. A backslash takes the next character with
    // it, so an escaped quote does not end the match. The raw string needs its own delimiter
    // because the pattern contains a bracket followed by a quote.
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QSet<uint> signs;
    QDirIterator files(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.tsv")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++read;
        const auto take = [&signs](const QString& part) {
            for (const uint c : part.toUcs4())
                if (c > 0x7f)
                    signs.insert(c);
        };
        // A catalogue has no quotes round its texts and is taken whole; in code only the literals
        // count, so signs in ordinary comments are left out.
        if (file.fileName().endsWith(QLatin1String(".tsv")))
            take(text);
        else
            for (const QRegularExpressionMatch& m : literal.globalMatch(text))
                take(m.captured(1));
    }
    // Without this a wrong path would find no files, no signs and nothing to complain about.
    ASSERT_GT(read, 100) << "the sources were not found under " << src.toStdString();
    QStringList faceless;
    for (const uint c : signs) {
        const QString sign = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        if (!everyCharacterHasAFace(sign))
            faceless << QStringLiteral("U+%1 %2").arg(c, 4, 16, QLatin1Char('0')).arg(sign);
    }
    // Comparing whole lists makes a failure print every sign without a face, for example U+2026
    // with the sign behind it.
    EXPECT_EQ(faceless, QStringList());
}

TEST(TabAfter, ContentMadeAfterTheButtonsIsReadBeforeThem)
{
    // Built as a dialog that fills its body once an answer is in: the
    // buttons exist first, the content with its ticks in a scroll area comes later.
    QDialog dialog;
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel("Titel", &dialog));
    auto* body = new QWidget(&dialog);
    auto* bodyLayout = new QVBoxLayout(body);
    column->addWidget(body);
    auto* cancel = new QPushButton("Abbrechen", &dialog);
    auto* ok = new QPushButton("OK", &dialog);
    column->addWidget(cancel);
    column->addWidget(ok);
    // Both rounds share one dialog, so the second also shows that the order can be put right again
    // after earlier content has gone.
    for (const bool scrolled : {false, true}) {
        auto* content = new QWidget(body);
        auto* rows = new QVBoxLayout(content);
        // A list made on its own and moved into the scroll area afterwards.
        QWidget* list = scrolled ? new QWidget : content;
        QVBoxLayout* listRows = scrolled ? new QVBoxLayout(list) : rows;
        QList<QWidget*> ticks;
        for (const char* name : {"Mia", "Laterne"}) {
            ticks << new QCheckBox(name, list);
            listRows->addWidget(ticks.back());
        }
        if (scrolled) {
            auto* scroll = new QScrollArea(content);
            // setWidget gives the list a new parent, which also changes the place of its ticks in
            // the focus chain.
            scroll->setWidget(list);
            rows->addWidget(scroll);
        }
        bodyLayout->addWidget(content);
        tabAfter(content, {cancel, ok});
        QList<QWidget*> chain;
        // The focus chain is a ring, so the walk ends when it is back at the dialog. Scroll areas
        // and scroll bars are left out because only the ticks and buttons are compared.
        for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus && !qobject_cast<QScrollArea*>(w) && !w->inherits("QScrollBar"))
                chain << w;
        EXPECT_EQ(chain, (QList<QWidget*>{ticks[0], ticks[1], cancel, ok})) << (scrolled ? "in a scroll area" : "plain");
        EXPECT_EQ(dialog.focusPolicy(), Qt::NoFocus);
        // Takes the scroll area, list and ticks with it, so the next round starts with the two
        // buttons alone.
        delete content;
    }
}
