/*
 * Builds the scene editor's body and rearranges it to fit the window: navigation header, extras
 * strip, panes host and phone bar share one column. build() makes the lasting widgets, with both
 * panes already inside a hidden side-by-side split, while the strip and the phone bar wait until
 * they are needed. refresh() brings it all in line with the current scene and ends in
 * relayoutPanes(), which picks split, stacked or message from the pane width and the sides that
 * may be shown. The two panes are moved between arrangements rather than rebuilt, so their state
 * survives.
 */
#include "models/cinema_settings.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_grammar.h"
#include "screens/scene_editor/scene_illustration.h"
#include "widgets/flow_layout.h"
#include "screens/scene_editor/scene_image_pane.h"
#include "screens/scene_editor/scene_subjects_card.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/spellcheck/spell_check_service.h"
#include "widgets/ai_availability.h"
#include "widgets/layout_menu_button.h"
#include "widgets/resizable_views.h"
#include "widgets/shared_icons.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The first two widths are compared with the window's width, the other three with that of the
// panes host. A window 800 wide is between the first two and shows neither the header nor the
// phone bar.
constexpr int kNavHeaderWindowWidth = 1000;
constexpr int kPhoneWindowWidth = 600;
constexpr int kSideBySidePaneWidth = 800;
constexpr int kSideBySideLandscapeWidth = 620;
// Below this the stacked column has a margin of 12 and a gap of 8 between the sides, otherwise 20
// for both.
constexpr int kNarrowPaneWidth = 600;
constexpr int kSplitPaneMargin = 20;
const QColor kSceneHiddenOrange(0xF5, 0x7C, 0x00);
const QColor kSceneDoneGreen(0x2E, 0x7D, 0x32);

QToolButton* sceneNavButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    // The glyph alone tells a screen reader nothing, so the tip serves as the accessible name too.
    b->setAccessibleName(tip);
    b->setObjectName(QStringLiteral("sceneNavTonal"));
    b->setMinimumSize(36, 36);
    QFont f = b->font();
    f.setPixelSize(20);
    b->setFont(f);
    return b;
}

// Sets both text roles, so the colour holds whichever of them the widget paints its text with.
void sceneSetTextColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

/// A scroll area with its inner column, still empty: the pane goes in
/// (scenePaneScrollFill) once the area is at its place, so the pane's tree
/// is not moved again with every box around it.
QScrollArea* scenePaneScroll(int margin, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it.
    auto* inner = new QWidget;
    // The column is as wide as the view, never wider: the area does not
    // scroll sideways, so a pane with a wider minimum is fitted, not cut.
    inner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(margin, margin, margin, margin);
    col->setSpacing(0);
    // The stretch stays last, because the content is inserted at index 0: a short pane sits at the
    // top and the spare height falls below it.
    col->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

// Relies on the inner widget and the QVBoxLayout that scenePaneScroll() made, hence the unchecked
// cast. Use it only on such an area.
void scenePaneScrollFill(QScrollArea* scroll, QWidget* content)
{
    QWidget* inner = scroll->widget();
    // Does nothing for a pane that was created under this inner widget, as buildPanes() does it,
    // which spares the move.
    content->setParent(inner);
    static_cast<QVBoxLayout*>(inner->layout())->insertWidget(0, content);
    // Changing the parent hides a widget, so it has to be shown again here.
    content->show();
}

/// The side-by-side arrangement: the image side's scroll area on the left,
/// the text pane's on the right, both still empty.
struct ScenePaneSplit {
    ResizableSplit* split;
    QScrollArea* left;
    QScrollArea* right;
};

ScenePaneSplit scenePaneSplit(LayoutPrefs* prefs, QWidget* parent)
{
    QScrollArea* left = scenePaneScroll(kSplitPaneMargin, nullptr);
    QScrollArea* right = scenePaneScroll(kSplitPaneMargin, nullptr);
    auto* split = new ResizableSplit(QStringLiteral("split.sceneEditor"), left, right, prefs, 0.5, 0.3, 0.7, parent);
    return {split, left, right};
}

/// Puts the panes' Tab stops after every other one of the window, the image
/// side's before the text pane's, each in its own order: built in place, the
/// panes would otherwise take Tab turns where they were made, not after the
/// controls around them, as when they join the window at their first
/// arrangement.
void scenePanesTabLast(QWidget* imageSide, QWidget* textPane)
{
    QWidget* top = imageSide->window();
    QList<QWidget*> image;
    QList<QWidget*> text;
    // After the walk this is the final Tab stop outside both panes, the one the panes are chained
    // to.
    QWidget* last = nullptr;
    // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
    // the top.
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (imageSide->isAncestorOf(w))
            image << w;
        else if (textPane->isAncestorOf(w))
            text << w;
        else
            last = w;
    }
    // Relinked only after the walk, since setTabOrder() changes the chain being walked. With
    // outside stops A, B, image stops i1, i2 and text stop t1, the calls link B to i1, i1 to i2
    // and i2 to t1.
    for (QWidget* w : image + text) {
        // Null only if there is no Tab stop outside the panes; the first pane stop then simply
        // starts the sequence.
        if (last)
            QWidget::setTabOrder(last, w);
        last = w;
    }
}

} // namespace

