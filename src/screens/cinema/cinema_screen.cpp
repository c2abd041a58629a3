/*
 * Shows a book as a presentation over the whole window. Buttons, keys, swipes and the paired phone
 * mostly turn into calls on the CinemaSession, which owns the playing state. Its stateChanged
 * signal comes back to refresh(), which fetches the views anew, rebuilds outdated frames, updates
 * controls and overlays and ends in place() for geometry and stacking. Zoom, the picked font, the
 * filmstrip switch and the open panels are kept in the screen itself. The constructor wires the
 * session, start() opens it and builds the widgets, and closeRoute() ends the run, after which
 * refresh() does nothing.
 */
#include "screens/cinema/cinema_screen.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include "screens/cinema/book_page.h"
#include "screens/cinema/cinema_contents_panel.h"
#include "screens/cinema/cinema_countdown.h"
#include "screens/cinema/cinema_extra_pages.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "screens/cinema/cinema_filmstrip.h"
#include "screens/cinema/cinema_font_sheet.h"
#include "screens/cinema/cinema_pager_view.h"
#include "screens/cinema/cinema_screen_parts.h"
#include "screens/cinema/find_game_overlay.h"
#include "screens/cinema/opening_effect_view.h"
#include "screens/cinema/particle_layer.h"
#include "screens/cinema/recording_overlay.h"
#include "screens/cinema/view_frame.h"
#include "services/cinema/audio_recorder.h"
#include "services/cinema/screen_wake_lock.h"
#include "utils/scene_markup.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <cmath>
#include <utility>

namespace {

// The top byte is the alpha: 0x33 is 51 of 255, so the tint covers the page at one fifth strength.
constexpr QRgb kNightTint = 0x33C2410C;
// Move time for a jump on the progress bar. A pick in the filmstrip uses the session's own page
// move time instead.
constexpr int kSeekMs = 300;
constexpr int kStripMs = CinemaSession::kPageMoveMs;

/// What a frame is built from; a frame whose description changed is built anew.
QString cinemaFrameSignature(const CinemaView& view, const QString& encodedSettings, const QString& font,
                             double aspect, int lastTextPage)
{
    // The variant index tells the kinds of view apart. Author, imprint and back cover add nothing
    // further, so for them it is the part that differs. Whatever changes the look of a built frame
    // must go in here, or refreshFrames() keeps the old frame.
    QString out = QString::number(view.index()) + u'|' + font + u'|' + encodedSettings + u'|'
        + QString::number(aspect) + u'|' + QString::number(lastTextPage);
    if (const auto* spread = std::get_if<CinemaSpreadView>(&view)) {
        out += u'|' + QString::number(spread->page);
        for (const CinemaLeafPtr& leaf : {spread->left, spread->right}) {
            // A missing leaf still leaves a mark, so a spread with just a left leaf cannot read
            // the same as one with just a right leaf.
            if (!leaf) {
                out += QStringLiteral("|-");
                continue;
            }
            // An absent image and an empty image string give the same text here, so a switch
            // between the two does not rebuild the frame.
            out += u'|' + QString::number(leaf->blank) + leaf->image.value_or(QString()) + u'#'
                + leaf->compareImage.value_or(QString()) + u'#' + leaf->text + u'#' + enumName(leaf->layout)
                + enumName(leaf->textAlign) + enumName(leaf->imageEffect) + enumName(leaf->textEffect);
        }
    } else if (const auto* cover = std::get_if<CinemaCoverView>(&view)) {
        out += cover->withDedication ? QStringLiteral("|d") : QStringLiteral("|-");
    }
    return out;
}

// The name becomes the handle by which control() can find the button later.
CinemaIconButton* cinemaButton(const QString& name, int pixels, QWidget* parent)
{
    auto* button = new CinemaIconButton(name, parent);
    button->setIconPixels(pixels);
    return button;
}

} // namespace

// The widgets of the screen, which belong to their Qt parents and not to this struct. The QPointer
// members come and go during the presentation; the plain pointers are set while the layers are
// built and then stay. For a book without scenes the stage and all that lies on it stay null.
struct CinemaScreen::Parts {
    OpeningEffectView* opening = nullptr;
    QWidget* stage = nullptr;
    CinemaVignette* vignette = nullptr;
    CinemaTint* tint = nullptr;
    QPointer<ParticleLayer> particles;
    QPointer<FindGameOverlay> findGame;
    // Index of the view the find game was built for, or -1 when there is none. A mismatch with the
    // session's index makes refreshOverlays() drop the game.
    int findGameIndex = -1;
    CinemaAutoPlayRing* ring = nullptr;
    CinemaFadeLayer* arrows = nullptr;
    CinemaIconButton* prev = nullptr;
    CinemaIconButton* next = nullptr;
    CinemaFadeLayer* controls = nullptr;
    CinemaIconButton* firstPage = nullptr;
    QWidget* topRight = nullptr;
    CinemaIconButton* read = nullptr;
    CinemaIconButton* autoPlay = nullptr;
    CinemaIconButton* contents = nullptr;
    CinemaIconButton* strip = nullptr;
    CinemaIconButton* remote = nullptr;
    CinemaIconButton* originals = nullptr;
    CinemaIconButton* settings = nullptr;
    CinemaIconButton* exit = nullptr;
    QWidget* bottomLeft = nullptr;
    CinemaIconButton* music = nullptr;
    CinemaIconButton* mute = nullptr;
    CinemaIconButton* font = nullptr;
    CinemaPillLabel* label = nullptr;
    CinemaPillLabel* time = nullptr;
    CinemaProgressBar* progress = nullptr;
    QPointer<CinemaFilmstrip> filmstrip;
    CinemaEndPanel* endPanel = nullptr;
    CinemaIconButton* pauseFab = nullptr;
    QPointer<CinemaCountdown> countdown;
    RecordingOverlay* recording = nullptr;
    CinemaEmptyNotice* empty = nullptr;
    // Read once from the book when the layers are built. It decides whether the stage exists, so
    // refresh() goes by this flag and not by the book's present scene count.
    bool empties = false;
    // The window's state before full screen, written and read by setImmersive() when the
    // environment brings no window helper.
    Qt::WindowStates windowStateBefore = Qt::WindowNoState;
};

// Gives a reference in both cases, so the page builders need not test the pointer.
const SpecialPagesEnv& CinemaScreenEnv::specialPagesOrNone() const
{
    return specialPages ? *specialPages : SpecialPagesEnv::none();
}

// Sets up the session and its signals but builds no layers. The connections must exist before
// start() calls open(), because the session may ask for full screen or for closing from there. A
// stateChanged that arrives before the layers exist is dropped by refresh().
CinemaScreen::CinemaScreen(BookEditorProvider::Ptr book, CinemaOpenOptions options, CinemaScreenEnv env,
                           QWidget* parent)
    : QWidget(parent), m_book(std::move(book)), m_env(std::move(env)), m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("cinemaScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#cinemaScreen{background:black;}"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and eventFilter() could not
    // notice a pointer that merely wanders over the screen.
    setMouseTracking(true);

    CinemaPorts ports;
    ports.timers = m_env.timers;
    ports.prefs = m_env.prefs;
    ports.audio = m_env.audio;
    // The host is optional. Without one, the wake lock and the recorder stay at their defaults in
    // the ports and default app settings apply.
    CinemaHost* host = m_env.host.get();
    ports.host = host;
    if (host) {
        ports.wakeLock = host->makeWakeLock();
        ports.recorder = host->makeRecorder();
    }
    ports.activeExit = m_env.activeExit;
    const CinemaAppSettings app = host ? host->appSettings() : CinemaAppSettings{};
    m_session = std::make_unique<CinemaSession>(m_book, std::move(options), app, std::move(ports));
    connect(m_session.get(), &CinemaSession::stateChanged, this, &CinemaScreen::refresh);
    connect(m_session.get(), &CinemaSession::immersiveRequested, this, &CinemaScreen::setImmersive);
    // An empty text means a normal end. The error is shown before closeRoute(), since the closed()
    // signal sent there may set off the deletion of this screen.
    connect(m_session.get(), &CinemaSession::closeRequested, this, [this](const QString& failure) {
        if (!failure.isEmpty())
            showError(failure);
        closeRoute();
    });
    connect(m_session.get(), &CinemaSession::remoteStateChanged, this, &CinemaScreen::pushRemoteState);
    onBookChanged(m_book.get(), this, bookchanges::allBut(BookChange::Status), &CinemaScreen::refresh);
}

