/*
 * Shows and edits the settings of a cinema presentation in a dark sheet placed at the bottom edge
 * of a window. The sheet works on its own copy, m_s: a control's handler changes one field of a
 * fresh copy and passes it to update(), which stores it, calls refresh() and emits changed().
 * During building, controls leave closures in m_refreshers, and refresh() runs them to bring
 * values, texts and row visibility back in line with m_s. Music previews run beside this through
 * m_previewed and a player made on first use. Closing the dialog leads to finish(), which takes
 * the result, ends a preview and then emits closed().
 */
#include "screens/cinema/cinema_settings_sheet.h"
#include "theme/app_style.h"

#include "l10n/app_localizations.h"
#include "services/cinema/cinema_audio.h"
#include "services/cinema/cinema_page_flow.h"
#include "services/settings/layout_prefs.h"
#include "theme/app_theme.h"
#include "theme/material_icons.h"
#include "widgets/flourish/flourish.h"
#include "widgets/resizable_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSheetMaxWidth = 820;
// Share of the parent window's height, or of the screen's when there is no parent, that the dialog
// may fill at most.
constexpr double kSheetMaxHeightShare = 0.8;
constexpr int kPreviewIconSize = 22;
/// Light green of a running preview's stop button.
constexpr QRgb kPreviewStopColor = 0xFF9CCC65;
/// Data role of a music row: the track index.
constexpr int kSheetTrackRole = Qt::UserRole + 1;

// Rounds halves away from zero, so 2.5 gives "3".
QString sheetWhole(double v) { return QString::number(std::lround(v)); }

// Takes a share, not a percentage: 0.3 gives "30 %".
QString sheetPercent(double v) { return sheetWhole(v * 100) + QStringLiteral(" %"); }

QString sheetOneDecimal(double v)
{
    // German decimal comma, always one decimal ("0,5 s", "1,0 s").
    return QString::number(v, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" s");
}

QString endBehaviorSheetLabel(const AppLocalizations& t, CinemaEndBehavior b)
{
    // A value outside the three enumerators falls through to the empty string below, so the combo
    // box would show a blank entry instead of failing.
    switch (b) {
    case CinemaEndBehavior::stop:
        return t.cinemaSheetEndStop();
    case CinemaEndBehavior::restart:
        return t.cinemaSheetEndRestart();
    case CinemaEndBehavior::nextBook:
        return t.cinemaSheetEndNextBook();
    }
    return {};
}

// Builds the dark theme anew on each call from the application's current highlight colour. The
// constructor uses it for both palette and style, so the two share one seed.
AppThemeData sheetTheme()
{
    // The presentation is dark: the sheet takes the dark tones of the theme's hue.
    const QRgb seed = QApplication::palette().color(QPalette::Highlight).rgba();
    return AppTheme::dark(seed, std::nullopt);
}

QPalette sheetPalette()
{
    return sheetTheme().palette();
}

QLabel* cinemaSheetCaption(const QString& text, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps characters such as "<" in a translation visible instead of having QLabel
    // take them for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A muted caption gets a palette of its own. That sets WA_SetPalette, by which the constructor
    // later knows to adjust the palette instead of replacing it, which would lose the 70 %
    // opacity.
    if (muted) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, uicolor::withAlpha(p.color(QPalette::WindowText), 0.7));
        label->setPalette(p);
    }
    return label;
}

// Takes its colour from the parent's palette at the moment of the call, so a later palette change
// does not recolour the pixmap. Without the icon font the label stays empty but still takes its
// place in the row.
QLabel* cinemaSheetIcon(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    if (materialicons::available())
        label->setPixmap(materialicons::pixmap(name, parent->palette().color(QPalette::WindowText), 20));
    return label;
}

/// Draws each music row's preview button at the right and reports a click on it
/// without choosing the row.
class MusicPreviewDelegate : public QStyledItemDelegate {
public:
    // The callback is asked anew at each paint. The delegate keeps no playing state itself, so
    // whoever changes that state has to have the list's viewport repainted.
    MusicPreviewDelegate(std::function<std::optional<CinemaMusic>()> playing, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_playing(std::move(playing))
    {
    }

    // Shared by painting and click detection, so the spot that reacts stays the spot that is
    // drawn. For a row 200 wide and 30 high at the origin, right() is 199 and the centre's y is
    // 14, which puts the button at x 171, y 3 with a size of 22 by 22.
    static QRect buttonRect(const QRect& row)
    {
        return QRect(row.right() - kPreviewIconSize - 6, row.center().y() - kPreviewIconSize / 2, kPreviewIconSize,
                     kPreviewIconSize);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shortened = option;
        // Ends the row's text 34 pixels before the right edge. In a row 200 wide that is x 165, a
        // few pixels short of the button at 171, so a long title does not run under it.
        shortened.rect.setRight(option.rect.right() - kPreviewIconSize - 12);
        QStyledItemDelegate::paint(painter, shortened, index);
        const auto track = static_cast<CinemaMusic>(index.data(kSheetTrackRole).toInt());
        // With no preview running the optional is empty and equals no track, so the row shows the
        // play symbol.
        const bool playing = m_playing() == track;
        const QColor color = playing ? QColor::fromRgba(kPreviewStopColor) : option.palette.color(QPalette::Text);
        const QString icon = playing ? QStringLiteral("stop_circle") : QStringLiteral("play_circle");
        if (materialicons::available())
            painter->drawPixmap(buttonRect(option.rect), materialicons::pixmap(icon, color, kPreviewIconSize));
        else
            painter->drawText(buttonRect(option.rect), Qt::AlignCenter, playing ? QStringLiteral("■") : QStringLiteral("▶"));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Adds the same 34 pixels that paint() takes away, so a list sized by this hint has room
        // for the whole title.
        size.setWidth(size.width() + kPreviewIconSize + 12);
        size.setHeight(std::max(size.height(), kPreviewIconSize + 8));
        return size;
    }

private:
    std::function<std::optional<CinemaMusic>()> m_playing;
};

/// Catches clicks on a row's preview button before the drop-down takes them
/// as a choice (installed after the drop-down's own filter, so it runs first).
class MusicPreviewClicks : public QObject {
public:
    // Becomes a child of the view and is deleted with it, so the caller need not keep the pointer.
    // The filter sits on the viewport because item views receive their mouse events there.
    MusicPreviewClicks(QAbstractItemView* view, std::function<void(CinemaMusic)> toggle)
        : QObject(view)
        , m_view(view)
        , m_toggle(std::move(toggle))
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        // The position is relative to the viewport, the same coordinates that indexAt() and
        // visualRect() use, so scrolling needs no correction.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = m_view->indexAt(pos);
        if (!index.isValid() || !MusicPreviewDelegate::buttonRect(m_view->visualRect(index)).contains(pos))
            return false;
        // Only the release toggles, while press and double-click are just swallowed. A double
        // click arrives as press, release, double-click, release and therefore toggles twice.
        if (type == QEvent::MouseButtonRelease) {
            m_toggle(static_cast<CinemaMusic>(index.data(kSheetTrackRole).toInt()));
            // Repaints the rows so that the delegate asks again which track is playing.
            m_view->viewport()->update();
        }
        // Stops the event here: the drop-down neither selects the row nor closes, and several
        // tracks can be tried in one go.
        return true;
    }

private:
    QAbstractItemView* m_view;
    std::function<void(CinemaMusic)> m_toggle;
};

} // namespace