// Fills the column from top to bottom. It has to run before refresh(), which uses the header, the
// panes and their host without a null check.
void SceneEditorBody::build()
{
    const AppLocalizations& t = uiTexts(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    buildNavHeader();
    m_column->addWidget(m_navHeader);
    m_navDivider = new QFrame(this);
    static_cast<QFrame*>(m_navDivider)->setFrameShape(QFrame::HLine);
    m_navDivider->setFixedHeight(1);
    m_column->addWidget(m_navDivider);
    // The strip of the scene's extras, under the divider, is made when a
    // scene first has any.

    m_panesHost = new QWidget(this);
    auto* host = new QVBoxLayout(m_panesHost);
    host->setContentsMargins(0, 0, 0, 0);
    m_message = new QLabel(m_panesHost);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setContentsMargins(24, 24, 24, 24);
    host->addWidget(m_message);
    // Routes the host's events, resizes among them, through this body's eventFilter(); the host's
    // width is what relayoutPanes() decides by.
    m_panesHost->installEventFilter(this);
    // The stretch gives the host the height that the bars above and below it leave over.
    m_column->addWidget(m_panesHost, 1);

    // The phone bar, last in the column, is made when a narrow window first needs it.
    buildPanes();
    Q_UNUSED(t);
}

void SceneEditorBody::buildPanes()
{
    // Both panes are built inside the side-by-side arrangement, the one a
    // desktop window shows, which waits hidden until the editor is shown at
    // its width (relayoutPanes): under the application's style sheet every
    // move of a polished widget polishes its whole tree again, and these two
    // are most of the editor. The image side comes first, then the text
    // pane, as Tab walks them; a narrow editor moves them once.
    const ScenePaneSplit built = scenePaneSplit(m_prefs, m_panesHost);
    // Kept apart from m_split until relayoutPanes() takes it over or deletes it. While it is not
    // null, no arrangement has been made yet.
    m_builtSplit = built.split;
    m_builtSplit->hide();
    // The image side: the illustration and history cards with the subjects card below.
    m_imageSide = new QWidget(built.left->widget());
    auto* imageCol = new QVBoxLayout(m_imageSide);
    imageCol->setContentsMargins(0, 0, 0, 0);
    // Made before the image pane, which takes it as a constructor argument; imageCol itself gets
    // only the image pane.
    m_subjects = new SceneSubjectsCard(m_book, m_prefs, m_visibility, m_imageSide);
    // Works on a copy, so m_env stays as it was. A hook that is already set wins; only an empty
    // one falls back to the editor's own generator or host.
    SceneImageHooks imageHooks = m_env.imageHooks;
    if (!imageHooks.generate && m_env.generateImage)
        imageHooks.generate = m_env.generateImage;
    if (!imageHooks.host)
        imageHooks.host = m_env.host;
    m_imagePane = new SceneImagePane(m_book, m_prefs, m_visibility, m_env.settings, imageHooks, m_subjects,
                                     nullptr, m_imageSide);
    imageCol->addWidget(m_imagePane);
    scenePaneScrollFill(built.left, m_imageSide);
    // The dictionary directory is the environment's if it names one, otherwise the spell checker's
    // default.
    m_textPane = new SceneTextPane(m_book, m_prefs,
                                   m_env.spellDictionaryDir.value_or(SpellCheckService::defaultDictionaryDir()),
                                   built.right->widget());
    m_textPane->grammar()->setCheck(m_env.checkGrammar);
    scenePaneScrollFill(built.right, m_textPane);
}

// Leaves the two toggles and the pill without text, since that depends on the scene:
// refreshNavHeader() fills it in whenever refresh() shows the header.
void SceneEditorBody::buildNavHeader()
{
    m_navHeader = new QWidget(this);
    auto* row = new QHBoxLayout(m_navHeader);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(4);
    auto* done = new EmojiToolButton(m_navHeader);
    done->setToolButtonStyle(Qt::ToolButtonTextOnly);
    done->setAutoRaise(true);
    connect(done, &QToolButton::clicked, this, [this] {
        // The scene is looked up at the click, not when the button is made, so the stored flag of
        // the current scene is inverted. If the scene is gone or the editor is read-only, the
        // click does nothing.
        if (const std::optional<Scene> s = m_book.sceneById(m_sceneId); s && !isReadOnly())
            m_book.sceneList().setSceneReviewed(m_sceneId, !s->reviewed);
    });
    m_doneToggle = done;
    row->addWidget(done);
    auto* hide = new EmojiToolButton(m_navHeader);
    hide->setAutoRaise(true);
    QFont hf = hide->font();
    hf.setPixelSize(18);
    hide->setFont(hf);
    connect(hide, &QToolButton::clicked, this, [this] {
        if (const std::optional<Scene> s = m_book.sceneById(m_sceneId); s && !isReadOnly())
            m_book.sceneList().setSceneHidden(m_sceneId, !s->hidden);
    });
    m_hideToggle = hide;
    row->addWidget(hide);
    row->addStretch(1);

    const AppLocalizations& t = uiTexts(this);
    // Both arrows and the pill share this parent, so one setVisible() shows or hides the whole
    // flipper.
    m_flipper = new QWidget(m_navHeader);
    auto* flip = new QHBoxLayout(m_flipper);
    flip->setContentsMargins(0, 0, 0, 0);
    flip->setSpacing(12);
    m_prev = sceneNavButton(QStringLiteral("‹"), t.sceneEdPrevShortcut(), m_flipper);
    connect(m_prev, &QAbstractButton::clicked, this, [this] { goToNeighbor(-1); });
    flip->addWidget(m_prev);
    auto* pill = new QToolButton(m_flipper);
    pill->setObjectName(QStringLiteral("scenePositionPill"));
    const QColor tint = uicolor::withAlpha(uicolor::primary(this).lighter(175), 0.45);
    pill->setStyleSheet(QStringLiteral("#scenePositionPill { background: rgba(%1,%2,%3,%4); border: none;"
                                       " border-radius: 14px; padding: 4px 12px; font-weight: 600; }")
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue())
                            .arg(tint.alphaF()));
    connect(pill, &QToolButton::clicked, this, &SceneEditorBody::openScenePicker);
    m_pill = pill;
    flip->addWidget(pill);
    m_next = sceneNavButton(QStringLiteral("›"), t.sceneEdNextShortcut(), m_flipper);
    connect(m_next, &QAbstractButton::clicked, this, [this] { goToNeighbor(1); });
    flip->addWidget(m_next);
    row->addWidget(m_flipper);
    row->addSpacing(8);
    // Remembers which variant of the menu was built, so refresh() can tell when m_moves no longer
    // matches it.
    m_layoutMenuEmbedded = (m_moves == SceneMoves::reported);
    m_layoutMenu = new LayoutMenuButton(m_visibility, m_layoutMenuEmbedded, m_navHeader);
    row->addWidget(m_layoutMenu);
}