CinemaScreen::~CinemaScreen()
{
    // Must come first: deleting the children can set off further events, and eventFilter() would
    // look at a screen that is half taken apart.
    qApp->removeEventFilter(this);
    disposeRemote();
    // The views read the session's clocks and report to it: they go first.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The list is a copy, so deleting a child does not disturb the loop although it changes the
    // parent's own child list.
    for (QWidget* child : children)
        delete child;
    m_session.reset();
}

// Either the environment's window helper does the whole job, or the state of the top-level window
// is changed here. In the second case the state is noted on entry, so a maximised window comes
// back maximised.
void CinemaScreen::setImmersive(bool on)
{
    QWidget* w = window();
    if (m_env.window) {
        m_env.window->setImmersive(w, on);
        return;
    }
    if (!w)
        return;
    if (on) {
        m_parts->windowStateBefore = w->windowState();
        // A window that was full screen already is left alone. The noted state then holds the full
        // screen flag, which keeps the other branch from ending a full screen that the
        // presentation did not start.
        if (!w->isFullScreen())
            w->showFullScreen();
    } else if (!(m_parts->windowStateBefore & Qt::WindowFullScreen) && w->isFullScreen()) {
        // Back to the window as it was: a maximised window stays maximised.
        w->setWindowState(m_parts->windowStateBefore);
    }
}

void CinemaScreen::showError(const QString& message)
{
    if (m_env.window)
        m_env.window->showError(this, message);
    else
        showSnack(this, message, SnackKind::error);
}

TimerSource& CinemaScreen::timers() const
{
    // Child widgets are handed this reference. The destructor deletes them in its body, before
    // m_env and the timer source it holds are released.
    return m_env.timers ? *m_env.timers : TimerSource::system();
}

void CinemaScreen::start()
{
    // Runs once; later calls return here. The session is opened first because buildLayers() reads
    // its pager, clocks, settings and countdown state. m_built is set after that, since refresh()
    // uses the parts without testing each of them.
    if (m_started)
        return;
    m_started = true;
    m_session->open();
    buildLayers();
    m_built = true;
    // The filter sits on the application because mouse events go to the child under the pointer. A
    // filter on this widget alone would miss them.
    qApp->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    refresh();
}

// ---------------------------------------------------------------- building

void CinemaScreen::buildLayers()
{
    // Builds one of two shapes: a notice for a book without scenes, or the stage with the pager,
    // effects, arrows and controls. Either one becomes the content of the opening effect view,
    // while the countdown and the recording overlay are children of the screen and so can cover
    // it.
    Parts& p = *m_parts;
    CinemaSession& s = *m_session;
    const AppLocalizations& t = uiTexts(this);
    p.empties = m_book->bookScenes().empty();
    QWidget* content = nullptr;
    if (p.empties) {
        p.empty = new CinemaEmptyNotice;
        connect(p.empty, &CinemaEmptyNotice::closeRequested, this, &CinemaScreen::closeRoute);
        content = p.empty;
    } else {
        p.stage = new QWidget;
        p.stage->setObjectName(QStringLiteral("cinemaStage"));
        p.stage->setMouseTracking(true);
        content = p.stage;
        m_pager = new CinemaPagerView(*s.pager(), timers(), p.stage);
        m_pager->setMouseTracking(true);
        // The pager view calls this when it needs a frame, so frames are made from the m_views of
        // the latest refresh().
        m_pager->setBuilder([this](int index, QWidget* parent) { return buildFrame(index, parent); });
        connect(m_pager, &CinemaPagerView::swiped, this, &CinemaScreen::swipe);
        connect(m_pager, &CinemaPagerView::doubleTapped, this, [this](QPointF at) { doubleTapZoom(at); });
        connect(m_pager, &CinemaPagerView::tappedWhileZoomed, this, &CinemaScreen::toggleZoom);
        connect(m_pager, &CinemaPagerView::panned, this, &CinemaScreen::panZoom);
        connect(m_pager, &CinemaPagerView::scaled, this, &CinemaScreen::scaleZoom);
        // During a move the position runs through fractions. Rounding lets the contents panel
        // follow the nearer view: 2.4 marks view 2 and 2.6 marks view 3.
        connect(s.pager(), &CinemaPager::positionChanged, this, [this](double position) {
            if (m_contents)
                m_contents->setCurrentIndex(int(std::lround(position)));
        });
        p.vignette = new CinemaVignette(p.stage);
        // fromRgba() keeps the alpha byte. The QColor constructor that takes a QRgb would ignore
        // it and cover the page with a solid colour.
        p.tint = new CinemaTint(QColor::fromRgba(kNightTint), p.stage);
        p.ring = new CinemaAutoPlayRing(p.stage);
        connect(p.ring, &CinemaAutoPlayRing::tapped, this, [this] { m_session->togglePause(); });
        // The ring follows the clock directly, so a tick does not cost a whole refresh(). With the
        // ring as context object, the connection ends when the ring is deleted.
        connect(&s.autoProgressClock(), &AnimationClock::valueChanged, p.ring, [this] {
            m_parts->ring->setState(m_session->autoProgressClock().value(), m_session->autoPlayDelayMs(),
                                    m_session->paused());
        });
        // The arrows get a fade layer of their own because they may stay visible while the other
        // controls are faded out.
        p.arrows = new CinemaFadeLayer(timers(), p.stage);
        p.arrows->setObjectName(QStringLiteral("cinemaArrows"));
        p.prev = cinemaButton(QStringLiteral("cinemaPrev"), 52, p.arrows);
        p.prev->setNavStyle();
        p.prev->setLook(QStringLiteral("chevron_left"), QStringLiteral("‹"), t.cinemaScrPrev(), true);
        connect(p.prev, &QToolButton::clicked, this, [this] { m_session->go(-1); });
        p.next = cinemaButton(QStringLiteral("cinemaNext"), 52, p.arrows);
        p.next->setNavStyle();
        p.next->setLook(QStringLiteral("chevron_right"), QStringLiteral("›"), t.cinemaScrNext(), true);
        connect(p.next, &QToolButton::clicked, this, [this] { m_session->go(+1); });
        buildControls();
    }
    p.opening = new OpeningEffectView(s.openClock(), s.settings().openingEffect, content, this);
    p.opening->setObjectName(QStringLiteral("cinemaOpening"));
    // The screen may be shown already: children made now must be shown themselves.
    p.opening->show();
    // Asked just once, here. When the session later says that the countdown is over, refresh()
    // removes the widget.
    if (s.showCountdown()) {
        p.countdown = new CinemaCountdown(s.settings().countdownStyle,
                                          m_env.audio ? *m_env.audio : CinemaAudio::shared(), timers(), this);
        connect(p.countdown, &CinemaCountdown::ended, this, [this] {
            if (m_session)
                m_session->onCountdownDone();
        });
        p.countdown->setObjectName(QStringLiteral("cinemaCountdown"));
        p.countdown->show();
    }
    // Stop and cancel both end the recording through the same session call; true stands for stop
    // and false for cancel.
    if (s.recordMode()) {
        p.recording = new RecordingOverlay(this);
        connect(p.recording, &RecordingOverlay::stopRequested, this, [this] { m_session->finishRecording(true); });
        connect(p.recording, &RecordingOverlay::cancelRequested, this, [this] { m_session->finishRecording(false); });
        p.recording->setObjectName(QStringLiteral("cinemaRecording"));
        p.recording->show();
    }
    place();
}

