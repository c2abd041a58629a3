/*
 * Builds the home screen's dialogs: the paged welcome guide, the choice lists for a new book or a
 * demo, and the prompts for a title. The show and ask functions create a dialog, pass it to
 * dialogFinished() with a small function that reads the answer, and return the resulting future.
 * The choice lists write the clicked value into a shared optional before they accept, so a
 * dismissed list answers with an empty one. WelcomeGuide and BlankBookDialog keep their answer in
 * a member instead. Callers branch on the returned strings and numbers, so those values have to
 * match on both sides.
 */
#include "screens/home/home_dialogs.h"

#include "l10n/app_localizations.h"
#include "widgets/app_wordmark.h"
#include "widgets/dialog_answer.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QVBoxLayout>

namespace {

/// A dialog of the home screen that deletes itself after closing.
QDialog* homeDialog(QWidget* parent, const QString& title, int width)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    applyDialogWidth(dialog, width, parent ? parent->window() : nullptr);
    return dialog;
}

// Plain text is set explicitly because a label otherwise guesses the format: a teaser containing
// "<b>" is shown as typed and not turned into bold text.
QLabel* homeWrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

/// A clickable entry of a choice list: title and one explanation line.
QPushButton* homeChoiceEntry(const QString& glyph, const QString& title, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // The style sheet below addresses this name, so its border and background stay on the card and
    // do not spread to the labels inside.
    button->setObjectName(QStringLiteral("choiceEntry"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(glyph, button);
    // A fixed column for the glyphs, so the titles of stacked entries line up however wide the
    // single glyph is.
    icon->setFixedWidth(28);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title, button);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    texts->addWidget(t);
    // Without an explanation the second row is left out and the card gets lower, as with the AI
    // entry of the demo chooser.
    if (!text.isEmpty())
        texts->addWidget(homeWrappedText(text, button));
    layout->addLayout(texts, 1);
    // A push button works out its size from its own text and icon, which are empty here, and not
    // from a layout inside it. Without this minimum the labels would be cut off.
    button->setMinimumHeight(layout->sizeHint().height() + 8);
    // A choice card, not a filled button: its own labels carry the text, so
    // it keeps the surface colours; the hover and the focus frame mark it.
    button->setStyleSheet(QStringLiteral("#choiceEntry { text-align: left; border-radius: 10px; padding: 0;"
                                         " background: %1; border: 1px solid %2; }"
                                         "#choiceEntry:hover { border-color: %3; }"
                                         "#choiceEntry:focus { border: 2px solid %3; }")
                              .arg(uicolor::withAlpha(uicolor::primary(parent), 0.06).name(QColor::HexArgb),
                                   uicolor::outlineVariant(parent).name(), uicolor::primary(parent).name()));
    // The button has no text of its own, so a screen reader gets its name from here.
    button->setAccessibleName(title);
    return button;
}

} // namespace

// --- WelcomeGuide ----------------------------------------------------------