// ---------------------------------------------------------------- pure helpers

CinemaSettingsTarget cinemaSettingsTargetFor(bool usesBookSettings, bool bookReadOnly)
{
    // The read-only flag counts only when the book has settings of its own. Without them changes
    // belong to the app defaults, even for a read-only book.
    if (!usesBookSettings)
        return CinemaSettingsTarget::appDefaults;
    return bookReadOnly ? CinemaSettingsTarget::presentation : CinemaSettingsTarget::book;
}

QString cinemaDisplaySummary(const CinemaSettings& s)
{
    return sheetWhole(s.textMargin) + QStringLiteral(" px · ") + label(s.flourish);
}

QString cinemaEffectsSummary(const AppLocalizations& t, const CinemaSettings& s)
{
    // The order of these checks decides what the summary names, because only the first three
    // entries are shown. A new effect placed near the end appears only when few others are on.
    QStringList on;
    if (s.pageTurnEffect)
        on << t.cinemaSheetPageTurnEffect();
    if (s.kenBurns)
        on << t.cinemaSheetKenBurns();
    if (s.vignette)
        on << t.cinemaSheetVignette();
    // Stopping is the plain case and is not listed; another end behaviour counts as one entry.
    if (s.endBehavior != CinemaEndBehavior::stop)
        on << endBehaviorSheetLabel(t, s.endBehavior);
    if (s.nightMode)
        on << t.cinemaSheetNightMode();
    if (s.typewriter)
        on << t.cinemaSheetTypewriter();
    if (s.countdown)
        on << t.cinemaSheetCountdown();
    if (on.isEmpty())
        return QStringLiteral("—");
    if (on.size() <= 3)
        return on.join(QStringLiteral(" · "));
    // With page turn, Ken Burns, vignette and night mode on, the first three are named and " …"
    // stands for the fourth.
    return on.mid(0, 3).join(QStringLiteral(" · ")) + QStringLiteral(" …");
}

QString cinemaPlaybackSummary(const CinemaSettings& s)
{
    return sheetWhole(s.autoPlaySeconds) + QStringLiteral(" s") + (s.musicOn ? QStringLiteral(" · ♪") : QString());
}

double cinemaPageSecondsForWords(const CinemaSettings& s, int words)
{
    // The sheet has no formula of its own for the page time, so the example text follows whatever
    // cinema_flow computes.
    return cinema_flow::secondsForWords(words, s);
}

QString cinemaTempoExample(const AppLocalizations& t, const CinemaSettings& s)
{
    // Works out the example for a page of 10 words and one of 60, so the effect of the time per
    // word can be seen while the slider moves.
    const auto secs = [&s](int words) -> QString { return sheetWhole(cinemaPageSecondsForWords(s, words)) + QStringLiteral(" s"); };
    return t.cinemaTempoExample(secs(10), secs(60));
}

// ---------------------------------------------------------------- the sheet

CinemaSettingsSheet::CinemaSettingsSheet(CinemaSettingsSheetOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_s(m_options.settings)
    , m_perBook(m_options.perBook)
{
    // The palette has to be set before build(), which reads palette() for icons, chips and group
    // bodies. The style and palette passes come after it because they need the finished widgets,
    // and refresh() comes last to fill the controls. The prefs and audio pointers in m_options are
    // used again later, so they must stay valid as long as the sheet is in use.
    setObjectName(QStringLiteral("cinemaSettingsSheet"));
    setPalette(sheetPalette());
    // The scroll area and its page are named, so they lie on the sheet's
    // dark surface whatever they inherit.
    setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#cinemaSettingsContent"
                                 " { background: %1; }")
                      .arg(palette().color(QPalette::Window).name()));
    setAutoFillBackground(true);
    build();
    // Under the application's style sheet the sheet's palette does not reach
    // the widgets inside it: each one without a palette of its own is given
    // the dark one, also in the bodies of groups not opened yet.
    QList<QWidget*> inside = findChildren<QWidget*>();
    // A body not yet adopted has no parent and is missed by findChildren(). One that a group has
    // already taken left its m_bodies entry empty and was found through the group.
    for (const auto& body : m_bodies)
        if (body)
            inside << body.get() << body->findChildren<QWidget*>();
    // The dark theme's shapes as well: the application's light ones would lay
    // light cards and fields under the sheet's light text. A style reaches
    // only the widget it is set on, so every one inside is given it, before
    // the palettes: a widget given a style takes the palette it had when
    // first polished again.
    auto* darkStyle = new AppStyle(sheetTheme().scheme);
    // setStyle() does not take ownership, so the sheet becomes the style's parent and deletes it.
    darkStyle->setParent(this);
    setStyle(darkStyle);
    for (QWidget* w : inside)
        w->setStyle(darkStyle);
    const QColor surface = palette().color(QPalette::Window);
    for (QWidget* w : inside) {
        if (!w->testAttribute(Qt::WA_SetPalette)) {
            w->setPalette(palette());
            continue;
        }
        // A palette of its own (a muted hint, a group's summary) made from
        // the light one has dark text: lightened until it reads on the sheet.
        QPalette own = w->palette();
        // Lightness runs from 0 to 255, so only text in the darker half is changed. Text that is
        // already light, such as a caption made from the sheet's palette, keeps its colour and
        // transparency.
        for (auto role : {QPalette::WindowText, QPalette::Text})
            if (own.color(role).lightness() < 128)
                own.setColor(role, uicolor::readableOn(own.color(role), surface));
        w->setPalette(own);
    }
    refresh();
}