void CinemaScreen::buildControls()
{
    // Creates and connects the controls. Most icons, texts and visibilities are left to
    // refreshControls(), which start() reaches before it returns. All of them hang below one fade
    // layer, so they appear and vanish together.
    Parts& p = *m_parts;
    p.controls = new CinemaFadeLayer(timers(), p.stage);
    p.controls->setObjectName(QStringLiteral("cinemaControls"));
    QWidget* layer = p.controls;

    p.firstPage = cinemaButton(QStringLiteral("cinemaFirstPage"), 34, layer);
    connect(p.firstPage, &QToolButton::clicked, this, [this] { m_session->goToFirstPage(); });

    p.topRight = new QWidget(layer);
    p.topRight->setObjectName(QStringLiteral("cinemaTopRight"));
    auto* row = new QHBoxLayout(p.topRight);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    p.read = cinemaButton(QStringLiteral("cinemaRead"), 34, p.topRight);
    p.autoPlay = cinemaButton(QStringLiteral("cinemaAutoPlay"), 34, p.topRight);
    p.contents = cinemaButton(QStringLiteral("cinemaContents"), 24, p.topRight);
    p.strip = cinemaButton(QStringLiteral("cinemaStrip"), 24, p.topRight);
    p.remote = cinemaButton(QStringLiteral("cinemaRemote"), 24, p.topRight);
    p.originals = cinemaButton(QStringLiteral("cinemaOriginals"), 24, p.topRight);
    p.settings = cinemaButton(QStringLiteral("cinemaSettings"), 24, p.topRight);
    p.exit = cinemaButton(QStringLiteral("cinemaExit"), 24, p.topRight);
    // The order in this list is the order on screen. The layout gives no room to hidden buttons,
    // so refreshControls() can hide some without leaving gaps.
    for (CinemaIconButton* b : {p.read, p.autoPlay, p.contents, p.strip, p.remote, p.originals, p.settings, p.exit})
        row->addWidget(b);
    connect(p.read, &QToolButton::clicked, this, [this] { m_session->toggleReading(); });
    connect(p.autoPlay, &QToolButton::clicked, this, [this] { m_session->toggleAutoPlay(); });
    connect(p.contents, &QToolButton::clicked, this, [this] { openTableOfContents(); });
    connect(p.strip, &QToolButton::clicked, this, [this] { toggleFilmstrip(); });
    connect(p.remote, &QToolButton::clicked, this, [this] { openRemote(); });
    connect(p.originals, &QToolButton::clicked, this, [this] { toggleOriginals(); });
    connect(p.settings, &QToolButton::clicked, this, [this] { openSettings(); });
    connect(p.exit, &QToolButton::clicked, this, [this] { m_session->exitCinema(); });

    p.bottomLeft = new QWidget(layer);
    p.bottomLeft->setObjectName(QStringLiteral("cinemaBottomLeft"));
    p.bottomLeft->setAttribute(Qt::WA_StyledBackground);
    p.bottomLeft->setStyleSheet(QStringLiteral("#cinemaBottomLeft{background:rgba(0,0,0,115);border-radius:20px;}"));
    auto* pill = new QHBoxLayout(p.bottomLeft);
    pill->setContentsMargins(6, 2, 6, 2);
    pill->setSpacing(0);
    p.music = cinemaButton(QStringLiteral("cinemaMusic"), 24, p.bottomLeft);
    p.mute = cinemaButton(QStringLiteral("cinemaMute"), 24, p.bottomLeft);
    p.font = cinemaButton(QStringLiteral("cinemaFont"), 24, p.bottomLeft);
    for (CinemaIconButton* b : {p.music, p.mute, p.font})
        pill->addWidget(b);
    connect(p.music, &QToolButton::clicked, this, [this] { m_session->toggleMusic(); });
    connect(p.mute, &QToolButton::clicked, this, [this] { m_session->toggleMute(); });
    connect(p.font, &QToolButton::clicked, this, [this] { pickFont(); });

    p.label = new CinemaPillLabel(QStringLiteral("cinemaLabel"), 14, layer);
    p.time = new CinemaPillLabel(QStringLiteral("cinemaTime"), 12, layer);
    p.progress = new CinemaProgressBar(layer);
    connect(p.progress, &CinemaProgressBar::seekRequested, this, &CinemaScreen::seekTo);
    p.endPanel = new CinemaEndPanel(layer);
    connect(p.endPanel, &CinemaEndPanel::restartRequested, this, &CinemaScreen::restartFromEnd);
    connect(p.endPanel, &CinemaEndPanel::closeRequested, this, [this] { m_session->exitCinema(); });
    p.pauseFab = cinemaButton(QStringLiteral("cinemaPauseFab"), 28, layer);
    p.pauseFab->setFloatingStyle();
    connect(p.pauseFab, &QToolButton::clicked, this, [this] { m_session->togglePause(); });
}

QString CinemaScreen::fontFamilyShown() const
{
    // A font picked in the sheet wins over the book's own. It is held by this screen and is not
    // written to the book here.
    return family(m_fontOverride.value_or(m_book->details().bookFont()));
}

// Turns the view at the index into its pages and wraps them in one frame. An index outside m_views
// gives null, so the pager view must cope with a missing frame.
ViewFrame* CinemaScreen::buildFrame(int index, QWidget* parent)
{
    if (index < 0 || index >= int(m_views.size()))
        return nullptr;
    const CinemaView& view = m_views[size_t(index)];
    const CinemaSettings& settings = m_session->settings();
    const double aspect = cinema_view::pageAspect(m_book->project());
    const QString font = fontFamilyShown();
    QList<QWidget*> pages;
    bool doubleWidth = false;
    double gap = 0;
    TimerSource& clock = timers();
    if (const auto* spread = std::get_if<CinemaSpreadView>(&view)) {
        const int n = spread->page;
        const std::vector<std::optional<BookPageInput>> inputs = pageInputs(index);
        // The slot is dereferenced untested. This works because pageInputs() fills a slot when its
        // leaf exists and is not blank, the same condition under which the branches below ask for
        // it. Both places must change together.
        const auto bookPage = [&](size_t slot) { return new BookPage(*inputs.at(slot), clock); };
        // A lone combined leaf makes a single page. Other spreads take two halves with a gap, even
        // when one leaf is missing.
        if (!spread->right && spread->left && cinema_flow::isCombinedLeaf(*spread->left)) {
            pages << bookPage(0);
        } else {
            doubleWidth = true;
            gap = cinema_view::kSpreadGap;
            // A missing left leaf is treated like a blank one and still gets the page number. With
            // spread page 4, the left half is number 4 and the right half number 5.
            if (!spread->left || spread->left->blank)
                pages << new BlankPage(n, font, settings);
            else
                pages << bookPage(0);
            // A right half without a leaf gets neither number nor settings, unlike a leaf that
            // exists and is blank.
            if (!spread->right)
                pages << new BlankPage(std::nullopt, font, std::nullopt);
            else if (spread->right->blank)
                pages << new BlankPage(n + 1, font, settings);
            else
                pages << bookPage(1);
        }
    } else if (const auto* cover = std::get_if<CinemaCoverView>(&view)) {
        // A cover with a dedication is two pages wide, but the gap stays 0, so the pages touch.
        pages << new CinemaCoverPage(*m_book);
        if (cover->withDedication) {
            pages << new CinemaDedicationPage(*m_book);
            doubleWidth = true;
        }
    } else if (std::holds_alternative<CinemaAuthorView>(view)) {
        pages << new CinemaAuthorPage(*m_book, m_env.specialPagesOrNone());
    } else if (std::holds_alternative<CinemaImprintView>(view)) {
        pages << new CinemaImprintPage(*m_book, m_env.specialPagesOrNone());
    } else {
        // Catches what is left of the variant. A new kind of view would land here too and be drawn
        // as a back cover until it gets a branch of its own.
        pages << new CinemaBackCoverPage(*m_book);
    }
    auto* frame = new ViewFrame(pages, aspect, doubleWidth, gap, index, parent);
    frame->setObjectName(QStringLiteral("cinemaFrame%1").arg(index));
    // Must be made from the same values as in refreshFrames(). If the two differed, the frame
    // would count as outdated on each refresh and be rebuilt again and again.
    frame->setSignature(cinemaFrameSignature(view, settings.encode(), font, aspect, lastTextPage()));
    // Comes after setSignature(), because the key includes the signature. Storing it now spares
    // the new pages a second, identical input from applyPageInputs().
    frame->setProperty("pageInputs", pageInputsKey(frame));
    // The zoom belongs to the current view; neighbours that the pager view builds ahead stay
    // unzoomed.
    frame->setZoom(m_zoomed && index == m_session->index(), m_zoomMatrix);
    return frame;
}