// Called by refreshExtras() when a scene first has a label; from then on the strip is kept and
// only shown or hidden.
void SceneEditorBody::buildExtrasStrip()
{
    m_extras = new QWidget(this);
    // Placed by the divider's own index: with the header at 0 and the divider at 1, the strip goes
    // in at 2 and the panes host moves down to 3.
    m_column->insertWidget(m_column->indexOf(m_navDivider) + 1, m_extras);
    m_extras->setObjectName(QStringLiteral("sceneExtrasStrip"));
    m_extras->setAttribute(Qt::WA_StyledBackground);
    const QColor tint = uicolor::withAlpha(uicolor::primary(this).lighter(180), 0.35);
    m_extras->setStyleSheet(QStringLiteral("#sceneExtrasStrip { background: rgba(%1,%2,%3,%4); }")
                                .arg(tint.red())
                                .arg(tint.green())
                                .arg(tint.blue())
                                .arg(tint.alphaF()));
    auto* row = new QHBoxLayout(m_extras);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    auto* icon = new EmojiLabel(QStringLiteral("🎞"), m_extras);
    QFont f = icon->font();
    f.setPixelSize(18);
    icon->setFont(f);
    row->addWidget(icon, 0, Qt::AlignTop);
    // The chips have a container of their own, so refreshExtras() can empty its layout without
    // touching the icon or the designer button.
    m_extrasChips = new QWidget(m_extras);
    new FlowLayout(m_extrasChips, 6);
    row->addWidget(m_extrasChips, 1);
    auto* designer = new QPushButton(uiTexts(this).sceneEdInDesigner(), m_extras);
    designer->setFlat(true);
    connect(designer, &QPushButton::clicked, this, [this] {
        // refreshExtras() hides the button while the designer is not offered; the click asks once
        // more before it uses the host.
        if (offers(SceneEditorHost::Screen::designer))
            m_env.host->openDesigner(this, m_book, m_sceneId);
    });
    m_designerButton = designer;
    row->addWidget(designer, 0, Qt::AlignTop);
}