namespace {

/// A second accent beside the primary colour: its hue turned by a sixth.
QColor guideTertiary(const QColor& primary)
{
    QColor c = primary.toHsv();
    // Grey tones report a hue of -1, which is raised to 0 first and so ends at 60. The remainder
    // wraps around the colour circle: 330 becomes 390 and then 30. Saturation and brightness stay
    // as they are.
    return QColor::fromHsv((std::max(0, c.hue()) + 60) % 360, c.saturation(), c.value());
}

struct GuidePageTexts {
    QString glyph, title, text, tip;
};

// The order here is the order of the pages. The number of entries has to equal kPageCount, because
// the dots, the step text and the test for the last page use that constant and not this list.
QList<GuidePageTexts> guidePages(const AppLocalizations& t)
{
    return {
        {QStringLiteral("▤"), t.homeGuide1Title(), t.homeGuide1Text(), t.homeGuide1Tip()},
        {QStringLiteral("⌂"), t.homeGuide2Title(), t.homeGuide2Text(), t.homeGuide2Tip()},
        {QStringLiteral("✎"), t.homeGuide3Title(), t.homeGuide3Text(), t.homeGuide3Tip()},
        {QStringLiteral("☺"), t.homeGuide4Title(), t.homeGuide4Text(), t.homeGuide4Tip()},
        {QStringLiteral("✦"), t.homeGuide5Title(), t.homeGuide5Text(), t.homeGuide5Tip()},
        {QStringLiteral("▦"), t.homeGuide6Title(), t.homeGuide6Text(), t.homeGuide6Tip()},
        {QStringLiteral("▶"), t.homeGuide7Title(), t.homeGuide7Text(), t.homeGuide7Tip()},
        {QStringLiteral("☁"), t.homeGuide8Title(), t.homeGuide8Text(), t.homeGuide8Tip()},
    };
}

/// One page: icon in a circle, title, text and the tip box; scrolls when it does not fit.
QWidget* guidePageView(const GuidePageTexts& page, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport and its texts wrap, so sideways scrolling is not
    // needed; long pages grow downwards.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent on purpose: setWidget() at the end hands it to the scroll area,
    // which then deletes it.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 16, 24, 12);
    layout->setSpacing(10);
    const QColor primary = uicolor::primary(parent);
    auto* icon = new QLabel(page.glyph, body);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(72, 72);
    QFont iff = icon->font();
    iff.setPixelSize(36);
    icon->setFont(iff);
    // The radius is half of the fixed 72 pixel edge, which turns the square label into a circle.
    // Both numbers have to change together.
    icon->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 36px; }")
                            .arg(uicolor::withAlpha(primary, 0.18).name(QColor::HexArgb), primary.name()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = homeWrappedText(page.title, body);
    title->setAlignment(Qt::AlignHCenter);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::grown(tf, 3);
    title->setFont(tf);
    layout->addWidget(title);
    auto* text = new QLabel(body);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // Rich text is used for the line height, which plain text in a label cannot set. The page text
    // is therefore escaped first, so that a "<" in a translation shows up as a character.
    text->setText(QStringLiteral("<div style=\"line-height:145%;\">%1</div>").arg(page.text.toHtmlEscaped()));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(parent).name()));
    layout->addWidget(text);
    auto* tip = new QFrame(body);
    tip->setObjectName(QStringLiteral("guideTip"));
    // The two factors give an opacity of 0.175, a light tint that leaves the text on it readable.
    tip->setStyleSheet(QStringLiteral("#guideTip { background: %1; border-radius: 12px; }")
                           .arg(uicolor::withAlpha(guideTertiary(primary), 0.5 * 0.35).name(QColor::HexArgb)));
    auto* tl = new QHBoxLayout(tip);
    tl->setContentsMargins(12, 8, 12, 8);
    tl->addWidget(new QLabel(QStringLiteral("💡"), tip), 0, Qt::AlignTop);
    auto* tipText = homeWrappedText(page.tip, tip);
    QFont sf = tipText->font();
    sf = uifont::grown(sf, -1, 6.0);
    tipText->setFont(sf);
    tl->addWidget(tipText, 1);
    layout->addWidget(tip);
    // Takes up the spare height on short pages, so the content stays at the top instead of
    // spreading out.
    layout->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

} // namespace

// Half the window height, kept between 260 and 440: a window of 700 gives 350, one of 400 would
// give 200 and gets 260, one of 1000 would give 500 and gets 440.
int WelcomeGuide::pageAreaHeight(int windowHeight)
{
    return std::clamp(windowHeight / 2, 260, 440);
}