CinemaSettingsSheet::~CinemaSettingsSheet()
{
    // Covers a sheet deleted without finish(): a running preview is still stopped and its player
    // disposed of. After finish() the call returns at once because m_closed is set.
    closeSheet();
}

CinemaSettingsSheetResult CinemaSettingsSheet::result() const
{
    // A snapshot that may be taken at any time. settingsChanged means that update() ran, not that
    // a value differs from the start: switching an effect on and off again leaves it true.
    // Settings reloaded by setPerBook() do not raise it; perBookChanged reports that case.
    CinemaSettingsSheetResult r;
    r.settings = m_s;
    r.perBook = m_perBook;
    r.settingsChanged = m_settingsChanged;
    r.perBookChanged = m_perBookChanged;
    return r;
}

void CinemaSettingsSheet::update(const CinemaSettings& next)
{
    // The new state is stored before refresh() and the signal, so a slot that calls result()
    // already sees it. Nothing compares old and new, so storing equal settings emits changed() as
    // well.
    m_s = next;
    m_settingsChanged = true;
    refresh();
    emit changed(m_s);
}

void CinemaSettingsSheet::setPerBook(bool on)
{
    // A session that may not change the book cannot give it settings of its own
    // nor take them away.
    if (m_options.bookReadOnly || on == m_perBook)
        return;
    // Switching on keeps the values shown at that moment as the starting point for the book.
    m_perBook = on;
    m_perBookChanged = true;
    if (!on) {
        // Switching off drops the values shown and goes back to the stored app settings, or to the
        // built-in defaults when no prefs were passed. changed() is not emitted for this, so a
        // listener has to handle perBookChanged(false) as well.
        m_s = m_options.prefs ? CinemaSettings::load(*m_options.prefs) : CinemaSettings{};
    }
    refresh();
    emit perBookChanged(on);
}

void CinemaSettingsSheet::togglePreview(CinemaMusic track)
{
    if (m_closed)
        return;
    // The same track again means stop. A different track goes on below and replaces the running
    // one on the same player.
    if (m_previewed == track) {
        stopPreview();
        return;
    }
    // The player is made at the first preview and kept for later ones, so a sheet where nobody
    // previews music makes none.
    if (!m_preview) {
        CinemaAudio& audio = m_options.audio ? *m_options.audio : CinemaAudio::shared();
        // When no player can be made, by exception or by a null result, the method leaves before
        // touching m_previewed, and no signal announces a preview that never began.
        try {
            m_preview = audio.makePlayer();
        } catch (...) {
            return;
        }
        if (!m_preview)
            return;
        // A track that plays to its end clears the state just like a press on stop. The connection
        // is kept so that closeSheet() can cut it before the player is torn down.
        m_previewEnd = connect(m_preview.get(), &CinemaPlayer::completed, this, [this] { stopPreview(); });
    }
    // Going straight from one track to another emits nothing here, so listeners get one true when
    // previewing begins and one false when it ends.
    const bool wasRunning = m_previewed.has_value();
    if (!wasRunning)
        emit musicPreviewChanged(true);
    // Set before playing starts: if playAsset() throws, stopPreview() finds a running preview and
    // emits the false that answers the true above.
    m_previewed = track;
    refreshPreviewButtons();
    try {
        m_preview->setLooping(false);
        // With the music volume at 0 the preview plays at 0.5, since it would otherwise be silent.
        // A stored 0.3 is used as it is.
        m_preview->playAsset(asset(track), m_s.musicVolume > 0 ? m_s.musicVolume : 0.5);
    } catch (...) {
        stopPreview();
    }
}

void CinemaSettingsSheet::stopPreview()
{
    // Makes repeated calls harmless and keeps musicPreviewChanged(false) from being emitted
    // without a preview before it.
    if (!m_previewed)
        return;
    // An error while stopping is swallowed so that the state is still cleared and the signal still
    // goes out. The player itself is kept for the next preview.
    try {
        if (m_preview)
            m_preview->stop();
    } catch (...) {
    }
    m_previewed.reset();
    if (!m_closed)
        refreshPreviewButtons();
    emit musicPreviewChanged(false);
}

void CinemaSettingsSheet::finish()
{
    const CinemaSettingsSheetResult left = result();
    // Closing ends a running preview before the presentation goes on.
    closeSheet();
    emit closed(left);
}

void CinemaSettingsSheet::closeSheet()
{
    if (m_closed)
        return;
    // Must come before the player is reset, as it still needs it to stop the track.
    stopPreview();
    m_closed = true;
    // Cut before stop() and dispose(), so that a completed signal raised by them no longer reaches
    // the sheet.
    if (m_previewEnd)
        disconnect(m_previewEnd);
    if (m_preview) {
        // Whatever stop() or dispose() throws ends here, so the reset below runs in any case and
        // no exception leaves the destructor.
        try {
            m_preview->stop();
            m_preview->dispose();
        } catch (...) {
        }
        m_preview.reset();
    }
}

