/*
 * Measures fonts, colours and icons of real widgets under a theme, then tests the checker that
 * reports faults in such widgets. A uicheck::ThemeScope opens before the themed widgets of a test,
 * so it also outlives them. The checker tests plant faults by hand, show the window, run the event
 * loop and only then call uicheck::problems, since layouts and positions settle in between. Its
 * findings are joined into one text and searched for the expected wording, so a changed message
 * breaks these tests as surely as changed behaviour.
 */
#include "providers/app_palettes.h"
#include "support/look_check.h"
#include "theme/app_theme.h"
#include "theme/font_sizes.h"
#include "theme/material_icons.h"
#include "widgets/segmented_choice.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

/// `w` shown on a window of the theme's surface; its pixels in both states.
struct Looks {
    QImage unchecked, checked;
};

// Borrows the button: it sits in a local page for the two pictures and comes back without a
// parent, hidden and left checked. It must be checkable, because setChecked does nothing on other
// buttons and both pictures would then show the same state.
Looks looksOf(QAbstractButton& button)
{
    QWidget page;
    page.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&page);
    button.setParent(&page);
    row->addWidget(&button);
    page.resize(240, 80);
    page.show();
    QApplication::processEvents();
    // Read after the events have run, as the layout places the button only then. Both pictures use
    // this one rectangle and so can be compared.
    const QRect area(button.mapTo(&page, QPoint(0, 0)), button.size());
    Looks out;
    button.setChecked(false);
    out.unchecked = page.grab(area).toImage();
    button.setChecked(true);
    out.checked = page.grab(area).toImage();
    // Taken out before `page` is destroyed: a widget deletes its children, and this button belongs
    // to the caller, which holds it on its stack.
    button.setParent(nullptr);
    return out;
}

} // namespace

// Reads fonts from widgets that are never shown. Such a widget gets its style's font when it is
// polished, hence ensurePolished before the fonts are read.
TEST(ThemeLook, SizesAreLogicalPixels)
{
    uicheck::ThemeScope theme;
    // The theme table's sizes: filled button 15, text button 14, body 14.
    QPushButton filled(QStringLiteral("Weiter"));
    QPushButton text(QStringLiteral("Abbrechen"));
    // Flatness is all that tells the text button from the filled one; the expected size falls from
    // 15 to 14 with it.
    text.setFlat(true);
    QLineEdit field;
    for (QWidget* w : {static_cast<QWidget*>(&filled), static_cast<QWidget*>(&text), static_cast<QWidget*>(&field)})
        w->ensurePolished();
    // QFontInfo tells which font is really used, while QFont only repeats what was asked for.
    EXPECT_EQ(QFontInfo(filled.font()).pixelSize(), 15);
    EXPECT_EQ(filled.font().weight(), QFont::ExtraBold);
    EXPECT_EQ(QFontInfo(text.font()).pixelSize(), 14);
    EXPECT_EQ(QFontInfo(field.font()).pixelSize(), uifont::kBodyPx);
    // Asked of the QFont itself on purpose: pixelSize() is -1 for a font sized in points, so this
    // also fails when the size is not given in pixels.
    EXPECT_EQ(QApplication::font().pixelSize(), uifont::kBodyPx);
    QPushButton chip(QStringLiteral("DIN A4"));
    // Being checkable turns the same class into a chip: 14 and bold, where the plain button has 15
    // and extra bold.
    chip.setCheckable(true);
    chip.ensurePolished();
    EXPECT_EQ(QFontInfo(chip.font()).pixelSize(), 14);
    EXPECT_EQ(chip.font().weight(), QFont::Bold);
    // Tool tips are smaller than the body text.
    EXPECT_EQ(QFontInfo(QApplication::font("QTipLabel")).pixelSize(), 12);
}

TEST(ThemeLook, NunitoIsTheUiFontAndSystemKeepsThePlatformFont)
{
    // Taken before the scope opens, because the scope replaces the application font. The inner
    // block closes the scope again before the system case is looked at.
    const QFont platform = QApplication::font();
    {
        uicheck::ThemeScope theme;
        // The first check shows that the family is registered, the second that it is the one in
        // use. Qt quietly substitutes another family for a missing one, so the requested name
        // alone would prove nothing.
        EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Nunito")));
        const QFontInfo shown(QApplication::font());
        EXPECT_EQ(shown.family(), QStringLiteral("Nunito"));
        QFont bold = QApplication::font();
        // A heavy weight is matched anew and could end at another family, so it is asked for
        // separately.
        bold.setWeight(QFont::ExtraBold);
        EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Nunito"));
    }
    // No family given means the platform font passed to font() stays. The resolved families are
    // compared, not the requested names.
    const QFont system = AppTheme::light(defaultPalette().seedColor, std::nullopt).font(platform);
    EXPECT_EQ(QFontInfo(system).family(), QFontInfo(platform).family());
}