// Called by refresh() for the first narrow window. refreshPhoneBar() has to follow, as the
// buttons' enabled states are not set here.
void SceneEditorBody::buildPhoneBar()
{
    const AppLocalizations& t = uiTexts(this);
    m_phoneBar = new QWidget(this);
    m_column->addWidget(m_phoneBar);
    m_phoneBar->setObjectName(QStringLiteral("scenePhoneBar"));
    m_phoneBar->setAttribute(Qt::WA_StyledBackground);
    m_phoneBar->setStyleSheet(
        QStringLiteral("#scenePhoneBar { border-top: 1px solid %1; }").arg(uicolor::outlineVariant(this).name()));
    auto* row = new QHBoxLayout(m_phoneBar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_phonePrev = sceneNavButton(QStringLiteral("‹"), t.sceneEdPrev(), m_phoneBar);
    connect(m_phonePrev, &QAbstractButton::clicked, this, [this] { goToNeighbor(-1); });
    row->addWidget(m_phonePrev);
    auto* generate = new QPushButton(QStringLiteral("✨ ") + t.sceneEdGenerate(), m_phoneBar);
    generate->setObjectName(QStringLiteral("primaryButton"));
    connect(generate, &QPushButton::clicked, this, [this] {
        // The environment's generator wins over m_illustrator. With neither, refreshPhoneBar()
        // hides the button and a click would do nothing.
        if (m_env.generateImage)
            m_env.generateImage(this, m_sceneId);
        else if (m_illustrator)
            m_illustrator->generate(m_sceneId);
    });
    m_generate = generate;
    row->addWidget(generate, 1);
    m_phoneNext = sceneNavButton(QStringLiteral("›"), t.sceneEdNext(), m_phoneBar);
    connect(m_phoneNext, &QAbstractButton::clicked, this, [this] { goToNeighbor(1); });
    row->addWidget(m_phoneNext);
}

// With its three cards all switched off the image side would be an empty column, so it then counts
// as not shown.
bool SceneEditorBody::showsImageSide() const
{
    return m_book.sceneById(m_sceneId) && !isReviewerMode() &&
           (m_visibility->showSubjects() || m_visibility->showIllustration() || m_visibility->showIterations());
}

// A reviewer gets the text whatever the visibility switches say, so as long as the scene exists a
// reviewer is not left with the "all hidden" message.
bool SceneEditorBody::showsTextSide() const
{
    return m_book.sceneById(m_sceneId) && (isReviewerMode() || m_visibility->showText());
}

// The label is given a text on each relayout, even while the panes are shown, so its text counts
// only in message mode.
QString SceneEditorBody::messageText() const
{
    return m_mode == PaneMode::message ? m_message->text() : QString();
}

// isVisibleTo() tells whether the strip would show if the body did, so the answer does not depend
// on the editor being on screen.
QStringList SceneEditorBody::extrasLabels() const
{
    return m_extras && m_extras->isVisibleTo(this) ? m_extrasLabels : QStringList();
}

// Both ways out pass through relayoutPanes(), so a deleted scene gets its message too. The text
// pane is synced before refreshPhoneBar(), which reads its edits.
void SceneEditorBody::refresh()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const bool reviewer = isReviewerMode();
    const int ww = windowWidth();
    // With the scene gone there is nothing for the bars to act on. The strip and the phone bar may
    // not have been built yet, hence the null checks.
    if (!scene) {
        m_navHeader->hide();
        m_navDivider->hide();
        if (m_extras)
            m_extras->hide();
        if (m_phoneBar)
            m_phoneBar->hide();
        relayoutPanes();
        return;
    }
    if (m_layoutMenuEmbedded != (m_moves == SceneMoves::reported)) {
        // The layout menu offers "Szenenliste" only beside the book editor's list.
        auto* old = m_layoutMenu;
        m_layoutMenuEmbedded = (m_moves == SceneMoves::reported);
        m_layoutMenu = new LayoutMenuButton(m_visibility, m_layoutMenuEmbedded, m_navHeader);
        // replaceWidget() returns the old button's layout item, which now belongs to the caller.
        // The button is a separate object and is deleted on its own afterwards.
        delete m_navHeader->layout()->replaceWidget(old, m_layoutMenu);
        delete old;
    }
    m_textPane->sync(reviewer, m_book.saving().isLocked(), isReadOnly());
    // Grammar chip: only while the settings switch is on.
    m_textPane->grammar()->setSwitchedOn(m_env.settings && m_env.settings->useLanguageTool());
    m_subjects->setReadOnly(isReadOnly());
    m_subjects->refresh();
    const bool header = ww >= kNavHeaderWindowWidth;
    m_navHeader->setVisible(header);
    m_navDivider->setVisible(header);
    // A hidden header may go stale; the refresh that shows it again also fills it.
    if (header)
        refreshNavHeader();
    // Has to come before the visibility test below: it may build the strip, and it sets the labels
    // tested there.
    refreshExtras();
    if (m_extras)
        m_extras->setVisible(!reviewer && !m_extrasLabels.isEmpty());
    // A window 599 wide gets the bar and one 600 wide does not; reviewers go without it at any
    // width.
    const bool phoneBar = ww < kPhoneWindowWidth && !reviewer;
    if (phoneBar && !m_phoneBar)
        buildPhoneBar();
    if (m_phoneBar)
        m_phoneBar->setVisible(phoneBar);
    // Called even when there is no phone bar, because it also tells the image pane whether an
    // image can be generated.
    refreshPhoneBar();
    relayoutPanes();
}