void CinemaSettingsSheet::build()
{
    const AppLocalizations& t = uiTexts(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the view. With the horizontal scroll bar off, long captions
    // wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("cinemaSettingsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(6);

    auto* headingRow = new QHBoxLayout;
    auto* heading = new QLabel(t.cinemaSheetTitle(), content);
    QFont headingFont = heading->font();
    headingFont = uifont::scaled(headingFont, 1.35);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    headingRow->addWidget(heading, 1);
    auto* close = new QToolButton(content);
    close->setObjectName(QStringLiteral("cinemaSettingsClose"));
    close->setAutoRaise(true);
    close->setToolTip(t.cinemaSheetClose());
    if (materialicons::available())
        close->setIcon(materialicons::icon(QStringLiteral("close"), palette().color(QPalette::WindowText), 20));
    else
        close->setText(QStringLiteral("✕"));
    // The button only asks for closing. The dialog answers with reject(), so this path ends in
    // finish() like the others.
    connect(close, &QToolButton::clicked, this, &CinemaSettingsSheet::closeRequested);
    headingRow->addWidget(close);
    column->addLayout(headingRow);

    m_perBookBox = new QCheckBox(t.cinemaSheetPerBook(), content);
    m_perBookBox->setObjectName(QStringLiteral("perBook"));
    m_perBookBox->setEnabled(!m_options.bookReadOnly);
    // Reacts to the user only, because refresh() blocks the box's signals while it sets the tick.
    connect(m_perBookBox, &QCheckBox::toggled, this, [this](bool on) { setPerBook(on); });
    column->addWidget(m_perBookBox);
    m_perBookHint = cinemaSheetCaption({}, content, true);
    m_perBookHint->setObjectName(QStringLiteral("perBookHint"));
    m_perBookHint->setContentsMargins(28, 0, 0, 0);
    column->addWidget(m_perBookHint);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    // The position in the list is also the index into m_bodies and m_groups, and refresh() assigns
    // the summaries by it. Reordering the groups means reordering the summaries too.
    struct GroupSpec {
        QString title;
        const char* key;
        bool open;
        QWidget* body;
    };
    // Filling the list builds all three bodies, left to right, and thereby registers their
    // refreshers in that order.
    const GroupSpec groupDefs[] = {
        {t.cinemaSheetGroupDisplay(), "cinemaSettings.display", true, buildDisplay()},
        {t.cinemaSheetGroupEffects(), "cinemaSettings.effects", false, buildEffects()},
        {t.cinemaSheetGroupPlayback(), "cinemaSettings.playback", false, buildPlayback()},
    };
    for (int i = 0; i < 3; ++i) {
        // The body exists before its group is first opened, so that its
        // controls follow every change; the group adopts it when it opens.
        m_bodies[i].reset(groupDefs[i].body);
        // The body was created as a child of the sheet. Detaching it leaves m_bodies as the only
        // owner; otherwise it would lie loose on top of the sheet and have two owners.
        m_bodies[i]->setParent(nullptr);
        // Apart from the sheet until adopted, the body keeps its dark look.
        m_bodies[i]->setPalette(palette());
        // The callback hands the body over with release(), which leaves the m_bodies entry empty.
        // It can therefore deliver the body once, and from then on the group has to own it.
        auto* group = new CollapsibleCard(QString(), groupDefs[i].title.toUpper(), QString::fromLatin1(groupDefs[i].key),
                                          m_options.prefs, [this, i] { return m_bodies[i].release(); },
                                          groupDefs[i].open, {}, nullptr, content);
        group->setObjectName(QString::fromLatin1(groupDefs[i].key));
        // The group's body is drawn apart for its fade, on the group's own
        // window colour: the sheet's dark one.
        group->setPalette(palette());
        // The groups carry no symbol: the header's icon tile stays out.
        if (auto* icon = group->findChild<QLabel*>(QStringLiteral("sectionIcon")))
            icon->hide();
        m_groups[i] = group;
        column->addWidget(group);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
    }
    column->addStretch(1);
    scroll->setWidget(content);
}

// Adds a tick box bound to one bool of the settings, given as a member pointer, and returns its
// row so that the caller can pass it to showWhen(). The body must already have a layout, since the
// row is appended to it.
QWidget* CinemaSettingsSheet::addSwitch(QWidget* body, const char* name, bool CinemaSettings::* field,
                                        const QString& title, const QString& subtitle)
{
    auto* row = new QWidget(body);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    auto* box = new QCheckBox(title, row);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    if (!subtitle.isEmpty()) {
        QLabel* hint = cinemaSheetCaption(subtitle, row, true);
        hint->setContentsMargins(28, 0, 0, 0);
        layout->addWidget(hint);
    }
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        CinemaSettings next = m_s;
        next.*field = on;
        update(next);
    });
    m_refreshers.push_back([this, box, field] {
        // Without the block setChecked() would emit toggled, which runs update() and refresh()
        // again from inside a refresh and reports a change nobody made.
        const QSignalBlocker block(box);
        box->setChecked(m_s.*field);
    });
    body->layout()->addWidget(row);
    return row;
}