// Builds header, pages, dots and buttons once; showPage() later changes just their state.
// showActions decides whether the last button offers ways to a first book or simply closes the
// guide.
WelcomeGuide::WelcomeGuide(bool showActions, QWidget* parent)
    : QDialog(parent, Qt::Popup) // a popup: a click beside it closes it, answering `none`
    , m_showActions(showActions)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const QWidget* win = parent ? parent->window() : nullptr;
    setWindowTitle(t.homeGuideTitleNarrow());
    setModal(true);
    // A popup has no window frame of its own: a thin outline sets it off the window beneath.
    setObjectName(QStringLiteral("welcomeGuide"));
    // Makes Qt paint the style sheet's box for this widget, which the outline in the next step
    // relies on.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#welcomeGuide { border: 1px solid %1; }").arg(uicolor::outlineVariant(this).name()));
    applyDialogWidth(this, 560, win);
    const QColor primary = uicolor::primary(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 12); // inside the outline
    layout->setSpacing(8);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("guideHeader"));
    header->setStyleSheet(QStringLiteral("#guideHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                         "stop:0 %1, stop:1 %2); }"
                                         "#guideHeader QLabel { color: white; }")
                              .arg(primary.name(), guideTertiary(primary).name()));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 12, 8, 12);
    hl->addWidget(new PumMascot(52, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Narrow windows get the shorter title, from 600 pixels on the longer one is used. Without a
    // parent there is nothing to measure and the longer one is taken.
    const bool wide = !win || win->width() >= 600;
    m_title = new QLabel(wide ? t.homeGuideTitleWide() : t.homeGuideTitleNarrow(), header);
    QFont tf = m_title->font();
    tf.setBold(true);
    tf = uifont::grown(tf, 3);
    m_title->setFont(tf);
    texts->addWidget(m_title);
    m_step = new QLabel(header);
    texts->addWidget(m_step);
    hl->addLayout(texts, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("guideClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.homeClose());
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 16px; }"));
    connect(close, &QToolButton::clicked, this, [this] { finish(WelcomeAction::none); });
    hl->addWidget(close, 0, Qt::AlignTop);
    layout->addWidget(header);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("guidePages"));
    // Titles and pages are added in the same pass, so one index fits both m_pageTitles and the
    // stack.
    for (const GuidePageTexts& page : guidePages(t)) {
        m_pageTitles << page.title;
        m_pages->addWidget(guidePageView(page, this));
    }
    // One height for the whole stack keeps the buttons in place while paging; a longer page
    // scrolls inside it. Without a window 700 is assumed, which gives 350.
    m_pages->setFixedHeight(pageAreaHeight(win ? win->height() : 700));
    layout->addWidget(m_pages);

    auto* dots = new QHBoxLayout;
    dots->setSpacing(6);
    dots->addStretch(1);
    // Only the height is fixed here. Width and colour depend on the current page and are set by
    // showPage().
    for (int i = 0; i < kPageCount; ++i) {
        auto* dot = new QWidget(this);
        dot->setFixedHeight(7);
        m_dots << dot;
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    layout->addLayout(dots);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    m_left = new QPushButton(this);
    m_left->setFlat(true);
    // One button with two roles: on the first page it skips the guide, later it goes back.
    // showPage() changes its label by the same test, so the two must stay in step.
    connect(m_left, &QPushButton::clicked, this, [this] {
        if (m_page == 0)
            finish(WelcomeAction::none);
        else
            back();
    });
    buttons->addWidget(m_left);
    buttons->addStretch(1);
    m_next = new QPushButton(t.homeGuideNext(), this);
    m_next->setDefault(true);
    connect(m_next, &QPushButton::clicked, this, &WelcomeGuide::next);
    buttons->addWidget(m_next);
    // Shares its place with m_next: showPage() shows this one on the last page and the other on
    // the pages before it.
    m_finish = new QPushButton(showActions ? QStringLiteral("+ ") + t.homeGuideFirstBook() : t.homeGuideGo(), this);
    m_finish->setObjectName(QStringLiteral("guideFinish"));
    if (showActions) {
        m_menu = new QMenu(m_finish);
        const struct {
            QString glyph, text;
            WelcomeAction action;
        } entries[] = {
            {QStringLiteral("▤"), t.homeGuideDemo(), WelcomeAction::demoBook},
            {QStringLiteral("✦"), t.homeGuideWizard(), WelcomeAction::wizard},
            {QStringLiteral("❏"), t.homeGuideBlank(), WelcomeAction::blankBook},
        };
        for (const auto& e : entries) {
            QAction* a = m_menu->addAction(e.glyph + QStringLiteral("  ") + e.text);
            a->setData(int(e.action));
            // The action is copied into the handler, because the array of entries ends with the
            // constructor while the menu lives on.
            connect(a, &QAction::triggered, this, [this, action = e.action] { finish(action); });
        }
        // The menu opens at the button's lower left corner, translated to screen coordinates.
        // popup() returns at once; the choice comes in through the handlers connected above.
        connect(m_finish, &QPushButton::clicked, this, [this] {
            if (m_menu->isVisible())
                m_menu->hide();
            else
                m_menu->popup(m_finish->mapToGlobal(QPoint(0, m_finish->height())));
        });
    } else {
        connect(m_finish, &QPushButton::clicked, this, [this] { finish(WelcomeAction::none); });
    }
    buttons->addWidget(m_finish);
    layout->addLayout(buttons);
    // Has to come last, since it touches the stack, the step label, the three buttons and the
    // dots, which must exist by then. It also gives the left button and the step label their first
    // text.
    showPage(0);
}

QWidget* WelcomeGuide::pageArea() const
{
    return m_pages;
}

QString WelcomeGuide::pageTitle(int index) const
{
    // value() returns an empty string for an index outside the list, where at() would stop the
    // program in a debug build.
    return m_pageTitles.value(index);
}

void WelcomeGuide::next()
{
    // Stops at the last page instead of wrapping around; back() does the same at the first. These
    // two tests keep the index that showPage() receives in range.
    if (m_page < kPageCount - 1)
        showPage(m_page + 1);
}

void WelcomeGuide::back()
{
    if (m_page > 0)
        showPage(m_page - 1);
}

void WelcomeGuide::finish(WelcomeAction action)
{
    // The answer is stored before the dialog closes, because accept() and reject() trigger the
    // reading of it. `none` counts as a rejection, a chosen action as an acceptance.
    m_answer = action;
    if (action == WelcomeAction::none)
        reject();
    else
        accept();
}

// The one place that changes the page, so stack, step text, buttons and dots cannot disagree. It
// does not check the index; callers pass 0 to kPageCount - 1.
void WelcomeGuide::showPage(int index)
{
    const AppLocalizations& t = uiTexts(this);
    m_page = index;
    m_pages->setCurrentIndex(index);
    // Pages count from 0 inside and from 1 for the reader: index 0 is shown as step 1.
    m_step->setText(t.homeGuideStep(index + 1, kPageCount));
    m_left->setText(index == 0 ? t.homeGuideSkip() : t.homeGuideBack());
    const bool last = index == kPageCount - 1;
    m_next->setVisible(!last);
    m_finish->setVisible(last);
    const QColor primary = uicolor::primary(this);
    // The whole row is restyled, since the dot that was current before has to shrink again. The
    // current one becomes an 18 by 7 bar, the others stay 7 by 7.
    for (int i = 0; i < m_dots.size(); ++i) {
        const bool current = i == index;
        m_dots[i]->setFixedWidth(current ? 18 : 7);
        m_dots[i]->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                                     .arg(current ? primary.name() : uicolor::outlineVariant(this).name()));
    }
}

QFuture<WelcomeAction> showWelcomeDialog(QWidget* parent, bool showActions)
{
    return dialogFinished<WelcomeAction>(new WelcomeGuide(showActions, parent),
                                         [](WelcomeGuide& guide) { return guide.answer(); });
}

QFuture<std::optional<QString>> showNewBookSheet(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeNewBook(), 520);
    auto* layout = new QVBoxLayout(dialog);
    auto* handle = new QFrame(dialog);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(uicolor::outlineVariant(dialog).name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    // Shared because the click handlers and the final reader run after this function has returned.
    // It stays empty unless an entry is clicked, which is how a dismissed sheet is told apart.
    auto answer = std::make_shared<std::optional<QString>>();
    const struct {
        QString glyph, title, text, value;
    } entries[] = {
        {QStringLiteral("✦"), t.homeSheetWizardTitle(), t.homeSheetWizardText(), QStringLiteral("wizard")},
        {QStringLiteral("✎"), t.homeSheetAssistantTitle(), t.homeSheetAssistantText(), QStringLiteral("assistant")},
        {QStringLiteral("❏"), t.homeSheetBlankTitle(), t.homeSheetBlankText(), QStringLiteral("blank")},
    };
    for (const auto& e : entries) {
        QPushButton* b = homeChoiceEntry(e.glyph, e.title, e.text, dialog);
        b->setProperty("sheetValue", e.value);
        // The value is copied since the array of entries is gone by the time of a click. It is
        // written before accept(), as closing the dialog leads to the reading of the answer.
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, answer, value = e.value] {
            *answer = value;
            dialog->accept();
        });
        layout->addWidget(b);
    }
    return dialogFinished<std::optional<QString>>(dialog, [answer](QDialog&) { return *answer; });
}

