/*
 * Builds the dialog for a book's page numbers, first page side, image share and ornament. A click
 * on a control goes to `change` or `setPageNumbers`, which hand the new value to the book's
 * details controller. When the book reports a change of its details, scenes or covers, `rebuild`
 * reads the settings into `m_shown` and makes the controls anew. `m_shown` is both what the
 * controls display and the base that the next change is applied to, so it has to be read before a
 * control can be used.
 */
#include "screens/storybook_designer/designer_appearance.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "records/tables.h"
#include "services/settings/layout_prefs.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/segmented_choice.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Rounds any stored share to one of the three segment ids, so one segment matches whatever the
// book holds: 65 gives 60, 66 and 75 give 70, 76 gives 80.
int imageShareSegment(int storedShare)
{
    if (storedShare >= 76)
        return 80;
    if (storedShare >= 66)
        return 70;
    return 60;
}

namespace {

// The egg leaves the switch and shares the last return with any value outside the enum, so the
// function has a symbol for every input.
QString appearanceFlourishSymbol(FlourishStyle style)
{
    switch (style) {
    case FlourishStyle::classic:
        return QStringLiteral("❦");
    case FlourishStyle::star:
        return QStringLiteral("✦");
    case FlourishStyle::leaf:
        return QStringLiteral("❧");
    case FlourishStyle::diamond:
        return QStringLiteral("◆");
    case FlourishStyle::wave:
        return QStringLiteral("≈");
    case FlourishStyle::egg:
        break;
    }
    return QStringLiteral("🥚");
}

// The layout that takes these lines has no spacing of its own; the fixed height of 20 is what
// keeps the sections apart.
QFrame* appearanceDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(20);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::outlineVariant(parent).name()));
    return line;
}

// With `note` set the text is small and muted, for explanations; otherwise it is a bold section
// heading. Both wrap, so long translations grow downwards instead of widening the dialog.
QLabel* appearanceLabel(const QString& text, bool note, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(note ? QStringLiteral("font-size:12px;color:%1;").arg(uicolor::muted(parent).name())
                          : QStringLiteral("font-size:14px;font-weight:600;"));
    return l;
}

/// The app-wide defaults when the book has no settings of its own.
LayoutPrefs& appearanceFallbackPrefs()
{
    // Made on first use and kept until the program ends, so the returned reference stays valid;
    // all dialogs without prefs share it.
    static LayoutPrefs prefs;
    return prefs;
}

} // namespace