int CinemaScreen::lastTextPage() const
{
    // Gives the page number, counted from 1, of the last leaf that is not blank and has text, or 0
    // if there is none. For the leaves text, image, text, blank the loop ends with last = 2 and
    // the result is 3.
    const std::vector<CinemaLeafPtr> leaves = cinema_flow::leaves(m_session->bookState());
    int last = -1;
    for (int i = 0; i < int(leaves.size()); ++i)
        if (!leaves[size_t(i)]->blank && cinema_flow::isTextLeaf(*leaves[size_t(i)]))
            last = i;
    return last + 1;
}

QString CinemaScreen::pageInputsKey(const ViewFrame* frame) const
{
    // Describes the part of the page inputs that moves while a view stays. Frames other than the
    // current one report -1 for the spoken word, so a step from word to word leaves that part of
    // their key as it was. The signature must stay the last argument: it contains book text, and a
    // "%1" in that text would be replaced by a later arg().
    const CinemaSession& s = *m_session;
    const bool current = frame->index() == s.index();
    // Only what changes while a view stays is compared; the rest is in the signature.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(current && !s.showCountdown())
        .arg(s.paused())
        .arg(current && s.reading())
        .arg(s.spokenWord().active)
        .arg(current ? s.spokenWord().start : -1)
        .arg(current ? s.spokenWord().end : -1)
        .arg(current && s.holdRightTypewriter())
        .arg(quintptr(s.activeKen()))
        .arg(frame->signature());
}

// Makes the inputs for the book pages of a spread. There are two slots in each case, left then
// right; an empty slot means that no BookPage stands there, because the leaf is missing or blank
// or the view is no spread. A single combined page uses slot 0.
std::vector<std::optional<BookPageInput>> CinemaScreen::pageInputs(int index) const
{
    std::vector<std::optional<BookPageInput>> out(2);
    if (index < 0 || index >= int(m_views.size()))
        return out;
    const auto* spread = std::get_if<CinemaSpreadView>(&m_views[size_t(index)]);
    if (!spread)
        return out;
    CinemaSession& s = *m_session;
    const bool current = index == s.index();
    const Project& project = m_book->project();
    const int lastText = lastTextPage();
    const bool single = !spread->right && spread->left && cinema_flow::isCombinedLeaf(*spread->left);
    // The callback below is stored in the pages and may be called late, so it holds a guarded
    // pointer and checks both the screen and its session.
    QPointer<CinemaScreen> self(const_cast<CinemaScreen*>(this));
    const auto input = [&](const CinemaLeafPtr& leaf, int pageNumber, bool leftOfDouble, int textOffset,
                           bool waitsForLeft) {
        BookPageInput in;
        in.leaf = leaf;
        in.settings = s.settings();
        in.fontFamily = fontFamilyShown();
        in.lineHeight = project.lineHeight;
        in.allowDropCap = project.dropCap;
        // Hyphenation is switched on for German books alone.
        in.hyphenate = enumFromName<BookLanguage>(project.language) == BookLanguage::de;
        in.pageNumber = pageNumber;
        in.motionIndex = pageNumber;
        in.isLastTextPage = pageNumber == lastText;
        in.ken = s.activeKen();
        // While the countdown runs, the current page is not active yet. The end of the countdown
        // changes the key in pageInputsKey(), and that brings the page its new input.
        in.active = current && !s.showCountdown();
        in.paused = s.paused();
        in.reading.reading = s.reading() && current;
        in.reading.spokenActive = s.spokenWord().active;
        in.reading.textOffset = textOffset;
        in.reading.spokenStart = current ? s.spokenWord().start : -1;
        in.reading.spokenEnd = current ? s.spokenWord().end : -1;
        in.waitForLeft = waitsForLeft;
        // The session learns which half reports. The right half of a spread and a single page both
        // pass false.
        in.onTypewriterStatus = [self, leftOfDouble](bool running) {
            if (!self || !self->m_session)
                return;
            self->m_session->onTypewriterStatus(running, leftOfDouble);
        };
        return in;
    };
    const int n = spread->page;
    if (single) {
        out[0] = input(spread->left, n, false, 0, false);
        return out;
    }
    if (spread->left && !spread->left->blank)
        out[0] = input(spread->left, n, true, 0, false);
    if (spread->right && !spread->right->blank) {
        // Spoken positions run through the text of both pages, so the right page has to know where
        // its part starts. That is the left text's length without markup, plus one character
        // between the two. With 11 plain characters on the left the offset is 12, and a word at 12
        // to 17 covers the first five characters on the right. Without text on the left it stays
        // 0.
        int offset = 0;
        if (spread->left && !spread->left->blank && cinema_flow::isTextLeaf(*spread->left))
            offset = int(markupToPlain(spread->left->text).size()) + 1;
        out[1] = input(spread->right, n + 1, false, offset, current && s.holdRightTypewriter());
    }
    return out;
}

void CinemaScreen::applyPageInputs(ViewFrame* frame)
{
    // Passes new inputs to the pages of a frame that stays. When the key is unchanged nothing is
    // sent, so a refresh for another reason does not touch the pages.
    const QString key = pageInputsKey(frame);
    if (frame->property("pageInputs").toString() == key)
        return;
    frame->setProperty("pageInputs", key);
    const std::vector<std::optional<BookPageInput>> inputs = pageInputs(frame->index());
    const QList<QPointer<QWidget>>& pages = frame->pages();
    // Blank pages, covers and pages already deleted fail the cast and are skipped. The limit of 2
    // matches the two slots from pageInputs().
    for (int slot = 0; slot < int(pages.size()) && slot < 2; ++slot)
        if (auto* page = qobject_cast<BookPage*>(pages.value(slot).data()); page && inputs[size_t(slot)])
            page->setInput(*inputs[size_t(slot)]);
}

// ---------------------------------------------------------------- refreshing

