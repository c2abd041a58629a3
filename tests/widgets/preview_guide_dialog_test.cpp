/*
 * Opens picture guides over a window, acts on them as a user would and checks the value they
 * answer with. A guide returns at once and answers later through a callback, so most tests first
 * queue their action with whenGuideOpens() and then let answerOf() open the guide and run the
 * event loop until the answer arrives. Cards are addressed by enum index, which must equal their
 * position. Closed guides go away by deferred delete, so tests flush those events before they look
 * for guides again or finish.
 */
#include "widgets/preview_guide_dialog.h"

#include "providers/cloud_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "widgets/modal_screen.h"
#include "widgets/prompt_composer.h"
#include "widgets/prompt_dialog.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

/// A shown window to lay the guides over.
struct GuideWindow {
    // Members are built in this order and destroyed in reverse: the prefs need the timers, and the
    // window with its children goes before both.
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    QWidget window;
    GuideWindow()
    {
        window.resize(1200, 900);
        window.show();
        QApplication::processEvents();
    }
};

/// Runs `act` on the guide once it is open (the guide itself runs modally).
void whenGuideOpens(QWidget* window, std::function<void(PreviewGuideScreen*)> act)
{
    // The zero timer fires only once events are processed, so this must be called before the guide
    // is opened. The window is the timer's context, so the action is dropped if the window dies
    // first. Locals captured by reference in the action must live until then.
    QTimer::singleShot(0, window, [window, act] {
        auto* guide = window->findChild<PreviewGuideScreen*>();
        ASSERT_NE(guide, nullptr);
        act(guide);
    });
}

void clickCard(QWidget* card)
{
    // The point lies in the middle of the width, 20 px below the top edge. A click needs both
    // events, and the release reports no button as still held.
    const QPointF at(card->width() / 2.0, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(card, &press);
    QApplication::sendEvent(card, &release);
}

// The text includes the leading check mark when the card is the current choice, which the tests
// use to find it.
QString cardLabel(QWidget* card) { return card->findChild<QLabel*>(QStringLiteral("guideCardLabel"))->text(); }

/// Opens a guide through `open` (which returns at once) and runs the event
/// loop until it answered: the answer it handed on.
template <class T, class Open>
std::optional<T> answerOf(Open open)
{
    // The outer optional records that the callback ran, the inner one carries the answer. Thus a
    // guide closed without a choice ends the wait just as a chosen value does.
    std::optional<std::optional<T>> got;
    open([&got](std::optional<T> value) { got = std::move(value); });
    EXPECT_TRUE(spinEventsUntil([&] { return got.has_value(); }));
    // If no answer came, the expectation above has already failed; value_or() then avoids reading
    // an empty optional.
    return got.value_or(std::nullopt);
}

} // namespace

TEST(PreviewGuideTest, EachGuideHasOneCardPerValueWithItsPicture)
{
    const AppLocalizations& l = uiTexts(nullptr);
    // One row per guide, with the number of cards and the label and picture of the first one.
    struct Case {
        QList<GuideItem> items;
        int count;
        QString firstLabel;
        QString firstPicture;
    };
    const QList<Case> cases = {
        {weatherGuideItems(l), 7, "Sonnig", "assets/weather/sunny.jpg"},
        {dayTimeGuideItems(l), 5, "Morgens", "assets/daytimes/morning.jpg"},
        {expressionGuideItems(l), 13, "Lächelt", "assets/expressions/smiling.jpg"},
        {moodGuideItems(l), 12, "Fröhlich", "assets/moods/happy.jpg"},
        {shotSizeGuideItems(l), 4, "Nahaufnahme", "assets/shots/closeUp.jpg"},
        {perspectiveGuideItems(l), 10, "Normal", "assets/perspectives/normal.jpg"},
    };
    int total = 0;
    for (const Case& c : cases) {
        // Checked with ASSERT because first() must not be called on an empty list.
        ASSERT_EQ(c.items.size(), c.count) << c.firstLabel.toStdString();
        EXPECT_EQ(c.items.first().label, c.firstLabel);
        EXPECT_EQ(c.items.first().picture, c.firstPicture);
        for (int i = 0; i < c.items.size(); ++i) {
            // The other tests pick a card by its enum index, which works only while index and
            // position agree.
            EXPECT_EQ(c.items[i].index, i);
            EXPECT_FALSE(c.items[i].text.isEmpty());
        }
        total += c.count;
    }
    // The sum of the table: 7 + 5 + 13 + 12 + 4 + 10.
    EXPECT_EQ(total, 51);
    // Moods explain themselves; only perspectives carry a usage hint.
    EXPECT_EQ(moodGuideItems(l)[2].text, hint(Mood::spooky));
    // A perspective card has two different texts: the prompt phrase as its description and the
    // usage hint beside it. Position 6 is the enum index of frogsEye.
    EXPECT_EQ(perspectiveGuideItems(l)[6].hint, hint(Perspective::frogsEye));
    EXPECT_EQ(perspectiveGuideItems(l)[6].text, promptPhrase(Perspective::frogsEye));
    for (const GuideItem& item : weatherGuideItems(l) + moodGuideItems(l) + shotSizeGuideItems(l))
        EXPECT_TRUE(item.hint.isEmpty());
}