// Binds a double to an integer slider: position p stands for min + p * step, with p from 0 to
// steps. The range {16, 4, 31} thus covers 16 to 140 in steps of 4. The value label takes the
// slider's object name with "Value" added.
QWidget* CinemaSettingsSheet::addSlider(QWidget* body, const char* name, double CinemaSettings::* field,
                                        SliderSpec range, const QString& heading, const QString& icon,
                                        std::function<QString(double)> format)
{
    auto* row = new QWidget(body);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    if (!heading.isEmpty())
        layout->addWidget(cinemaSheetCaption(heading, row));
    auto* line = new QHBoxLayout;
    if (!icon.isEmpty())
        line->addWidget(cinemaSheetIcon(icon, row));
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(0, range.steps);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    line->addWidget(slider, 1);
    auto* value = new QLabel(row);
    value->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
    value->setMinimumWidth(56);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    layout->addLayout(line);
    connect(slider, &QSlider::valueChanged, this, [this, field, range](int position) {
        CinemaSettings next = m_s;
        // The slider's own grid value, so a touched slider always stores a value in range.
        next.*field = std::round((range.min + position * range.step) * 1000.0) / 1000.0;
        update(next);
    });
    m_refreshers.push_back([this, slider, value, field, range, format] {
        const double max = range.min + range.steps * range.step;
        // Only the handle's position is clamped and rounded, not m_s. With the range {16, 4, 31} a
        // stored 150 puts the handle at 31 and a stored 50 at 9 (34 / 4 = 8.5, rounded up), while
        // the label reads 150 and 50.
        const double held = std::clamp(m_s.*field, range.min, max);
        // Keeps the handle's placement from being stored: setValue() would otherwise emit
        // valueChanged and replace a value off the grid with the nearest grid value.
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround((held - range.min) / range.step)));
        // The number shows the stored value itself, also outside the slider's range.
        value->setText(format(m_s.*field));
        slider->setToolTip(value->text());
    });
    body->layout()->addWidget(row);
    return row;
}

// Binds a combo box to one enum of the settings. Each item carries its value's index as data, and
// both directions go through that data, so the items may stand in an order other than the enum's.
template <class E>
QWidget* CinemaSettingsSheet::addChoice(QWidget* body, const char* name, E CinemaSettings::* field,
                                        const QString& heading, const QList<std::pair<E, QString>>& items)
{
    auto* row = new QWidget(body);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(cinemaSheetCaption(heading, row));
    auto* box = new QComboBox(row);
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& [value, text] : items)
        box->addItem(text, enumIndex(value));
    layout->addWidget(box);
    // activated comes from a choice by the user and not from setCurrentIndex(), and it also comes
    // when the current entry is chosen again.
    connect(box, &QComboBox::activated, this, [this, box, field](int i) {
        // A drop-down that reports no value changes nothing.
        if (i < 0)
            return;
        CinemaSettings next = m_s;
        next.*field = static_cast<E>(box->itemData(i).toInt());
        update(next);
    });
    m_refreshers.push_back([this, box, field] {
        const QSignalBlocker block(box);
        // A stored value that is not among the items gives -1 from findData(), which leaves the
        // box without a selection and m_s as it is.
        box->setCurrentIndex(box->findData(enumIndex(m_s.*field)));
    });
    body->layout()->addWidget(row);
    return row;
}

void CinemaSettingsSheet::showWhen(QWidget* row, std::function<bool(const CinemaSettings&)> shown)
{
    // The condition is checked at each refresh, so a row appears or goes as soon as the setting it
    // depends on changes. Hiding a row leaves its value in m_s.
    m_refreshers.push_back([this, row, shown] { row->setVisible(shown(m_s)); });
}