void SceneEditorBody::refreshNavHeader()
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const int at = currentIndex();
    const int count = int(m_book.scenes().size());
    // A negative index means the scene has no place in the book's list. The toggles are then
    // hidden, both arrows disabled, and the pill shows the plain word instead of a position.
    const bool inList = scene && at >= 0;
    const bool readOnly = isReadOnly();
    m_doneToggle->setVisible(inList);
    m_hideToggle->setVisible(inList);
    if (inList) {
        const bool done = scene->reviewed;
        m_doneToggle->setText(done ? QStringLiteral("✔ ") + t.sceneEdDone() : QStringLiteral("○ ") + t.sceneEdOpen());
        m_doneToggle->setToolTip(done ? t.sceneEdMarkUndone() : t.sceneEdMarkDone());
        sceneSetTextColor(m_doneToggle, done ? kSceneDoneGreen : uicolor::text(this));
        m_doneToggle->setEnabled(!readOnly);
        m_hideToggle->setText(scene->hidden ? QStringLiteral("⊘") : QStringLiteral("👁"));
        m_hideToggle->setToolTip(scene->hidden ? t.sceneEdUnhide() : t.sceneEdHide());
        sceneSetTextColor(m_hideToggle, scene->hidden ? kSceneHiddenOrange : uicolor::muted(this));
        m_hideToggle->setEnabled(!readOnly);
    }
    m_flipper->setVisible(m_visibility->showSceneFlipper());
    // The index counts from 0 and the pill from 1: of five scenes the first (0) has no previous
    // one, the last (4) no next one, and its pill is given 5 of 5.
    m_prev->setEnabled(at >= 1);
    m_next->setEnabled(inList && at < count - 1);
    m_pill->setText((inList ? t.sceneEditorSceneOf(at + 1, count) : t.sceneEdScene()) + QStringLiteral("  ▾"));
}