void CinemaScreen::refresh()
{
    // Does nothing before the layers are built, after closing, or when the session is no longer
    // mounted. The views are fetched first because the later steps index into m_views, and place()
    // comes last because new texts change the size of the widgets it arranges.
    if (!m_built || m_closed || !m_session || !m_session->isMounted())
        return;
    m_views = m_session->views();
    if (m_shownIndex != m_session->index()) {
        // Every change of view leaves the zoom.
        m_shownIndex = m_session->index();
        m_zoomed = false;
        m_zoomMatrix = QTransform();
    }
    // Without scenes there are no stage, pager or controls, so these calls would run into null
    // parts.
    if (!m_parts->empties) {
        refreshFrames();
        refreshControls();
        refreshOverlays();
    }
    if (m_parts->countdown && !m_session->showCountdown()) {
        // This can be reached from the countdown's own ended signal, so the widget must outlive
        // the current call. The pointer is cleared at once so that place() no longer raises it.
        m_parts->countdown->deleteLater();
        m_parts->countdown = nullptr;
    }
    if (m_parts->recording)
        m_parts->recording->setRecording(m_session->recording());
    if (m_contents)
        m_contents->setCurrentIndex(m_session->index());
    place();
}

void CinemaScreen::refreshFrames()
{
    if (!m_pager)
        return;
    const CinemaSettings& settings = m_session->settings();
    // The pager view learns the new count before frames are looked up, so the loops below and its
    // own range agree.
    m_pager->setCount(int(m_views.size()));
    m_pager->setTransition(settings.transition);
    m_pager->setZoomed(m_zoomed);
    const double aspect = cinema_view::pageAspect(m_book->project());
    const QString font = fontFamilyShown();
    const int lastText = lastTextPage();
    const QString encoded = settings.encode();
    // Outdated frames are collected first and rebuilt afterwards, by index. Changed settings, a
    // new font or a new page shape reach the signature of each view and renew all built frames; a
    // new spoken word does not and goes through applyPageInputs().
    QList<int> stale;
    for (int i = 0; i < int(m_views.size()); ++i) {
        ViewFrame* frame = m_pager->frame(i);
        if (frame && frame->signature() != cinemaFrameSignature(m_views[size_t(i)], encoded, font, aspect, lastText))
            stale << i;
    }
    for (int i : stale)
        m_pager->rebuild(i);
    m_pager->sync();
    // The frames are looked up again because rebuild() and sync() may have replaced or added some.
    // Views without a built frame give null.
    for (int i = 0; i < int(m_views.size()); ++i) {
        if (ViewFrame* frame = m_pager->frame(i)) {
            applyPageInputs(frame);
            frame->setZoom(m_zoomed && i == m_session->index(), m_zoomMatrix);
        }
    }
}

void CinemaScreen::refreshControls()
{
    // Derives the look of the controls from the session on each call, so the buttons keep no state
    // of their own that could drift. Only the filmstrip switch comes from the screen.
    Parts& p = *m_parts;
    CinemaSession& s = *m_session;
    const AppLocalizations& t = uiTexts(this);
    const int count = int(m_views.size());
    const int index = s.index();
    const bool record = s.recordMode();
    const CinemaSettings& settings = s.settings();
    const QColor amber(0xFFC107);

    p.controls->setShown(s.controlsVisible());
    // Without auto-play the arrows stay. With auto-play they come and go with the other controls.
    p.arrows->setShown(!s.autoPlay() || s.controlsVisible());
    p.prev->setVisible(index > 0);
    p.next->setVisible(index < count - 1);

    p.firstPage->setVisible(index > 0);
    p.firstPage->setLook(QStringLiteral("first_page"), QStringLiteral("⏮"), t.cinemaScrToStart(), true);

    // Recording hides both button groups, the exit button included. The recording overlay offers
    // stop and cancel instead.
    p.topRight->setVisible(!record);
    p.read->setVisible(s.appSettings().useRecordings && s.bookHasNarration());
    p.read->setLook(QStringLiteral("record_voice_over"), QStringLiteral("🗣"),
                    s.reading() ? t.cinemaScrReadStop() : t.cinemaScrRead(), s.reading());
    p.autoPlay->setLook(s.autoPlay() ? QStringLiteral("pause_circle") : QStringLiteral("play_circle"),
                        s.autoPlay() ? QStringLiteral("⏸") : QStringLiteral("▶"),
                        s.autoPlay() ? t.cinemaScrAutoPlayStop() : t.cinemaScrAutoPlay(), s.autoPlay());
    p.contents->setVisible(count >= 2);
    p.contents->setLook(QStringLiteral("toc"), QStringLiteral("☰"), t.cinemaScrContents(), false);
    p.strip->setLook(QStringLiteral("view_carousel"), QStringLiteral("▤"),
                     m_showFilmstrip ? t.cinemaScrStripHide() : t.cinemaScrStripShow(), m_showFilmstrip);
    p.remote->setVisible(s.appSettings().remoteEnabled);
    p.remote->setLook(QStringLiteral("smartphone"), QStringLiteral("📱"), t.cinemaScrRemote(), remoteHosted());
    p.originals->setVisible(m_book->sceneImages().hasAnyOriginal());
    if (s.showOriginals())
        p.originals->setLook(QStringLiteral("star"), QStringLiteral("★"), t.cinemaScrOriginalsOff(), true, amber);
    else
        p.originals->setLook(QStringLiteral("star_border"), QStringLiteral("☆"), t.cinemaScrOriginalsOn(), false);
    // Without a sheet to show there is nothing to open.
    p.settings->setVisible(bool(m_env.showSettings));
    p.settings->setLook(QStringLiteral("tune"), QStringLiteral("⚙"), t.cinemaScrSettings(), false);
    p.exit->setLook(QStringLiteral("close"), QStringLiteral("✕"), t.cinemaScrExit(), false);

    p.bottomLeft->setVisible(!record);
    if (settings.musicOn)
        p.music->setLook(QStringLiteral("music_note"), QStringLiteral("♪"), t.cinemaScrMusicOff(), false);
    else
        p.music->setLook(QStringLiteral("music_off"), QStringLiteral("♪̸"), t.cinemaScrMusicOn(), false);
    if (s.sound().muted())
        p.mute->setLook(QStringLiteral("volume_off"), QStringLiteral("🔇"), t.cinemaScrUnmute(), true, amber);
    else
        p.mute->setLook(QStringLiteral("volume_up"), QStringLiteral("🔊"), t.cinemaScrMuteAll(), false);
    p.font->setLook(QStringLiteral("text_fields"), QStringLiteral("A"), t.cinemaScrFontButton(), false);

    p.label->setText(index >= 0 && index < count ? cinema_flow::label(m_views[size_t(index)], t) : QString());
    p.label->adjustSize();

    p.progress->setVisible(count >= 2);
    // The last view has to reach 1, so the divisor is count - 1: with 5 views, index 2 gives 0.5
    // and index 4 gives 1. The test for two views also prevents a division by zero.
    p.progress->setValue(count >= 2 ? double(index) / double(count - 1) : 0);
    p.time->setVisible(settings.showRemainingTime && count >= 2);
    // isVisible() would be false whenever the layer above is hidden. isVisibleTo() asks about the
    // label's own setting, so the text is up to date when the controls return.
    if (p.time->isVisibleTo(p.controls)) {
        double total = 0;
        double elapsed = 0;
        for (int i = 0; i < count; ++i) {
            const double seconds = cinema_flow::viewSeconds(m_views[size_t(i)], s.settings());
            total += seconds;
            // Elapsed time is the sum over the views before the current one. With five views of 10
            // seconds each and index 2, that is 20 of 50.
            if (i < index)
                elapsed += seconds;
        }
        p.time->setText(cinema_flow::fmtTime(elapsed) + QStringLiteral(" / ") + cinema_flow::fmtTime(total));
        p.time->adjustSize();
    }
    // Appears on the last view, but not in a book with a single view, where the first view would
    // already be the last.
    p.endPanel->setVisible(index == count - 1 && count >= 2 && !record);
    p.pauseFab->setVisible(s.reading());
    p.pauseFab->setLook(s.paused() ? QStringLiteral("play_arrow") : QStringLiteral("pause"),
                        s.paused() ? QStringLiteral("▶") : QStringLiteral("⏸"),
                        s.paused() ? t.cinemaScrResume() : t.cinemaScrPause(), true);

    if (m_showFilmstrip) {
        // The strip receives its views when it is made, so a different count calls for a new one.
        // With an equal count only the marked item moves.
        if (p.filmstrip && p.filmstrip->itemCount() != count) {
            delete p.filmstrip.data();
            p.filmstrip = nullptr;
        }
        if (!p.filmstrip) {
            CinemaFilmstrip::Input input;
            input.views = m_views;
            input.currentIndex = index;
            input.pageAspect = cinema_view::pageAspect(m_book->project());
            input.coverImage = m_book->covers().coverImage();
            input.backCoverImage = m_book->covers().backCoverImage();
            input.authorPhoto = m_book->covers().authorPhotoImage();
            p.filmstrip = new CinemaFilmstrip(std::move(input), timers(), p.controls);
            connect(p.filmstrip, &CinemaFilmstrip::selected, this, &CinemaScreen::selectFromFilmstrip);
            p.filmstrip->setObjectName(QStringLiteral("cinemaFilmstrip"));
            p.filmstrip->show();
        } else {
            p.filmstrip->setCurrentIndex(index);
        }
    } else if (p.filmstrip) {
        delete p.filmstrip.data();
        p.filmstrip = nullptr;
    }

    // The ring and the floating pause button share the lower right corner. They never show
    // together: the ring needs reading to be off and the button needs it to be on.
    p.ring->setVisible(s.autoPlay() && !s.reading() && !s.showCountdown());
    p.ring->setState(s.autoProgressClock().value(), s.autoPlayDelayMs(), s.paused());
}