// Each palette is tried light and dark, with a new scope for every pass. SCOPED_TRACE names the
// palette and look in a failure, which the colour values alone would not tell.
TEST(ThemeLook, CheckedChipsAndSegmentsStandApartInEveryPalette)
{
    for (const AppPalette& p : appPalettes()) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(p.id.toStdString() + (dark ? " dark" : " light"));
            uicheck::ThemeScope theme(dark, p.seedColor);
            QPushButton chip(QStringLiteral("DIN A4"));
            chip.setCheckable(true);
            const Looks chipLooks = looksOf(chip);
            const QColor off = uicheck::dominantColour(chipLooks.unchecked);
            const QColor on = uicheck::dominantColour(chipLooks.checked);
            // A ratio of exactly 3.0 still passes; the two colours are printed because the ratio
            // does not show which side is off.
            EXPECT_GE(uicheck::contrast(off, on), 3.0) << off.name().toStdString() << " / " << on.name().toStdString();

            // Starts with "l" chosen, so the left button must carry the mark before any value is
            // set.
            SegmentedChoice segments({{QStringLiteral("l"), QStringLiteral("Links"), {}, {}},
                                      {QStringLiteral("r"), QStringLiteral("Rechts"), {}, {}}},
                                     QStringLiteral("l"));
            // This pointer is used again after setValue, so the control has to keep its buttons
            // and change their icons rather than build new ones.
            QAbstractButton* left = segments.button(QStringLiteral("l"));
            EXPECT_FALSE(left->icon().isNull()) << "the chosen segment carries a check mark";
            EXPECT_TRUE(segments.button(QStringLiteral("r"))->icon().isNull());
            // The mark has to move: the old segment loses it as the new one gains it.
            segments.setValue(QStringLiteral("r"));
            EXPECT_TRUE(left->icon().isNull());
            EXPECT_FALSE(segments.button(QStringLiteral("r"))->icon().isNull());
        }
    }
}