QWidget* CinemaSettingsSheet::buildDisplay()
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("cinemaSettingsDisplayBody"));
    // A layout created with the widget as parent installs itself there. addSwitch(), addSlider()
    // and addChoice() append to it, so it must exist before they are called.
    new QVBoxLayout(body);
    body->layout()->setContentsMargins(0, 0, 0, 0);
    addSwitch(body, "readAloudOnOpen", &CinemaSettings::readAloudOnOpen, t.cinemaSheetReadAloudOnOpen(),
              t.cinemaSheetReadAloudOnOpenHint());
    addSlider(body, "textMargin", &CinemaSettings::textMargin, {16, 4, 31}, t.cinemaSheetTextMargin(), {},
              [](double v) -> QString { return sheetWhole(v) + QStringLiteral(" px"); });
    addSwitch(body, "showFlourish", &CinemaSettings::showFlourish, t.cinemaSheetShowFlourish());

    auto* chipsRow = new QWidget(body);
    auto* chipsLayout = new QVBoxLayout(chipsRow);
    chipsLayout->setContentsMargins(0, 4, 0, 4);
    chipsLayout->addWidget(cinemaSheetCaption(t.cinemaSheetFlourish(), chipsRow));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Relies on the enum's values running from 0 to enumCount - 1 without gaps, as do the other
    // loops that fill the choices.
    for (int i = 0; i < enumCount<FlourishStyle>(); ++i) {
        const auto style = static_cast<FlourishStyle>(i);
        auto* chip = new QPushButton(flourishGlyph(style) + QStringLiteral("  ") + label(style), chipsRow);
        chip->setObjectName(QStringLiteral("flourish_") + enumName(style));
        chip->setCheckable(true);
        chip->setStyleSheet(QStringLiteral(
            "QPushButton { border-radius: 14px; padding: 6px 10px; font-size: 11px; font-weight: 600;"
            " background: rgba(255,255,255,0.08); color: rgba(255,255,255,0.87); border: 1px solid rgba(255,255,255,0.25); }"
            "QPushButton:checked { background: %1; color: %2; border: none; }")
                                .arg(palette().color(QPalette::Highlight).name(), palette().color(QPalette::HighlightedText).name()));
        // Tapping a chip selects its style, also when it is already selected.
        connect(chip, &QPushButton::clicked, this, [this, style] {
            CinemaSettings next = m_s;
            next.flourish = style;
            update(next);
        });
        // There is no button group: each chip is ticked only if its style is the stored one, and
        // that makes them exclusive. It also sets the tick again after a click on the selected
        // chip, which Qt has just switched off.
        m_refreshers.push_back([this, chip, style] {
            const QSignalBlocker block(chip);
            chip->setChecked(m_s.flourish == style);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipsLayout->addLayout(chips);
    body->layout()->addWidget(chipsRow);
    showWhen(chipsRow, [](const CinemaSettings& s) { return s.showFlourish; });

    QWidget* egg = addSwitch(body, "eggColorful", &CinemaSettings::eggColorful, t.cinemaSheetEggColorful(),
                             t.cinemaSheetEggColorfulHint());
    // The egg row is not inside the chips row, so it has to test showFlourish itself. Otherwise it
    // would stay visible with the flourish switched off.
    showWhen(egg, [](const CinemaSettings& s) { return s.showFlourish && s.flourish == FlourishStyle::egg; });
    addSwitch(body, "showPageNumber", &CinemaSettings::showPageNumber, t.cinemaSheetShowPageNumber());
    addSwitch(body, "showEndMark", &CinemaSettings::showEndMark, t.cinemaSheetShowEndMark(),
              t.cinemaSheetShowEndMarkHint());
    addSwitch(body, "beforeAfter", &CinemaSettings::beforeAfter, t.cinemaSheetBeforeAfter(),
              t.cinemaSheetBeforeAfterHint());
    return body;
}

QWidget* CinemaSettingsSheet::buildEffects()
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("cinemaSettingsEffectsBody"));
    new QVBoxLayout(body);
    body->layout()->setContentsMargins(0, 0, 0, 0);
    addSwitch(body, "typewriter", &CinemaSettings::typewriter, t.cinemaSheetTypewriter(),
              t.cinemaSheetTypewriterHint());
    addSwitch(body, "countdown", &CinemaSettings::countdown, t.cinemaSheetCountdown(), t.cinemaSheetCountdownHint());
    QList<std::pair<CountdownStyle, QString>> countdownStyles;
    for (int i = 0; i < enumCount<CountdownStyle>(); ++i)
        countdownStyles.append({static_cast<CountdownStyle>(i), label(static_cast<CountdownStyle>(i))});
    QWidget* styleRow = addChoice(body, "countdownStyle", &CinemaSettings::countdownStyle,
                                  t.cinemaSheetCountdownStyle(), countdownStyles);
    showWhen(styleRow, [](const CinemaSettings& s) { return s.countdown; });
    addSwitch(body, "pageTurnEffect", &CinemaSettings::pageTurnEffect, t.cinemaSheetPageTurnEffect(),
              t.cinemaSheetPageTurnEffectHint());
    addSwitch(body, "pageTurnSound", &CinemaSettings::pageTurnSound, t.cinemaSheetPageTurnSound());
    // Eleven positions from 0 to 1, shown as 0 % to 100 %. There is no heading because the row
    // belongs to the sound switch above it.
    QWidget* volume = addSlider(body, "soundVolume", &CinemaSettings::soundVolume, {0, 0.1, 10}, {},
                                QStringLiteral("volume_up"), sheetPercent);
    showWhen(volume, [](const CinemaSettings& s) { return s.pageTurnSound; });
    QList<std::pair<PageTransition, QString>> transitions;
    for (int i = 0; i < enumCount<PageTransition>(); ++i)
        transitions.append({static_cast<PageTransition>(i), label(static_cast<PageTransition>(i))});
    addChoice(body, "transition", &CinemaSettings::transition, t.cinemaSheetTransition(), transitions);
    addSwitch(body, "kenBurns", &CinemaSettings::kenBurns, t.cinemaSheetKenBurns(), t.cinemaSheetKenBurnsHint());
    addSwitch(body, "vignette", &CinemaSettings::vignette, t.cinemaSheetVignette(), t.cinemaSheetVignetteHint());

    // "Am Ende": texts at the left, the drop-down at the right.
    auto* endRow = new QWidget(body);
    auto* endLayout = new QHBoxLayout(endRow);
    endLayout->setContentsMargins(0, 4, 0, 4);
    auto* endTexts = new QVBoxLayout;
    endTexts->setSpacing(0);
    endTexts->addWidget(cinemaSheetCaption(t.cinemaSheetEndBehavior(), endRow));
    endTexts->addWidget(cinemaSheetCaption(t.cinemaSheetEndBehaviorHint(), endRow, true));
    endLayout->addLayout(endTexts, 1);
    auto* endBox = new QComboBox(endRow);
    endBox->setObjectName(QStringLiteral("endBehavior"));
    for (int i = 0; i < enumCount<CinemaEndBehavior>(); ++i)
        endBox->addItem(endBehaviorSheetLabel(t, static_cast<CinemaEndBehavior>(i)), i);
    endLayout->addWidget(endBox);
    connect(endBox, &QComboBox::activated, this, [this, endBox](int i) {
        if (i < 0)
            return;
        CinemaSettings next = m_s;
        next.endBehavior = static_cast<CinemaEndBehavior>(endBox->itemData(i).toInt());
        update(next);
    });
    m_refreshers.push_back([this, endBox] {
        const QSignalBlocker block(endBox);
        endBox->setCurrentIndex(endBox->findData(enumIndex(m_s.endBehavior)));
    });
    body->layout()->addWidget(endRow);

    addSwitch(body, "nightMode", &CinemaSettings::nightMode, t.cinemaSheetNightMode(), t.cinemaSheetNightModeHint());
    addSwitch(body, "musicDucking", &CinemaSettings::musicDucking, t.cinemaSheetMusicDucking(),
              t.cinemaSheetMusicDuckingHint());
    addSwitch(body, "showRemainingTime", &CinemaSettings::showRemainingTime, t.cinemaSheetShowRemainingTime(),
              t.cinemaSheetShowRemainingTimeHint());
    return body;
}