// Builds the lasting frame of heading, scroll area and close button; `rebuild` only replaces what
// is inside `m_body`. The book is held by reference and must outlive the dialog, while `env` is
// copied.
DesignerAppearanceDialog::DesignerAppearanceDialog(BookEditorProvider& book, const SpecialPagesEnv& env,
                                                   QWidget* parent)
    : QDialog(parent), m_book(book), m_env(env)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.appearanceTitle());
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(t.appearanceTitle(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    const QWidget* window = parent ? parent->window() : nullptr;
    // Without a parent the window width is passed as 0. If `dialogWidthFor` answers 440, the body
    // is at least 432 wide and the scroll area at least 444.
    m_body->setMinimumWidth(dialogWidthFor(440, window ? window->width() : 0) - 8);
    scroll->setMinimumWidth(m_body->minimumWidth() + 12);
    outer->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(t.pageLookClose(), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(buttons);
    onBookChanged(&m_book, this, BookChange::Details | BookChange::Scenes | BookChange::Covers, &DesignerAppearanceDialog::rebuild);
    resize(500, 620);
    // Needs `m_body`, which must therefore exist by now.
    rebuild();
}

// A whole settings object is written, not just the changed field, so an outdated `m_shown` would
// write old values back over newer ones.
void DesignerAppearanceDialog::change(const CinemaSettingsChanges& changes)
{
    // From the settings of the last build: a book without settings of its own
    // gets the app-wide ones with this one change.
    m_book.details().setBookCinemaSettings(m_shown.copyWith(changes));
}

// Page numbers belong to the project's details, not to the cinema settings, hence the separate
// path past `change`.
void DesignerAppearanceDialog::setPageNumbers(bool on)
{
    BookDetailsUpdate update;
    update.showPageNumbers = on;
    m_book.details().updateBookDetails(update);
}

// Replaces all controls instead of updating them, because the ornament chips and the egg switch
// exist only for certain settings.
void DesignerAppearanceDialog::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    m_shown = m_book.details().effectiveCinemaSettings(m_env.prefs ? *m_env.prefs : appearanceFallbackPrefs());
    // The first build finds no layout and has nothing to clear away.
    if (QLayout* old = m_body->layout()) {
        for (QWidget* w : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        {
            // Deletion waits for the event loop, since a click on one of these widgets may have
            // led here and it must survive its own signal. Hiding takes the old ones off the
            // screen until then.
            w->hide();
            w->deleteLater();
        }
        // A widget accepts a new layout only once the old one is gone. Deleting the layout leaves
        // its widgets alone, which is why they are handled above.
        delete old;
    }
    // These lists and `m_egg` point to widgets about to be deleted. The chips and the egg switch
    // may not be made again below, so old pointers would otherwise remain.
    m_side.clear();
    m_share.clear();
    m_chips.clear();
    m_egg = nullptr;
    const bool locked = m_book.saving().isLocked();
    auto* column = new QVBoxLayout(m_body);
    column->setAlignment(Qt::AlignTop);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);

    m_pageNumbers = new QCheckBox(t.pageLookPageNumbers(), m_body);
    m_pageNumbers->setChecked(m_book.project().showPageNumbers);
    // `clicked` comes from the user only, whereas `toggled` would also fire on `setChecked`;
    // filling in a value thus never stores it.
    connect(m_pageNumbers, &QCheckBox::clicked, this, &DesignerAppearanceDialog::setPageNumbers);
    column->addWidget(m_pageNumbers);

    column->addWidget(appearanceDivider(m_body));
    column->addWidget(appearanceLabel(t.pageLookFirstPage(), false, m_body));
    column->addSpacing(6);
    column->addWidget(appearanceLabel(t.pageLookFirstPageNote(), true, m_body));
    column->addSpacing(8);
    // The ids "left" and "right" are not shown; the handler below gets them back and compares
    // against "right", so both places must agree.
    auto* side = new SegmentedChoice({{QStringLiteral("left"), QStringLiteral("‹ ") + t.pageLookLeft(), {}, {}},
                                      {QStringLiteral("right"), t.pageLookRight() + QStringLiteral(" ›"), {}, {}}},
                                     m_shown.firstPageRight ? QStringLiteral("right") : QStringLiteral("left"), m_body);
    m_side = side->buttons();
    connect(side, &SegmentedChoice::chosen, this, [this](const QString& v) {
        CinemaSettingsChanges c;
        c.firstPageRight = v == QLatin1String("right");
        change(c);
    });
    column->addWidget(side);

    column->addWidget(appearanceDivider(m_body));
    column->addWidget(appearanceLabel(t.pageLookImageShare(), false, m_body));
    column->addSpacing(6);
    column->addWidget(appearanceLabel(t.pageLookImageShareNote(), true, m_body));
    column->addSpacing(8);
    // The ids are the shares themselves as text, which lets the handler turn "70" into 70. A
    // stored 72 is shown as 70 and stays 72 until a segment is chosen.
    auto* share = new SegmentedChoice({{QStringLiteral("60"), t.pageLookShareNormal(), {}, {}},
                                       {QStringLiteral("70"), t.pageLookShareLarge(), {}, {}},
                                       {QStringLiteral("80"), t.pageLookShareVeryLarge(), {}, {}}},
                                      QString::number(imageShareSegment(m_shown.combinedImageShare)), m_body);
    m_share = share->buttons();
    connect(share, &SegmentedChoice::chosen, this, [this](const QString& v) {
        CinemaSettingsChanges c;
        c.combinedImageShare = v.toInt();
        change(c);
    });
    column->addWidget(share);

    column->addWidget(appearanceDivider(m_body));
    m_flourish = new QCheckBox(t.pageLookFlourish(), m_body);
    m_flourish->setChecked(m_shown.showFlourish);
    connect(m_flourish, &QCheckBox::clicked, this, [this](bool on) {
        CinemaSettingsChanges c;
        c.showFlourish = on;
        change(c);
    });
    column->addWidget(m_flourish);
    // Switching the ornaments on stores the flag, and the rebuild that follows brings up the style
    // choice.
    if (m_shown.showFlourish) {
        column->addSpacing(8);
        column->addWidget(appearanceLabel(t.pageLookFlourishStyle(), false, m_body));
        column->addSpacing(8);
        auto* chips = new QWidget(m_body);
        auto* flow = new FlowLayout(chips, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        // Counts through the enum by index, so the chips stand in enum order and the values must
        // run from 0 without gaps.
        for (int i = 0; i < enumCount<FlourishStyle>(); ++i) {
            const FlourishStyle style = FlourishStyle(i);
            auto* chip = new QPushButton(appearanceFlourishSymbol(style) + QStringLiteral("  ") + label(style), chips);
            chip->setCheckable(true);
            // No button group ties the chips together; the mark comes from `m_shown` at each
            // build.
            chip->setChecked(style == m_shown.flourish);
            // Built from the enum name rather than the label, so it does not depend on the display
            // text.
            chip->setObjectName(QStringLiteral("flourish_") + enumName(style));
            chip->setStyleSheet(QStringLiteral("QPushButton{padding:4px 10px;border:1px solid palette(mid);"
                                               "border-radius:8px;}QPushButton:checked{background:palette(highlight);"
                                               "color:palette(highlighted-text);}"));
            // Choosing the chosen ornament stores it again.
            connect(chip, &QPushButton::clicked, this, [this, style] {
                CinemaSettingsChanges c;
                c.flourish = style;
                change(c);
            });
            flow->addWidget(chip);
            m_chips << chip;
        }
        column->addWidget(chips);
        // Only the egg has a colour option; for other ornaments `m_egg` stays null, which users of
        // `eggSwitch` must expect.
        if (m_shown.flourish == FlourishStyle::egg) {
            m_egg = new QCheckBox(t.pageLookEggColorful(), m_body);
            m_egg->setChecked(m_shown.eggColorful);
            connect(m_egg, &QCheckBox::clicked, this, [this](bool on) {
                CinemaSettingsChanges c;
                c.eggColorful = on;
                change(c);
            });
            column->addWidget(m_egg);
            column->addWidget(appearanceLabel(t.pageLookEggColorfulNote(), true, m_body));
        }
    }
    // Opened from a locked book by some other way than the designer: look, don't touch.
    m_body->setEnabled(!locked);
    // The choices are made anew after the close button: Tab reaches it last.
    tabAfter(m_body, findChild<QDialogButtonBox*>());
}


// Returns as soon as the dialog is open, not when it closes, so the book has to live on while it
// is shown.
void editDesignerAppearance(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env)
{
    // Window-modal; each choice is stored as it is made, so nothing waits for the close.
    auto* dialog = new DesignerAppearanceDialog(book, env, parent);
    // No pointer is kept here, so the dialog has to delete itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_designer_appearance.cpp"