// Collects an icon and a label for each extra of the scene, in two lists that match index for
// index, and rebuilds the chips only when the labels have changed.
void SceneEditorBody::refreshExtras()
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    QStringList labels;
    QStringList icons;
    auto add = [&](const QString& icon, const QString& label) {
        icons << icon;
        labels << label;
    };
    if (scene) {
        // Without settings both switches count as off, so a recording or a find label gets no chip
        // even if the scene has one.
        const bool voice = m_env.settings && m_env.settings->useVoiceRecordings();
        const bool findGame = m_env.settings && m_env.settings->useFindGame();
        if (voice && scene->audioFile && !scene->audioFile->isEmpty())
            add(QStringLiteral("🎤"), t.sceneEdExtraRecording());
        if (enumFromName<SceneSound>(scene->soundEffect) != SceneSound::none)
            add(QStringLiteral("🔊"), t.sceneEdExtraSound());
        if (enumFromName<SceneParticle>(scene->particleEffect) != SceneParticle::none)
            add(QStringLiteral("✧"), t.sceneEdExtraParticle());
        // The image's and the text's intro share one chip, however many of the two are set.
        if (enumFromName<IntroEffect>(scene->imageEffect) != IntroEffect::none ||
            enumFromName<IntroEffect>(scene->textEffect) != IntroEffect::none)
            add(QStringLiteral("◐"), t.sceneEdExtraIntro());
        if (findGame && !scene->findLabel.trimmed().isEmpty())
            add(QStringLiteral("🔍"), t.sceneEdExtraFindGame());
        if (scene->blankBefore || scene->blankAfter)
            add(QStringLiteral("▯"), t.sceneEdExtraBlank());
        if (scene->hidden)
            add(QStringLiteral("⊘"), t.sceneEdExtraHidden());
    }
    // No strip is made for a scene without extras. Once there is one, an empty list goes on, so
    // that the previous scene's chips are cleared.
    if (!m_extras && labels.isEmpty())
        return;
    if (!m_extras)
        buildExtrasStrip();
    // Stands before the early return, since the designer may come or go while the labels stay the
    // same.
    m_designerButton->setVisible(offers(SceneEditorHost::Screen::designer));
    // Comparing the labels is enough, as each label is added with one fixed icon.
    if (labels == m_extrasLabels)
        return;
    m_extrasLabels = labels;
    QLayout* flow = m_extrasChips->layout();
    // takeAt() only unhooks an item, so the chip and its layout item are both deleted by hand, the
    // chip first because it is reached through the item. An empty layout returns null and ends the
    // loop.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new QLabel(icons[i] + QStringLiteral(" ") + labels[i], m_extrasChips);
        chip->setObjectName(QStringLiteral("sceneExtraChip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setStyleSheet(QStringLiteral("#sceneExtraChip { border: 1px solid palette(mid); border-radius: 10px;"
                                           " padding: 2px 8px; }"));
        flow->addWidget(chip);
    }
}