void CinemaScreen::refreshOverlays()
{
    // Particles and the find game exist only while they are needed; the vignette and the tint stay
    // and are just hidden. A view without a current leaf has neither particles nor a game.
    Parts& p = *m_parts;
    CinemaSession& s = *m_session;
    const CinemaSettings& settings = s.settings();
    p.vignette->setVisible(settings.vignette);
    p.tint->setVisible(settings.nightMode);
    const CinemaLeafPtr leaf = cinema_flow::currentLeaf(m_views, s.index());
    // A pause removes the particle layer and the end of the pause makes a new one. While the layer
    // exists, a change of view merely sets its kind.
    const bool particles = !s.showCountdown() && !s.paused() && !s.appSettings().batterySaver && leaf
        && leaf->particle != SceneParticle::none;
    if (particles) {
        if (!p.particles) {
            p.particles = new ParticleLayer(leaf->particle, ParticleVariant::cinema, timers(), p.stage);
            p.particles->setObjectName(QStringLiteral("cinemaParticles"));
            p.particles->setAttribute(Qt::WA_TransparentForMouseEvents);
            p.particles->show();
        } else {
            p.particles->setKind(leaf->particle);
        }
    } else if (p.particles) {
        delete p.particles.data();
        p.particles = nullptr;
    }
    const bool find = s.appSettings().findGameEnabled && !s.showCountdown() && leaf && leaf->hasFindGame();
    // The game goes when the view changes or the conditions fail. On the same view it is kept, so
    // a refresh does not start the search over. Deleting a null pointer has no effect.
    if (!find || p.findGameIndex != s.index()) {
        delete p.findGame.data();
        p.findGame = nullptr;
        p.findGameIndex = -1;
    }
    // Relies on hasFindGame() being true only when both coordinates are set, as they are
    // dereferenced here. The radius may be missing and then takes the default.
    if (find && !p.findGame) {
        // A new game on every view ("find-" + index).
        p.findGame = new FindGameOverlay(leaf->findLabel, *leaf->findX, *leaf->findY,
                                         leaf->findRadius.value_or(FindGameOverlay::kDefaultRadius), timers(), p.stage);
        connect(p.findGame, &FindGameOverlay::targetFound, this, [this] {
            if (m_session)
                m_session->sound().playSceneSound(SceneSound::sparkle);
        });
        p.findGame->setObjectName(QStringLiteral("find-%1").arg(s.index()));
        p.findGame->show();
        p.findGameIndex = s.index();
    }
}

void CinemaScreen::place()
{
    // Gives the widgets their size and, by the order of the raise() calls, their stacking. The
    // overlays that cover the screen come first, the font sheet topmost among them. It can run at
    // any time, since parts not yet built are null and a missing stage ends it early.
    Parts& p = *m_parts;
    if (p.opening)
        p.opening->setGeometry(rect());
    if (p.countdown) {
        p.countdown->setGeometry(rect());
        p.countdown->raise();
    }
    if (p.recording) {
        p.recording->setGeometry(rect());
        p.recording->raise();
    }
    if (m_contents) {
        m_contents->setGeometry(rect());
        m_contents->raise();
    }
    if (m_fontSheet) {
        m_fontSheet->setGeometry(rect());
        m_fontSheet->raise();
    }
    if (!p.stage)
        return;
    const QRect all = p.stage->rect();
    const int w = all.width();
    const int h = all.height();
    // Bottom to top: pager, vignette, tint, particles, find game, ring, arrows, controls.
    m_pager->setGeometry(all);
    for (QWidget* layer : {static_cast<QWidget*>(p.vignette), static_cast<QWidget*>(p.tint),
                           static_cast<QWidget*>(p.particles.data()), static_cast<QWidget*>(p.findGame.data())}) {
        if (!layer)
            continue;
        layer->setGeometry(all);
        layer->raise();
    }
    if (p.findGame && p.findGame->hintButton())
        p.findGame->hintButton()->raise();
    p.ring->move(w - 18 - p.ring->width(), h - 18 - p.ring->height());
    p.ring->raise();
    p.arrows->setGeometry(all);
    p.arrows->raise();
    // Sizes are settled before the positions, because the positions are worked out from the width
    // and height.
    p.prev->adjustSize();
    p.next->adjustSize();
    p.prev->move(14, (h - p.prev->height()) / 2);
    p.next->move(w - 14 - p.next->width(), (h - p.next->height()) / 2);
    // Follows the moves, since the layer spans the whole stage and its mask has to match where the
    // buttons are now.
    p.arrows->updateMask();

    p.controls->setGeometry(all);
    p.controls->raise();
    // The open filmstrip takes the lowest 104 pixels, and the items at the bottom move up for it.
    // With a height of 800 the strip starts at 696, and the lower edge of the label goes from 784
    // to 684.
    const bool strip = m_showFilmstrip && p.filmstrip;
    p.progress->setGeometry(0, 0, w, p.progress->height());
    p.firstPage->adjustSize();
    p.firstPage->move(12, 20);
    p.topRight->adjustSize();
    p.topRight->move(w - 12 - p.topRight->width(), 20);
    p.time->adjustSize();
    p.time->move((w - p.time->width()) / 2, 10 + CinemaProgressBar::kBarHeight);
    p.bottomLeft->adjustSize();
    p.bottomLeft->move(16, h - (strip ? 116 : 16) - p.bottomLeft->height());
    p.label->adjustSize();
    p.label->move((w - p.label->width()) / 2, h - (strip ? 116 : 16) - p.label->height());
    p.endPanel->adjustSize();
    // Stands on top of the label and therefore needs its height, which was settled just above. Its
    // lower edge meets the label's upper edge, or lies 4 pixels higher when the filmstrip is open.
    p.endPanel->move((w - p.endPanel->width()) / 2, h - (strip ? 112 : 8) - p.endPanel->height() - p.label->height() - 8);
    p.pauseFab->move(w - 16 - p.pauseFab->width(), h - (strip ? 120 : 16) - p.pauseFab->height());
    if (p.filmstrip)
        p.filmstrip->setGeometry(0, h - 104, w, 104);
    p.controls->updateMask();
}

void CinemaScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Called directly because refresh() returns early before start() is done. The pager gets its
    // new geometry here, ahead of the sync() that works with it.
    place();
    if (m_pager)
        m_pager->sync();
    refresh();
}

// ---------------------------------------------------------------- input

void CinemaScreen::keyPressEvent(QKeyEvent* event)
{
    // The session has the first say. Keys it does not take go to QWidget, which ignores them, so
    // they travel on to the parent.
    if (m_session && m_session->onKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CinemaScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Sees the events of the whole application and picks pointer events on this screen and its
    // descendants to tell the session that the user is active. It does not consume them, so the
    // buttons still get their clicks.
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::HoverMove: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget)) && m_session && m_session->isMounted())
            m_session->bumpControls();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- zoom

void CinemaScreen::doubleTapZoom(std::optional<QPointF> at)
{
    // Leaves the zoom if there is one, otherwise zooms in with a matrix worked out from the tapped
    // point and the size of the screen.
    if (m_zoomed) {
        m_zoomed = false;
        m_zoomMatrix = QTransform();
    } else {
        m_zoomed = true;
        m_zoomMatrix = cinema_view::zoomMatrix(at, size());
    }
    applyZoom();
}

// Ends the zoom whatever the state was. It is connected to a tap on a zoomed page, where leaving
// is the one direction needed.
void CinemaScreen::toggleZoom()
{
    m_zoomed = false;
    m_zoomMatrix = QTransform();
    applyZoom();
}

void CinemaScreen::scaleZoom(double factor, QPointF at)
{
    if (!m_zoomed || factor <= 0)
        return;
    const double scale = cinema_view::zoomScale(m_zoomMatrix);
    // The limit applies to the total zoom and not to the single step. From scale 2 a factor of 1.5
    // asks for 3; if the maximum were 2.5, k would become 1.25.
    const double next = std::clamp(scale * factor, cinema_view::kMinZoom, cinema_view::kMaxZoom);
    const double k = next / scale;
    // Qt applies these from left to right: move the point to the origin, scale, move back. The
    // point under the fingers thus stays where it is, while the earlier zoom and pan are kept.
    m_zoomMatrix = m_zoomMatrix * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(k, k)
        * QTransform::fromTranslate(at.x(), at.y());
    applyZoom();
}

void CinemaScreen::panZoom(QPointF delta)
{
    if (!m_zoomed)
        return;
    // Added after the scaling, so the drag counts in screen pixels: 10 pixels of finger movement
    // shift the page by 10 at any zoom.
    m_zoomMatrix = m_zoomMatrix * QTransform::fromTranslate(delta.x(), delta.y());
    applyZoom();
}

void CinemaScreen::applyZoom()
{
    // Touches the pager and the current frame without a full refresh(), as pinching and dragging
    // call it in quick succession.
    if (!m_pager)
        return;
    m_pager->setZoomed(m_zoomed);
    if (ViewFrame* frame = m_pager->frame(m_session->index()))
        frame->setZoom(m_zoomed, m_zoomMatrix);
}

void CinemaScreen::swipe(int direction)
{
    // While zoomed, a swipe does not turn the page.
    if (m_zoomed || !m_session)
        return;
    m_session->go(direction > 0 ? +1 : -1);
}

// ---------------------------------------------------------------- moves

void CinemaScreen::seekTo(double fraction)
{
    // Counts the session's present views instead of the copy from the latest refresh, so the
    // target fits the book as it is now. Landing on the current view starts no move.
    const int count = int(m_session->views().size());
    const int target = cinemaSeekTarget(fraction, count);
    if (target != m_session->index())
        m_session->userMoveTo(target, kSeekMs);
}

void CinemaScreen::selectFromFilmstrip(int index)
{
    if (index != m_session->index())
        m_session->userMoveTo(index, kStripMs);
}

void CinemaScreen::restartFromEnd()
{
    m_session->restartFromEnd();
}

void CinemaScreen::toggleFilmstrip()
{
    // This switch belongs to the screen and the session sends no signal for it, so the refresh
    // must be asked for here.
    m_showFilmstrip = !m_showFilmstrip;
    refresh();
}

void CinemaScreen::toggleOriginals()
{
    m_session->toggleOriginals();
}

// ---------------------------------------------------------------- panels and sheets

void CinemaScreen::openTableOfContents()
{
    const std::vector<CinemaView> views = m_session->views();
    // A single view gives nothing to choose from, and a second panel is not opened over the first.
    if (views.size() < 2 || m_contents)
        return;
    CinemaContentsPanel::Input input;
    input.views = views;
    // Takes the nearer view during a running move, by the same rounding that updates the panel
    // afterwards.
    input.currentIndex = m_pager ? int(std::lround(m_pager->position())) : m_session->index();
    input.pageAspect = cinema_view::pageAspect(m_book->project());
    // The panel receives a pointer into the environment, which this screen keeps until after its
    // children are deleted.
    input.specialPages = &m_env.specialPagesOrNone();
    m_contents = new CinemaContentsPanel(*m_book, std::move(input), timers(), this);
    connect(m_contents, &CinemaContentsPanel::selected, this, [this](int index) {
        if (m_session)
            m_session->goToIndex(index);
    });
    place();
}

void CinemaScreen::pickFont()
{
    if (m_fontSheet)
        return;
    const BookFont current = m_fontOverride.value_or(m_book->details().bookFont());
    m_fontSheet = new CinemaFontSheet(current, this);
    connect(m_fontSheet, &CinemaFontSheet::chosen, this, &CinemaScreen::applyFont);
    place();
}

void CinemaScreen::applyFont(BookFont font)
{
    if (m_closed)
        return;
    // The font is part of the frame signature, so this refresh rebuilds the frames already made.
    m_fontOverride = font;
    refresh();
}

void CinemaScreen::openSettings()
{
    // Without a settings sheet from the environment there is nothing to open, and the flag
    // prevents a second sheet.
    if (!m_env.showSettings || m_settingsOpen)
        return;
    CinemaSession& s = *m_session;
    // Auto-play or reading in progress is paused while the sheet is open. A presentation the user
    // had paused is left out, so closing the sheet does not start it.
    const bool wasRunning = !s.paused() && (s.autoPlay() || s.reading());
    if (wasRunning)
        s.togglePause();
    CinemaScreenEnv::SettingsHandlers handlers;
    handlers.settings = s.settings();
    handlers.perBook = s.usesBookSettings();
    handlers.perBookEditable = s.canEditBook();
    // The sheet may outlive the screen, so its handlers go through a guarded pointer and do
    // nothing once the screen is gone.
    QPointer<CinemaScreen> self(this);
    handlers.onChanged = [self](const CinemaSettings& settings) {
        if (self && self->m_session)
            self->m_session->applySettings(settings);
    };
    handlers.onPerBookChanged = [self](bool on) {
        if (self && self->m_session)
            self->m_session->setUsesBookSettings(on);
    };
    handlers.onMusicPreview = [self](bool playing) {
        if (self && self->m_session)
            self->m_session->sound().musicPreview(playing);
    };
    // Set before the call, because the closing handler may run inside it and its reset must not be
    // overwritten.
    m_settingsOpen = true;
    // The handler resumes only what was paused above. It asks for paused() again because the
    // presentation may have been resumed meanwhile, for example from the phone, and the toggle
    // would then stop it.
    m_env.showSettings(this, handlers, [self, wasRunning] {
        if (!self)
            return;
        self->m_settingsOpen = false;
        // The keyboard comes back to the presentation, or Escape and the arrow
        // keys would go nowhere once the sheet has closed.
        self->activateWindow();
        self->setFocus(Qt::OtherFocusReason);
        // The presentation may have closed meanwhile.
        if (wasRunning && !self->m_closed && self->m_session && self->m_session->isMounted()
            && self->m_session->paused())
            self->m_session->togglePause();
    });
}