QWidget* CinemaSettingsSheet::buildPlayback()
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("cinemaSettingsPlaybackBody"));
    new QVBoxLayout(body);
    body->layout()->setContentsMargins(0, 0, 0, 0);
    // Covers 2 to 20 seconds in whole seconds.
    addSlider(body, "autoPlaySeconds", &CinemaSettings::autoPlaySeconds, {2, 1, 18}, t.cinemaSheetAutoPlayTempo(),
              QStringLiteral("timer"), [](double v) -> QString { return sheetWhole(v) + QStringLiteral(" s"); });
    QWidget* perWord = addSlider(body, "autoPlaySecondsPerWord", &CinemaSettings::autoPlaySecondsPerWord,
                                 {0, 0.1, 15}, t.cinemaSheetPerWord(), QStringLiteral("text_fields"), sheetOneDecimal);
    auto* explanation = cinemaSheetCaption(t.cinemaSheetPerWordHint(), perWord, true);
    // Index 1 lies between the heading and the slider line. This holds because addSlider() was
    // given a heading and builds its row with a QVBoxLayout.
    static_cast<QVBoxLayout*>(perWord->layout())->insertWidget(1, explanation);
    m_tempoExample = cinemaSheetCaption({}, body, true);
    m_tempoExample->setObjectName(QStringLiteral("tempoExample"));
    body->layout()->addWidget(m_tempoExample);
    // Runs at each refresh, so the example follows both tempo sliders while they are dragged.
    m_refreshers.push_back([this] { m_tempoExample->setText(cinemaTempoExample(uiTexts(this), m_s)); });

    addSwitch(body, "musicOn", &CinemaSettings::musicOn, t.cinemaSheetMusicOn(), t.cinemaSheetMusicOnHint());
    auto* musicRow = new QWidget(body);
    auto* musicLine = new QHBoxLayout(musicRow);
    musicLine->setContentsMargins(0, 4, 0, 4);
    m_musicBox = new QComboBox(musicRow);
    m_musicBox->setObjectName(QStringLiteral("music"));
    // Only the tracks whose files ship are offered; the row keeps the track's index.
    for (CinemaMusic track : offeredMusic()) {
        m_musicBox->addItem(label(track));
        // Stored under a role of its own that the delegate, the click filter and findData() below
        // all read. The item's position would not do, as offeredMusic() may leave out tracks.
        m_musicBox->setItemData(m_musicBox->count() - 1, enumIndex(track), kSheetTrackRole);
    }
    m_musicBox->view()->setItemDelegate(
        new MusicPreviewDelegate([this] { return m_previewed; }, m_musicBox->view()));
    new MusicPreviewClicks(m_musicBox->view(), [this](CinemaMusic track) { togglePreview(track); });
    musicLine->addWidget(m_musicBox, 1);
    m_musicPreviewButton = new QToolButton(musicRow);
    m_musicPreviewButton->setObjectName(QStringLiteral("musicPreview"));
    m_musicPreviewButton->setAutoRaise(true);
    m_musicPreviewButton->setIconSize(QSize(kPreviewIconSize, kPreviewIconSize));
    // Reads m_s.music at the click, so the button previews the track that is chosen then, not the
    // one chosen when the sheet was built.
    connect(m_musicPreviewButton, &QToolButton::clicked, this, [this] { togglePreview(m_s.music); });
    musicLine->addWidget(m_musicPreviewButton);
    connect(m_musicBox, &QComboBox::activated, this, [this](int i) {
        if (i < 0)
            return;
        const auto track = static_cast<CinemaMusic>(m_musicBox->itemData(i, kSheetTrackRole).toInt());
        // Another track first ends a running preview, then is stored.
        stopPreview();
        CinemaSettings next = m_s;
        next.music = track;
        update(next);
    });
    m_refreshers.push_back([this] {
        const QSignalBlocker block(m_musicBox);
        // A stored track that is not offered leaves the box without a selection; the setting
        // itself is kept until the user picks another.
        m_musicBox->setCurrentIndex(m_musicBox->findData(enumIndex(m_s.music), kSheetTrackRole));
    });
    body->layout()->addWidget(musicRow);
    showWhen(musicRow, [](const CinemaSettings& s) { return s.musicOn; });
    m_musicCredit = cinemaSheetCaption({}, body, true);
    m_musicCredit->setObjectName(QStringLiteral("musicCredit"));
    body->layout()->addWidget(m_musicCredit);
    m_refreshers.push_back([this] {
        const std::optional<QString> line = credit(m_s.music);
        m_musicCredit->setText(line.value_or(QString()));
        // Hidden without music, and also for a track that has no credit or an empty one, so no
        // blank line is left in the group.
        m_musicCredit->setVisible(m_s.musicOn && line.has_value() && !line->isEmpty());
    });
    QWidget* musicVolume = addSlider(body, "musicVolume", &CinemaSettings::musicVolume, {0, 0.1, 10}, {},
                                     QStringLiteral("music_note"), sheetPercent);
    // This is the slider's second valueChanged handler. Qt calls slots in the order they were
    // connected, so the one from addSlider() has already stored the new volume in m_s when it is
    // read here.
    connect(musicVolume->findChild<QSlider*>(QStringLiteral("musicVolume")), &QSlider::valueChanged, this, [this] {
        if (m_previewed && m_preview) {
            try {
                m_preview->setVolume(m_s.musicVolume);
            } catch (...) {
            }
        }
    });
    showWhen(musicVolume, [](const CinemaSettings& s) { return s.musicOn; });

    QList<std::pair<CinemaAmbience, QString>> ambiences;
    for (int i = 0; i < enumCount<CinemaAmbience>(); ++i)
        ambiences.append({static_cast<CinemaAmbience>(i), label(static_cast<CinemaAmbience>(i))});
    addChoice(body, "ambience", &CinemaSettings::ambience, t.cinemaSheetAmbience(), ambiences);
    QWidget* ambienceVolume = addSlider(body, "ambienceVolume", &CinemaSettings::ambienceVolume, {0, 0.1, 10}, {},
                                        QStringLiteral("surround_sound"), sheetPercent);
    showWhen(ambienceVolume, [](const CinemaSettings& s) { return s.ambience != CinemaAmbience::none; });
    QList<std::pair<OpeningEffect, QString>> openings;
    for (int i = 0; i < enumCount<OpeningEffect>(); ++i)
        openings.append({static_cast<OpeningEffect>(i), label(static_cast<OpeningEffect>(i))});
    addChoice(body, "openingEffect", &CinemaSettings::openingEffect, t.cinemaSheetOpeningEffect(), openings);
    return body;
}