void SceneEditorBody::refreshPhoneBar()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    // Judged by what the edits hold right now, not by the stored scene. Either the text or the
    // idea is enough, and blanks alone count as empty.
    const bool canGenerate = scene && (!m_textPane->textEdit()->toPlainText().trimmed().isEmpty() ||
                                       !m_textPane->ideaEdit()->toPlainText().trimmed().isEmpty());
    // Stands before the early return, as the image pane needs this in wide windows without a phone
    // bar too.
    m_imagePane->setCanGenerate(canGenerate);
    if (!m_phoneBar)
        return;
    const int at = currentIndex();
    const int count = int(m_book.scenes().size());
    m_phonePrev->setEnabled(at >= 1);
    m_phoneNext->setEnabled(at >= 0 && at < count - 1);
    // Hidden when there is nothing to generate with; only disabled when AI buttons are off, the
    // editor is read-only, both edits are empty or this scene's image is already being generated.
    m_generate->setVisible(bool(m_env.generateImage) || m_illustrator);
    m_generate->setEnabled(aiButtonsEnabled(this) && !isReadOnly() && canGenerate &&
                           !m_book.imageJobs().isGeneratingScene(m_sceneId));
}

void SceneEditorBody::relayoutPanes()
{
    const AppLocalizations& t = uiTexts(this);
    const bool hasScene = m_book.sceneById(m_sceneId).has_value();
    const bool image = showsImageSide();
    const bool text = showsTextSide();
    const int paneWidth = m_panesHost->width();
    const QWidget* w = window();
    const bool landscape = w && w->width() > w->height();
    PaneMode mode = PaneMode::message;
    if (hasScene && (image || text)) {
        // A landscape window splits earlier: a host 700 wide gets two panes in a 1200 by 700
        // window, but one column in a 700 by 1100 one.
        const bool wideEnough = paneWidth >= kSideBySidePaneWidth || (landscape && paneWidth >= kSideBySideLandscapeWidth);
        // A split needs both sides; a single side is stacked even in a wide window.
        mode = image && text && wideEnough ? PaneMode::split : PaneMode::stacked;
    }
    const bool narrow = paneWidth < kNarrowPaneWidth;
    // Holds what the arrangement depends on, so a resize from 900 to 1000 changes nothing and
    // moves no pane. From 610 to 590 `narrow` flips, and the column is built again with its
    // smaller margins.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(mode)).arg(image).arg(text).arg(narrow);
    // Set before the early return, because both messages give the same key: when the scene is
    // deleted while all is hidden, only this line changes what is shown.
    m_message->setText(!hasScene ? t.sceneEdDeleted() : t.sceneEdAllHidden());
    // Nothing is arranged before the editor is shown: its width is not yet
    // the one it will have.
    if (key == m_arrangementKey || !isVisible())
        return;
    // Recorded only past the visibility check, so a call made while the editor is hidden does not
    // pass for a finished arrangement.
    m_arrangementKey = key;
    m_mode = mode;
    // Take the panes out of the old arrangement before it goes; they keep
    // their fields, focus histories and cards across the change.
    const bool textHadFocus = m_textPane->isAncestorOf(QApplication::focusWidget());
    // Hiding and moving the pane takes the focus from it, so the widget is noted here and given
    // the focus back at the end.
    QWidget* focused = textHadFocus ? QApplication::focusWidget() : nullptr;
    // The first side-by-side arrangement is the one the panes were built in.
    const bool firstArrangement = m_builtSplit != nullptr;
    const bool builtInPlace = mode == PaneMode::split && firstArrangement;
    if (!builtInPlace) {
        // Parks both panes under the host, which outlives the arrangement; left in place, they
        // would be deleted with their old scroll areas. A side the new arrangement does not take
        // up stays hidden here.
        for (QWidget* pane : {static_cast<QWidget*>(m_textPane), m_imageSide}) {
            pane->hide();
            pane->setParent(m_panesHost);
        }
        // If the first arrangement is not a split, the waiting one has no further use. On later
        // calls this is null and the delete does nothing.
        delete m_builtSplit;
        m_builtSplit = nullptr;
    }
    // Deleting the widget also takes it out of the host's layout. m_split and m_stackedScroll
    // point to the same object when set, so they are cleared with it.
    delete m_arrangement;
    m_arrangement = nullptr;
    m_split = nullptr;
    m_stackedScroll = nullptr;
    m_message->setVisible(mode == PaneMode::message);
    if (builtInPlace) {
        // Leaves m_builtSplit null, so later calls neither take this for the first arrangement nor
        // delete the split through the old pointer.
        m_split = std::exchange(m_builtSplit, nullptr);
        m_arrangement = m_split;
    } else if (mode == PaneMode::split) {
        // Coming back to side by side from another arrangement needs a new split, as the earlier
        // one was deleted.
        const ScenePaneSplit split = scenePaneSplit(m_prefs, m_panesHost);
        scenePaneScrollFill(split.left, m_imageSide);
        scenePaneScrollFill(split.right, m_textPane);
        m_split = split.split;
        m_arrangement = m_split;
    } else if (mode == PaneMode::stacked) {
        const int margin = narrow ? 12 : kSplitPaneMargin;
        m_stackedScroll = scenePaneScroll(margin, m_panesHost);
        auto* column = new QWidget;
        auto* col = new QVBoxLayout(column);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // The empty column goes in first, so the panes join a tree that is already in place.
        scenePaneScrollFill(m_stackedScroll, column);
        if (image) {
            m_imageSide->setParent(column);
            col->addWidget(m_imageSide);
            m_imageSide->show();
        }
        if (image && text)
            col->addSpacing(narrow ? 8 : 20);
        if (text) {
            m_textPane->setParent(column);
            col->addWidget(m_textPane);
            m_textPane->show();
        }
        m_arrangement = m_stackedScroll;
    }
    // Null in message mode, where the label alone fills the host.
    if (m_arrangement) {
        m_panesHost->layout()->addWidget(m_arrangement);
        // At its place before it is shown, so the panes come up at their width.
        m_arrangement->setGeometry(m_panesHost->contentsRect());
        m_arrangement->show();
    }
    // Done once, whichever mode comes first. The flag was taken early because m_builtSplit is null
    // by now in either case.
    if (firstArrangement)
        scenePanesTabLast(m_imageSide, m_textPane);
    // The pane was moved, not rebuilt, so the noted widget still exists. If the text side is no
    // longer shown, the focus is not given back.
    if (focused && m_textPane->isVisibleTo(this))
        focused->setFocus(Qt::OtherFocusReason);
}