TEST(PreviewGuideTest, ATapReturnsItsValueAndEveryOtherWayOfClosingNone)
{
    enum class Close { tapOther, tapCurrent, back, ctrlBackspace, escape };
    struct Case {
        Close close;
        std::optional<Weather> current;
        std::optional<Weather> expected;
    };
    // Tapping the card that is already chosen still answers with its value. Only leaving without a
    // tap gives none, even when there was a current value, so a caller can tell "keep" from
    // "chosen again".
    const QList<Case> cases = {
        {Close::tapOther, std::nullopt, Weather::rainy},
        {Close::tapOther, Weather::sunny, Weather::rainy},
        {Close::tapCurrent, Weather::snowy, Weather::snowy},
        {Close::back, Weather::snowy, std::nullopt},
        {Close::ctrlBackspace, Weather::snowy, std::nullopt},
        {Close::escape, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new window and new prefs per case, so no size or guide carries over from the last one.
        GuideWindow run;
        QSize shown;
        QString chosenMarks;
        whenGuideOpens(&run.window, [&](PreviewGuideScreen* guide) {
            ModalScreen* modal = ModalScreen::of(guide);
            ASSERT_NE(modal, nullptr);
            // Read while the guide is open, since it may be gone once the answer has arrived.
            shown = modal->shownSize();
            // Collects the index of each marked card. For snowy the string must be that one index,
            // so a missing mark and a second mark both fail.
            for (int i = 0; i < guide->cardCount(); ++i)
                if (cardLabel(guide->card(i)).startsWith(QStringLiteral("✔")))
                    chosenMarks += QString::number(i);
            switch (c.close) {
            case Close::tapOther:
                clickCard(guide->card(enumIndex(Weather::rainy)));
                break;
            case Close::tapCurrent:
                clickCard(guide->card(enumIndex(*c.current)));
                break;
            case Close::back:
                static_cast<QToolButton*>(guide->backButton())->click();
                break;
            case Close::ctrlBackspace: {
                // Sent straight to the guide, so the test does not depend on which widget has the
                // focus.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
                QApplication::sendEvent(guide, &key);
                break;
            }
            case Close::escape: {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(guide, &key);
                break;
            }
            }
        });
        EXPECT_EQ(answerOf<Weather>([&](auto done) { openWeatherGuide(&run.window, c.current, &run.prefs, done); }),
                  c.expected);
        // The 1200x900 window leaves room for 900x720, so the size is shown unclamped.
        EXPECT_EQ(shown, QSize(900, 720));
        EXPECT_EQ(chosenMarks, c.current ? QString::number(enumIndex(*c.current)) : QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(PreviewGuideTest, TheComposerFormSpeaksWireNamesAndStyleHasNoGuide)
{
    GuideWindow run;
    QString key;
    // The current value goes in as the string "cozy" and must mark the matching card; the tap
    // comes back as the string "magical", not as an enum value.
    whenGuideOpens(&run.window, [&](PreviewGuideScreen* guide) {
        key = guide->findChild<QLabel*>(QStringLiteral("guideTitle"))->text();
        EXPECT_TRUE(cardLabel(guide->card(enumIndex(Mood::cozy))).startsWith(QStringLiteral("✔")));
        clickCard(guide->card(enumIndex(Mood::magical)));
    });
    EXPECT_EQ(answerOf<QString>([&](auto done) {
                  openBlockGuideFor(&run.window, PromptBlock::mood, QStringLiteral("cozy"), &run.prefs, done);
              }),
              QStringLiteral("magical"));
    EXPECT_EQ(key, QStringLiteral("Stimmung — Übersicht"));
    // Removes the first guide for good. Otherwise the search at the end of the test could find it
    // and hide whether the style block opened one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The callback must run even though no guide opens; a caller waiting for the answer would hang
    // otherwise.
    EXPECT_EQ(answerOf<QString>([&](auto done) {
                  openBlockGuideFor(&run.window, PromptBlock::style, std::nullopt, &run.prefs, done);
              }),
              std::nullopt);
    EXPECT_EQ(run.window.findChild<PreviewGuideScreen*>(), nullptr);
}

TEST(PreviewGuideTest, AMissingPictureShowsThePlaceholderAndTheCardStillWorks)
{
    TestTempDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString existing = dir.filePath(QStringLiteral("sunny.jpg"));
    // A failed save would leave the first card without its picture too, and the comparison of the
    // two cards would mean nothing.
    ASSERT_TRUE(picture.save(existing, "JPG"));
    const QList<GuideItem> items = {{0, QStringLiteral("Sonnig"), QStringLiteral("Sonne"), {}, existing},
                                    {1, QStringLiteral("Bewölkt"), QStringLiteral("Wolken"), {},
                                     dir.filePath(QStringLiteral("fehlt.jpg"))}};
    GuideWindow run;
    bool placeholderOnlyOnMissing = false;
    whenGuideOpens(&run.window, [&](PreviewGuideScreen* guide) {
        auto* present = guide->card(0)->findChild<QLabel*>(QStringLiteral("guidePicturePending"));
        auto* missing = guide->card(1)->findChild<QLabel*>(QStringLiteral("guidePicturePending"));
        // Both halves matter: the card with a picture must not have the placeholder label, the
        // other must have it with the right text.
        placeholderOnlyOnMissing = !present && missing && missing->text() == QStringLiteral("Vorschaubild folgt");
        clickCard(guide->card(1));
    });
    EXPECT_EQ(answerOf<int>([&](auto done) {
                  openPreviewGuide(&run.window, &run.prefs, QStringLiteral("Intro"), items, std::nullopt,
                                   QStringLiteral("guide.test"), QStringLiteral("Test"), done);
              }),
              1);
    EXPECT_TRUE(placeholderOnlyOnMissing);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PreviewGuideTest, OpensInsideAFullWindowLayerSoThatLayerDoesNotSwallowItsInput)
{
    GuideWindow run;
    // A dialog layer over the whole window, as the prompt dialog lays itself.
    auto* layer = new QWidget(&run.window);
    layer->setGeometry(run.window.rect());
    layer->show();
    // The guide is asked for from a widget inside the layer, not from the window, so the place it
    // attaches to has to be found by going up the parents.
    auto* inside = new QWidget(layer);
    QWidget* modalParent = nullptr;
    whenGuideOpens(&run.window, [&](PreviewGuideScreen* guide) {
        modalParent = ModalScreen::of(guide)->parentWidget();
        guide->goBack();
    });
    EXPECT_EQ(answerOf<DayTime>([&](auto done) { openDayTimeGuide(inside, DayTime::noon, &run.prefs, done); }),
              std::nullopt);
    // The parent must be the layer itself. As a child of the layer, the guide lies within it and
    // not beside it in the window.
    EXPECT_EQ(modalParent, layer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The composer's help button inside the real prompt dialog: the guide lies
// over the dialog's layer, and a tap on a card gets through to it.
TEST(PreviewGuideTest, TheHelpButtonOfThePromptDialogOpensAGuideThatTakesTaps)
{
    GuideWindow run;
    CloudProvider cloud;
    // Connects the dialog's help buttons to the real guides by passing the request on unchanged.
    // It is declared before the dialog opens because the options keep only a pointer to it.
    struct Guides : PromptBlockGuides {
        LayoutPrefs* prefs = nullptr;
        void openBlockGuide(QWidget* parent, PromptBlock block, const std::optional<QString>& current,
                            std::function<void(std::optional<QString>)> picked) override
        {
            openBlockGuideFor(parent, block, current, prefs, std::move(picked));
        }
    } guides;
    guides.prefs = &run.prefs;
    PromptDialogOptions o;
    o.blockGuides = &guides;
    o.prefs = &run.prefs;
    o.cloud = &cloud;
    PromptChoices last;
    // The builder records the choices it is called with and returns a fixed text, so the dialog's
    // answer stays "Bild" whatever is picked and the choice is checked through the recorded value.
    o.composer = PromptComposer{[&](const PromptChoices& c) {
                                    last = c;
                                    return QStringLiteral("Bild");
                                },
                                std::nullopt,
                                {PromptBlock::shotSize}};
    bool guideShown = false;
    std::optional<std::optional<QString>> answered;
    openPromptDialog(&run.window, QStringLiteral("Bild"), QStringLiteral("Szene"), o, nullptr,
                     [&answered](std::optional<QString> text) { answered = std::move(text); });
    auto* dialog = run.window.findChild<PromptDialog*>();
    ASSERT_NE(dialog, nullptr);
    QToolButton* help = dialog->composerPanel()->helpButton(PromptBlock::shotSize);
    ASSERT_FALSE(help->isHidden());
    // The guide opens over the dialog and the click returns at once.
    help->click();
    // No queued action is needed here: click() has already created the guide when it returns, so
    // the test can act on it directly.
    auto* guide = run.window.findChild<PreviewGuideScreen*>();
    ASSERT_NE(guide, nullptr);
    guideShown = true;
    clickCard(guide->card(enumIndex(ShotSize::wide)));
    // A tap that works closes the guide at once, so this branch is normally not taken.
    if (guide->isVisible())
        guide->goBack(); // ends the run when the tap was swallowed
    QApplication::processEvents();
    dialog->confirm();
    ASSERT_TRUE(spinEventsUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(*answered, "Bild");
    EXPECT_TRUE(guideShown);
    // Shows the whole way of the choice: from the card through the picked callback into the
    // composer, which then called the builder again.
    EXPECT_EQ(last.shotSize, ShotSize::wide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PreviewGuideTest, Screenshot)
{
    // The pictures drawn at build time, when they are there.
    const AppLocalizations& l = uiTexts(nullptr);
    QList<GuideItem> items = perspectiveGuideItems(l);
    // The items carry relative paths, which are resolved against the build directory so that the
    // result does not depend on the working directory.
    for (GuideItem& item : items)
        item.picture = QDir(QStringLiteral(BILVARO_BINARY_DIR)).filePath(item.picture);
    // Leaves one card without a picture, so the screenshot shows that state next to the others.
    items[1].picture.clear();
    GuideWindow run;
    run.window.resize(1100, 860);
    whenGuideOpens(&run.window, [&](PreviewGuideScreen* guide) {
        // Lets the guide lay itself out and paint before the window is grabbed.
        QApplication::processEvents();
        const QByteArray dir = qgetenv("BILVARO_SHOT_DIR");
        if (!dir.isEmpty())
            run.window.grab().save(QString::fromUtf8(dir) + "/preview_guide.png");
        // Runs whether or not a picture was taken, since the wait below ends only with an answer.
        // Going back gives none, although card 3 was passed as the current choice.
        guide->goBack();
    });
    EXPECT_EQ(answerOf<int>([&](auto done) {
                  openPreviewGuide(&run.window, &run.prefs, l.guidePerspectiveIntro(), items, 3,
                                   QStringLiteral("guide.perspective"), l.guidePerspectiveTitle(), done);
              }),
              std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