BlankBookDialog::BlankBookDialog(QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.homeBlankDialogTitle());
    setModal(true);
    applyDialogWidth(this, 420, parent ? parent->window() : nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.homeBlankDialogTitle(), this));
    layout->addWidget(new QLabel(t.homeBlankFieldLabel(), this));
    // A ready title is filled in and selected: it can be accepted as it is, and typing replaces it
    // at once.
    m_field = new QLineEdit(t.homeNewBook(), this);
    m_field->selectAll();
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_create = new QPushButton(t.homeBlankCreate(), this);
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &BlankBookDialog::submit);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);
    connect(m_field, &QLineEdit::returnPressed, this, &BlankBookDialog::submit);
    m_field->setFocus();
}

// Stores the trimmed title and closes. An empty field is accepted and gives an empty string, so a
// caller has to test for that as well as for a missing answer.
void BlankBookDialog::submit()
{
    m_answer = m_field->text().trimmed();
    accept();
}

QFuture<std::optional<QString>> showBlankBookDialog(QWidget* parent)
{
    return dialogFinished<std::optional<QString>>(new BlankBookDialog(parent),
                                                  [](BlankBookDialog& dialog) { return dialog.answer(); });
}

// Answers with the position in `demos`, with -1 for the AI entry, or with nothing when the chooser
// is dismissed.
QFuture<std::optional<int>> showDemoChooser(QWidget* parent, const QList<DemoChoice>& demos)
{
    const AppLocalizations& t = uiTexts(parent);
    QDialog* dialog = homeDialog(parent, t.homeDemoChooserTitle(), 520);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.homeDemoChooserTitle(), dialog));
    auto answer = std::make_shared<std::optional<int>>();
    // The helper may capture by reference because it is used just within this function. The click
    // handler inside it lives longer and therefore takes copies.
    auto add = [&](const QString& glyph, const QString& title, const QString& text, int value, bool enabled) {
        QPushButton* b = homeChoiceEntry(glyph, title, text, dialog);
        b->setProperty("demoIndex", value);
        b->setEnabled(enabled);
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, answer, value] {
            *answer = value;
            dialog->accept();
        });
        layout->addWidget(b);
    };
    for (int i = 0; i < demos.size(); ++i) {
        const DemoChoice& d = demos.at(i);
        // Demos already on the shelf stay in the list but cannot be clicked. They keep their
        // number i, so the positions after them still match the caller's list.
        if (d.exists) {
            add(QStringLiteral("✓"), d.title, t.homeDemoExists(), i, false);
        } else {
            // At most two lines of the teaser.
            QString teaser = d.teaser;
            // A teaser of 140 characters stays whole; one of 141 is cut to 139 plus the ellipsis,
            // which makes 140 again.
            if (teaser.size() > 140)
                teaser = teaser.left(139) + QStringLiteral("…");
            add(QStringLiteral("▤"), d.title, teaser, i, true);
        }
    }
    auto* line = new QFrame(dialog);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    // The empty explanation leaves a card with the title alone, set apart from the numbered demos
    // by the line above.
    add(QStringLiteral("✦"), t.homeDemoAiEntry(), QString(), -1, true);
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    return dialogFinished<std::optional<int>>(dialog, [answer](QDialog&) { return *answer; });
}

// Asks for a new title, starting from the current one. An unchanged title comes back like a new
// one, so comparing the two is left to the caller.
QFuture<std::optional<QString>> askRenameTitle(QWidget* parent, const QString& current)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(t.homeRenameTitle());
    applyDialogWidth(dialog, 420, parent ? parent->window() : nullptr);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.homeRenameTitle(), dialog));
    layout->addWidget(new QLabel(t.homeRenameField(), dialog));
    auto* field = new QLineEdit(current, dialog);
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(t.homeRenameSave(), dialog);
    save->setDefault(true);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    field->setFocus();
    // The text is read from the field itself, which belongs to the dialog, so the reader has to
    // run while the dialog still exists. Saving "  Rasko " gives "Rasko", saving an empty field
    // gives an empty string, and cancelling gives no value.
    return dialogFinished<std::optional<QString>>(dialog, [field](QDialog& d) {
        return d.result() == QDialog::Accepted ? std::optional<QString>(field->text().trimmed()) : std::nullopt;
    });
}

#include "moc_home_dialogs.cpp"