// Brings everything shown in line with m_s and m_perBook without changing either. It needs the
// widgets from build(), so it must not be called before that.
void CinemaSettingsSheet::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    {
        const QSignalBlocker block(m_perBookBox);
        m_perBookBox->setChecked(m_perBook);
    }
    QString hint = m_perBook ? t.cinemaSheetPerBookOn() : t.cinemaSheetPerBookOff();
    // The read-only text appears only for a book with settings of its own. A read-only book
    // without them keeps the ordinary "off" text.
    if (m_perBook && m_options.bookReadOnly)
        hint = t.cinemaSheetPerBookReadOnly();
    m_perBookHint->setText(hint);
    for (const auto& refresher : m_refreshers)
        refresher();
    // build() fills the three entries together, so testing the first is enough for all of them.
    if (m_groups[0]) {
        m_groups[0]->setSummary(cinemaDisplaySummary(m_s));
        m_groups[1]->setSummary(cinemaEffectsSummary(t, m_s));
        m_groups[2]->setSummary(cinemaPlaybackSummary(m_s));
    }
    refreshPreviewButtons();
}

void CinemaSettingsSheet::refreshPreviewButtons()
{
    if (!m_musicPreviewButton)
        return;
    const AppLocalizations& t = uiTexts(this);
    // The button stands for the chosen track only. While another track is previewed from the list,
    // that row shows the stop symbol and this button still shows play.
    const bool playing = m_previewed == m_s.music;
    const QColor color = playing ? QColor::fromRgba(kPreviewStopColor) : palette().color(QPalette::WindowText);
    const QString icon = playing ? QStringLiteral("stop_circle") : QStringLiteral("play_circle");
    if (materialicons::available())
        m_musicPreviewButton->setIcon(materialicons::icon(icon, color, kPreviewIconSize));
    else
        m_musicPreviewButton->setText(playing ? QStringLiteral("■") : QStringLiteral("▶"));
    m_musicPreviewButton->setToolTip(playing ? t.cinemaSheetPreviewStop() : t.cinemaSheetPreview());
    // The delegate learns of a change only when it paints, so the list is repainted whenever the
    // preview state may have changed.
    m_musicBox->view()->viewport()->update();
}

// ---------------------------------------------------------------- the dialog

namespace {

/// The grip at the top of the sheet: dragging it down far enough closes the sheet.
class SheetDragHandle : public QWidget {
public:
    SheetDragHandle(QDialog* dialog, QWidget* parent)
        : QWidget(parent)
        , m_dialog(dialog)
    {
        setFixedHeight(22);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The grip is 40 by 4 pixels, centred across the width; 9 pixels above and below it make
        // up the handle's height of 22.
        p.setBrush(uicolor::withAlpha(palette().color(QPalette::WindowText), 0.4));
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 9, 40, 4), 2, 2);
    }
    // Measured on the screen and not in the widget, so the distance stays right whatever happens
    // to the handle's own position.
    void mousePressEvent(QMouseEvent* e) override { m_start = e->globalPosition().y(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Checked on release only, so dragging back up before letting go keeps the sheet open.
        // Pressed at y 100, a release at 181 closes it and one at 180 does not.
        if (m_start && e->globalPosition().y() - *m_start > 80)
            m_dialog->reject();
        m_start.reset();
    }

private:
    QDialog* m_dialog;
    std::optional<double> m_start;
};

} // namespace

// Opens the sheet and returns at once, without waiting for it to close. The caller can connect to
// the returned sheet's signals and gets the outcome through closed(). The dialog owns the sheet
// and deletes itself on closing, so the pointer must not be used after that.
CinemaSettingsSheet* showCinemaSettingsSheet(QWidget* parent, CinemaSettingsSheetOptions options)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* dialogPtr = new QDialog(window, Qt::Dialog | Qt::FramelessWindowHint);
    dialogPtr->setAttribute(Qt::WA_DeleteOnClose);
    QDialog& dialog = *dialogPtr;
    dialog.setObjectName(QStringLiteral("cinemaSettingsSheetDialog"));
    dialog.setModal(true);
    dialog.setWindowTitle(uiTexts(parent).cinemaSheetTitle());
    dialog.setPalette(sheetPalette());
    dialog.setStyleSheet(QStringLiteral(
        "QDialog#cinemaSettingsSheetDialog { background: palette(window); border-top-left-radius: 18px;"
        " border-top-right-radius: 18px; }"
        "QScrollArea, QWidget#cinemaSettingsContent { background: palette(window); }"
        "QListView { background: palette(base); color: palette(text); }"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SheetDragHandle(&dialog, &dialog));
    auto* sheet = new CinemaSettingsSheet(std::move(options), &dialog);
    layout->addWidget(sheet, 1);
    // The close button, the drag handle and the Escape key all end in reject(), so the result
    // leaves by one path.
    QObject::connect(sheet, &CinemaSettingsSheet::closeRequested, &dialog, &QDialog::reject);

    // The parent window in screen coordinates; without one, the usable area of the primary screen,
    // or a fixed size if there is no screen.
    const QRect area = window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 1024, 768));
    const int width = std::min(kSheetMaxWidth, area.width());
    // The cap wins over the minimum of 320: a window 300 high gives a sheet of 240. The added 22
    // is the height of the drag handle.
    const int height = std::min(int(area.height() * kSheetMaxHeightShare),
                                std::max(320, sheet->sizeHint().height() + 22));
    dialog.resize(width, height);
    // Centred and flush with the lower edge. For a window of 1000 by 700 at the origin and a tall
    // sheet, the size is 820 by 560 and the position 90, 140; the + 1 is needed because bottom()
    // is 699, the last row inside.
    dialog.move(area.left() + (area.width() - width) / 2, area.bottom() - height + 1);
    // finished comes for each way the dialog is ended through reject(), so the preview stops and
    // closed() goes out while the sheet still exists.
    QObject::connect(&dialog, &QDialog::finished, sheet, &CinemaSettingsSheet::finish);
    dialog.open();
    return sheet;
}

#include "moc_cinema_settings_sheet.cpp"