// Plants one fault per widget in the first window and then shows good and squeezed controls, so
// both missed faults and false alarms are noticed.
TEST(ThemeLook, UiCheckFindsClippedFaintAndLookalikeControls)
{
    uicheck::ThemeScope theme;
    QWidget window;
    window.resize(400, 200);
    auto* clipped = new QPushButton(QStringLiteral("Beispielvorschau erzeugen"), &window);
    // Only 60 pixels wide for a long label. Hand-set geometry is needed here, as a layout would
    // give the button the width it asks for.
    clipped->setGeometry(10, 10, 60, 40);
    auto* faint = new QLabel(QStringLiteral("Kaum zu lesen"), &window);
    // Nearly white, so the text is faint only on a light surface: the test relies on the scope's
    // default look being light.
    faint->setStyleSheet(QStringLiteral("color: #f4f4f4;"));
    faint->setGeometry(10, 60, 200, 30);
    auto* same = new QPushButton(QStringLiteral("Farbig"), &window);
    same->setCheckable(true);
    // One rule for both states gives the toggle the same face whether it is checked or not.
    same->setStyleSheet(QStringLiteral("QPushButton, QPushButton:checked { background: #3366cc; color: white; }"));
    same->setGeometry(10, 100, 120, 40);
    auto* outside = new QLabel(QStringLiteral("Weg"), &window);
    // Starts at 380 and is 80 wide, so it ends at 460 in a window 400 wide.
    outside->setGeometry(380, 150, 80, 30);
    auto* icon = new QToolButton(&window);
    // The pixmap is never filled and its pixels do not matter: the button only needs an icon that
    // is not null, and no text or tooltip.
    icon->setIcon(QIcon(QPixmap(16, 16)));
    icon->setGeometry(200, 100, 30, 30);
    window.show();
    QApplication::processEvents();
    const QString found = uicheck::problems(window).join(u'\n');
    EXPECT_TRUE(found.contains(QStringLiteral("„Beispielvorschau erzeugen“: the label needs"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Kaum zu lesen“: text"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Farbig“: checked and unchecked look alike"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Weg“: lies at"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("QToolButton: an icon button without a tooltip"))) << found.toStdString();
    // Hand-placed widgets lie where their parent puts them: no overlap fault.
    EXPECT_FALSE(found.contains(QStringLiteral("overlap"))) << found.toStdString();

    // Fitting, readable and distinct controls pass.
    QWidget fine;
    fine.resize(400, 200);
    auto* column = new QVBoxLayout(&fine);
    // Made without a parent; adding it to the layout of `fine` makes the window its owner.
    column->addWidget(new QLabel(QStringLiteral("Papierformat")));
    auto* chip = new QPushButton(QStringLiteral("DIN A5"));
    chip->setCheckable(true);
    column->addWidget(chip);
    fine.show();
    QApplication::processEvents();
    // Compares with an empty list instead of searching for one message, so a false alarm of
    // whatever kind fails here.
    EXPECT_EQ(uicheck::problems(fine), QStringList());

    // A row squeezed below what its two labels need lays one over the other;
    // a badge marked as an overlay on purpose may lie over them.
    QWidget squeezed;
    squeezed.resize(400, 60);
    auto* row = new QHBoxLayout(&squeezed);
    auto* under = new QLabel(QStringLiteral("Unten"));
    // Two labels of at least 250 need 500 pixels, and the row has 400.
    under->setMinimumWidth(250);
    auto* over = new QLabel(QStringLiteral("Oben"));
    over->setMinimumWidth(250);
    row->addWidget(under);
    row->addWidget(over);
    auto* badge = new QLabel(QStringLiteral("3"));
    badge->setProperty("overlay", true);
    row->addWidget(badge);
    squeezed.setMinimumSize(0, 0);
    // By default a layout gives its window a minimum size that fits the contents. The window would
    // then grow to hold both labels and nothing would overlap.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    squeezed.show();
    // Sets the width again after showing, so that the squeeze holds whatever the layout did to the
    // window until then.
    squeezed.resize(400, 60);
    QApplication::processEvents();
    const QString overlaps = uicheck::problems(squeezed).join(u'\n');
    EXPECT_TRUE(overlaps.contains(QStringLiteral("„Unten“ and QLabel „Oben“ overlap by"))) << overlaps.toStdString();
    // Exactly one finding: the pair is reported once, not from both sides, and the badge adds
    // none.
    EXPECT_EQ(overlaps.count(QStringLiteral("overlap")), 1) << overlaps.toStdString();

    // Tab goes through a dialog's two fields in the order they were made:
    // from the lower field back up to the upper one is a fault.
    for (const bool lowerFirst : {true, false}) {
        QDialog form;
        form.resize(300, 160);
        auto* rows = new QVBoxLayout(&form);
        auto* first = new QLineEdit(&form);
        auto* second = new QLineEdit(&form);
        // `first` is made first and so comes first in the tab order. With lowerFirst it is put in
        // the lower row, and Tab then climbs to `second` above it.
        rows->addWidget(lowerFirst ? second : first);
        rows->addWidget(lowerFirst ? first : second);
        form.show();
        QApplication::processEvents();
        const QString order = uicheck::problems(form).join(u'\n');
        // Compared with the flag itself, so the wrong order must be reported and the right one
        // must not.
        EXPECT_EQ(order.contains(QStringLiteral("Tab goes back from QLineEdit")), lowerFirst) << order.toStdString();
    }
}

// Siblings made later are stacked on top, so the order of creation decides what the veil covers.
// Moving a widget's creation before or after the veil changes what the test means.
TEST(ThemeLook, UiCheckSkipsWhatAVeilCoversButReadsTheRest)
{
    uicheck::ThemeScope theme;
    QWidget window;
    window.resize(500, 300);
    const QString faintColour = QStringLiteral("color: #f4f4f4;");
    auto* covered = new QLabel(QStringLiteral("Zugedeckt"), &window);
    covered->setStyleSheet(faintColour);
    covered->setGeometry(20, 20, 160, 30);
    auto* coveredToggle = new QPushButton(QStringLiteral("Farbig"), &window);
    coveredToggle->setCheckable(true);
    coveredToggle->setStyleSheet(QStringLiteral("QPushButton, QPushButton:checked { background: #3366cc; color: white; }"));
    coveredToggle->setGeometry(20, 60, 120, 40);
    auto* open = new QLabel(QStringLiteral("Offen sichtbar"), &window);
    open->setStyleSheet(faintColour);
    open->setGeometry(300, 220, 160, 30);
    // A veil over the left part, made after the covered widgets: it lies on top.
    auto* veil = new QWidget(&window);
    veil->setProperty("overlay", true);
    // Separate from "overlay": below, only this mark is taken away, and the covered widgets must
    // then be judged again.
    veil->setProperty("veil", true);
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160);"));
    // Spans x 0 to 260 and y 0 to 200. The label at 20,20 and the toggle at 20,60 lie wholly
    // inside; the open label at 300,220 lies wholly outside.
    veil->setGeometry(0, 0, 260, 200);
    // Text on the veil itself is what the veil shows: it is read.
    auto* onVeil = new QLabel(QStringLiteral("Auf dem Schleier"), veil);
    // Dark text on the darkened veil: the transparent background lets the veil show through, which
    // makes the label faint.
    onVeil->setStyleSheet(QStringLiteral("background: transparent; color: #202020;"));
    onVeil->setGeometry(20, 130, 200, 30);
    // A faint label made after the veil lies over it, not under it.
    auto* above = new QLabel(QStringLiteral("Darüber"), &window);
    above->setStyleSheet(QStringLiteral("background: transparent; color: #202020;"));
    above->setGeometry(20, 160, 160, 30);
    window.show();
    QApplication::processEvents();
    const QString found = uicheck::problems(window).join(u'\n');
    EXPECT_FALSE(found.contains(QStringLiteral("„Zugedeckt“"))) << found.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("„Farbig“"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Offen sichtbar“: text"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Auf dem Schleier“: text"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Darüber“: text"))) << found.toStdString();

    // Without the mark the same cover is no veil: the faint label under it fails.
    veil->setProperty("veil", false);
    // Looks for the toggle: the veil darkens both of its states equally, so they still look alike
    // through it.
    const QString unmarked = uicheck::problems(window).join(u'\n');
    EXPECT_TRUE(unmarked.contains(QStringLiteral("„Farbig“: checked and unchecked look alike"))) << unmarked.toStdString();
}

// Covers two ways of being cut, a layout that outgrew its box and a child placed too wide, and two
// cases of reaching out that must stay unreported.
TEST(ThemeLook, UiCheckFindsAWidgetItsParentCuts)
{
    uicheck::ThemeScope theme;
    QWidget window;
    window.resize(500, 300);
    // A column of buttons fixed to its size before margins widened it.
    auto* tools = new QWidget(&window);
    auto* column = new QVBoxLayout(tools);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tool = new QPushButton(QStringLiteral("Druckränder"));
    // The fixed size keeps the button from shrinking, so a lack of room shows as cutting and not
    // as squeezing.
    tool->setFixedSize(tool->sizeHint());
    column->addWidget(tool);
    tools->setFixedSize(tools->sizeHint());
    // Comes after the box was fixed on purpose. The 6 pixels on top push the button down in a box
    // that is only as high as the button.
    column->setContentsMargins(0, 6, 6, 0);
    tools->move(10, 10);
    // A picture built wider than the room its frame gives it.
    auto* frame = new QWidget(&window);
    frame->setGeometry(10, 80, 300, 100);
    auto* picture = new QLabel(QStringLiteral("Vorschau"), frame);
    // 320 wide in a frame of 300, so the right 20 pixels are lost.
    picture->setGeometry(0, 0, 320, 100);
    // A badge reaching out on purpose and a scroll area's long content are no fault.
    auto* badge = new QLabel(QStringLiteral("3"), frame);
    badge->setProperty("overlay", true);
    // Reaches 10 pixels past the right edge (290 + 20) and 6 above the top; only the mark excuses
    // it.
    badge->setGeometry(290, -6, 20, 20);
    auto* area = new QScrollArea(&window);
    area->setGeometry(320, 10, 160, 120);
    auto* content = new QLabel(QStringLiteral("Eine lange Liste"));
    // 600 high in an area of 120, which scrolling makes reachable.
    content->setFixedSize(140, 600);
    area->setWidget(content);
    window.show();
    QApplication::processEvents();
    const QString found = uicheck::problems(window).join(u'\n');
    EXPECT_TRUE(found.contains(QStringLiteral("„Druckränder“: lies at"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("„Vorschau“: lies at 0,0 320×100"))) << found.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("„3“"))) << found.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("„Eine lange Liste“"))) << found.toStdString();

    // Given their room, neither is cut.
    tools->setFixedSize(tools->sizeHint());
    // The box now takes the size hint that includes the margins, and the picture exactly fills its
    // 300 pixels: touching the edge is not being cut.
    picture->setGeometry(0, 0, 300, 100);
    QApplication::processEvents();
    EXPECT_FALSE(uicheck::problems(window).join(u'\n').contains(QStringLiteral("cuts it")));
}

// Needs the icon font and is skipped, not failed, on a machine without it.
TEST(ThemeLook, AnIconTheIconFontLacksGivesNoIconRoom)
{
    if (!materialicons::available())
        GTEST_SKIP() << "no Material Icons font installed";
    // A known name first: if icon() gave null for everything, the check of the unknown name would
    // pass for the wrong reason.
    EXPECT_FALSE(materialicons::icon(QStringLiteral("check"), Qt::black).isNull());
    // A name the font has no glyph for draws nothing; a button must not keep room for it.
    EXPECT_TRUE(materialicons::icon(QStringLiteral("zz_no_such_icon"), Qt::black).isNull());
}