// ---------------------------------------------------------------- remote

bool CinemaScreen::remoteHosted() const
{
    return m_remote != nullptr;
}

void CinemaScreen::openRemote()
{
    const AppLocalizations& t = uiTexts(this);
    const auto fail = [this, &t] { showError(t.cinemaScrRemoteNeedsCloud()); };
    CinemaRemoteLink* link = m_env.remote.get();
    if (!link || !link->available()) {
        fail();
        return;
    }
    // Later calls reuse the channel and show the same code. If hosting fails, m_remote stays null
    // and the next click tries again.
    if (!m_remote) {
        // One code for the whole presentation; the channel goes when it closes.
        QPointer<CinemaScreen> self(this);
        m_remote = link->host([self](RemoteAction action) {
            if (self)
                self->onRemoteCommand(action);
        });
        if (!m_remote) {
            fail();
            return;
        }
        // The remote button shows whether a channel is open, so it has to be redrawn.
        refresh();
    }
    pushRemoteState();
    link->showPairing(this, m_remote->code());
}

void CinemaScreen::onRemoteCommand(RemoteAction action)
{
    // Commands arrive from outside at any time, also when the presentation is closing, hence the
    // same checks as in pushRemoteState().
    if (m_closed || !m_session || !m_session->isMounted())
        return;
    CinemaSession& s = *m_session;
    switch (action) {
    case RemoteAction::prev:
        s.go(-1, s.viewCount());
        break;
    case RemoteAction::next:
        s.go(+1, s.viewCount());
        break;
    case RemoteAction::first:
        s.jumpToStart();
        break;
    case RemoteAction::restart:
        // Auto-play and reading are ended before the jump, so the start is shown at rest. Reading
        // has just a toggle, and calling it while off would switch it on.
        s.stopAutoPlay();
        if (s.reading())
            s.toggleReading();
        s.jumpToStart();
        break;
    case RemoteAction::toggleAutoplay:
        s.toggleAutoPlay();
        break;
    case RemoteAction::togglePause:
        s.togglePause();
        break;
    case RemoteAction::toggleRead:
        if (s.bookHasNarration())
            s.toggleReading();
        break;
    }
    // Also after a command that changed nothing: the phone learns the state.
    pushRemoteState();
}

RemoteState CinemaScreen::remoteState() const
{
    const CinemaSession& s = *m_session;
    const std::vector<CinemaView> views = s.views();
    const AppLocalizations& t = uiTexts(this);
    RemoteState state;
    state.index = s.index();
    state.count = qint64(views.size());
    state.autoPlay = s.autoPlay();
    state.paused = s.paused();
    state.reading = s.reading();
    if (!views.empty()) {
        // The labels need a valid position, so the index is clamped here, while state.index passes
        // on the raw value. With 5 views and index 4 there is no next view and the phone gets the
        // end text.
        const int at = std::clamp(s.index(), 0, int(views.size()) - 1);
        state.label = cinema_flow::label(views[size_t(at)], t);
        state.nextLabel = at + 1 < int(views.size()) ? cinema_flow::label(views[size_t(at + 1)], t)
                                                     : t.cinemaScrNextEnd();
    }
    // Views without a leaf leave the note at its default.
    if (const CinemaLeafPtr leaf = cinema_flow::currentLeaf(views, s.index()))
        state.note = leaf->presenterNote;
    return state;
}

void CinemaScreen::pushRemoteState()
{
    // Also linked to the session's signal, so it is called when no phone is involved and then ends
    // here.
    if (!m_remote || m_closed || !m_session || !m_session->isMounted())
        return;
    // Not waited for: a lost state is made good by the next one.
    (void)m_remote->broadcastState(remoteState());
}

void CinemaScreen::disposeRemote()
{
    // Called from closeRoute() and again from the destructor. The reset below makes the second
    // call do nothing.
    if (!m_remote)
        return;
    (void)m_remote->dispose();
    m_remote.reset();
}

// ---------------------------------------------------------------- leaving

void CinemaScreen::closeRoute()
{
    if (m_closed)
        return;
    // Set before anything else so that calls set off by the closing find the screen closed. The
    // signal comes last, since its receiver may delete the screen, and no member is used after it.
    m_closed = true;
    disposeRemote();
    emit closed();
}

CinemaPagerView* CinemaScreen::pagerView() const
{
    return m_pager;
}

CinemaContentsPanel* CinemaScreen::contentsPanel() const
{
    return m_contents;
}

CinemaFontSheet* CinemaScreen::fontSheet() const
{
    return m_fontSheet;
}

QWidget* CinemaScreen::control(const QString& name) const
{
    // Searches all descendants by object name and gives null if there is no match, for instance
    // for the filmstrip while it is hidden.
    return findChild<QWidget*>(name);
}

// Opens the presentation over the window of the given widget and returns without waiting for its
// end. The book must already be held by a shared pointer, because shared_from_this() hands a share
// of it to the screen.
void openCinemaScreen(QWidget* context, BookEditorProvider& book, const CinemaScreenOptions& options,
                      const CinemaScreenEnv& env, std::function<void()> closed)
{
    // Called once: when the presentation has closed, or at once when it never opened.
    auto ended = std::make_shared<std::function<void()>>(std::move(closed));
    // The function is taken out before it is called, so a second end(), even one from inside the
    // call, finds nothing left to run. An empty function is allowed.
    auto end = [ended] {
        if (const std::function<void()> f = std::exchange(*ended, nullptr))
            f();
    };
    // At most one presentation at a time.
    if (env.activeExit && env.activeExit->isOpen())
        return end();
    CinemaOpenOptions open;
    open.initialSceneId = options.startSceneId;
    open.startAtCover = options.startAtCover;
    open.forceCountdown = options.forceCountdown;
    open.noCountdown = options.noCountdown;
    open.autoPlay = options.autoPlay;
    open.readAloud = options.readAloud;
    // A recording belongs to one scene. Without a scene nothing opens, and the caller is told at
    // once.
    if (options.recordMode) {
        if (!options.startSceneId)
            return end();
        open.recordSceneId = options.startSceneId;
    }
    QWidget* window = context ? context->window() : nullptr;
    QPointer<CinemaScreen> screen = new CinemaScreen(book.shared_from_this(), std::move(open), env, window);
    if (window) {
        screen->setGeometry(window->rect());
        // The presentation covers the window as long as it is open.
        struct Follow : QObject {
            QPointer<CinemaScreen> screen;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Resize && screen)
                    screen->setGeometry(static_cast<QWidget*>(watched)->rect());
                return false;
            }
        };
        // The screen owns the helper, so both go together, and Qt drops an event filter when its
        // object is deleted. It returns false, so the window still handles its own resize.
        auto* follow = new Follow;
        follow->screen = screen;
        follow->setParent(screen);
        window->installEventFilter(follow);
    } else {
        screen->resize(1280, 800);
    }
    // Deleted with the window too; either way the caller hears of it once.
    QObject::connect(screen, &QObject::destroyed, end);
    screen->show();
    screen->raise();
    // Runs after the connection to destroyed, so the caller is told even when the start fails. The
    // screen may be gone afterwards, which is why the guarded pointer is tested next.
    screen->start();
    if (!screen)
        return;
    // If it closed during start(), the closed signal was sent before the connection below existed.
    // The screen is deleted here instead, and the destroyed signal informs the caller.
    if (screen->isClosed()) {
        delete screen.data();
        return;
    }
    // closed() is sent from within the screen's own code, so the deletion waits for the event
    // loop.
    QObject::connect(screen, &CinemaScreen::closed, screen, [screen] {
        if (screen)
            screen->deleteLater();
    });
}

#include "moc_cinema_screen.cpp"
