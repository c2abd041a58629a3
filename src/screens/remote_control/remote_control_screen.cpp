/*
 * Lets the user join a remote session by a typed or scanned code, then shows the state it reports
 * and sends actions back. Everything visible follows from two members, m_connection and m_state:
 * refresh() picks the page and fills the panel from them, so each method that changes one ends by
 * calling it. A click on an action tile only sends; the panel changes when the next state arrives
 * through the callback set up in connectWith(). A connection is disposed before it is replaced or
 * dropped and when the screen is destroyed.
 */
#include "screens/remote_control/remote_control_screen.h"

#include "screens/remote_control/remote_scan_screen.h"
#include "theme/app_theme.h"
#include "theme/material_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The progress bar counts in whole numbers, so the fraction from 0 to 1 is scaled to this many
// steps.
constexpr int kRemoteProgressSteps = 1000;
// Key of the property in which styleTile() keeps the look a tile already has.
const char* const kRemoteTileIcon = "remoteTileIcon";

/// The theme's roles as the palette of `w` shows them.
ColorScheme remoteSchemeOf(const QWidget* w)
{
    const QPalette p = w->palette();
    // A window darker than its text means a dark theme: lightness 30 against 230 gives dark, the
    // reverse gives light.
    const bool dark = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
    ColorScheme scheme = ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(), dark);
    // Puts the exact highlight colour back, whatever tone the scheme derived from it as its seed.
    // The other roles stay as derived.
    scheme.primary = p.color(QPalette::Highlight);
    return scheme;
}

QLabel* remoteCentredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RemoteControlScreen::RemoteControlScreen(RemoteControlScreenOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    const AppLocalizations& t = uiTexts(parent ? parent : static_cast<QWidget*>(this));
    setObjectName(QStringLiteral("remoteControlScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // App bar: back, title, and "Trennen" while connected.
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("remoteBack"));
    m_back->setToolTip(t.remoteCtrlBack());
    m_back->setAutoRaise(true);
    m_back->setIcon(materialicons::icon(QStringLiteral("arrow_back"), uicolor::text(this), 22));
    m_back->setIconSize(QSize(22, 22));
    // Without an icon the button would be blank, so a text stands in; the disconnect button does
    // the same with its label.
    if (m_back->icon().isNull())
        m_back->setText(QStringLiteral("←"));
    // The screen does not close itself; whoever holds it decides what closing means, as
    // showRemoteControlScreen() does with its dialog.
    connect(m_back, &QToolButton::clicked, this, &RemoteControlScreen::closeRequested);
    barLayout->addWidget(m_back);
    auto* title = dialogHeading(t.remoteCtrlTitle(), bar);
    barLayout->addWidget(title, 1);
    m_disconnect = new QToolButton(bar);
    m_disconnect->setObjectName(QStringLiteral("remoteDisconnect"));
    m_disconnect->setToolTip(t.remoteCtrlDisconnect());
    m_disconnect->setAccessibleName(t.remoteCtrlDisconnect());
    m_disconnect->setAutoRaise(true);
    m_disconnect->setIcon(materialicons::icon(QStringLiteral("link_off"), uicolor::text(this), 22));
    m_disconnect->setIconSize(QSize(22, 22));
    if (m_disconnect->icon().isNull())
        m_disconnect->setText(t.remoteCtrlDisconnect());
    connect(m_disconnect, &QToolButton::clicked, this, &RemoteControlScreen::disconnectRemote);
    barLayout->addWidget(m_disconnect);
    root->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_unavailablePage = new QWidget(m_body);
    auto* unavailableLayout = new QVBoxLayout(m_unavailablePage);
    unavailableLayout->setContentsMargins(32, 32, 32, 32);
    unavailableLayout->addWidget(remoteCentredText(t.remoteCtrlNeedsCloud(), m_unavailablePage), 1);
    m_body->addWidget(m_unavailablePage);
    m_formPage = new QWidget(m_body);
    buildForm(m_formPage);
    m_body->addWidget(m_formPage);
    m_panelPage = new QWidget(m_body);
    buildPanel(m_panelPage);
    m_body->addWidget(m_panelPage);
    root->addWidget(m_body, 1);
    // Has to come last: it picks one of the three pages and uses the widgets that buildForm() and
    // buildPanel() created.
    refresh();
}

RemoteControlScreen::~RemoteControlScreen()
{
    // Leaving the screen leaves the channel (not awaited).
    if (m_connection)
        m_connection->dispose();
}

// May be null, in which case refresh() shows the unavailable page in place of the form.
std::shared_ptr<RealtimeClient> RemoteControlScreen::client() const
{
    return m_options.client;
}

void RemoteControlScreen::buildForm(QWidget* page)
{
    const AppLocalizations& t = uiTexts(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QWidget(page);
    column->setMaximumWidth(440);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* icon = new QLabel(column);
    icon->setPixmap(materialicons::pixmap(QStringLiteral("phonelink"), uicolor::primary(this), 72, false,
                                          devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(remoteCentredText(t.remoteCtrlIntro(), column));

    m_codeField = new QLineEdit(column);
    m_codeField->setObjectName(QStringLiteral("remoteCodeField"));
    m_codeField->setPlaceholderText(t.remoteCtrlCodeHint());
    m_codeField->setAlignment(Qt::AlignCenter);
    // These are only hints to an input method and do not alter the text itself; connectWith()
    // normalizes the code before using it.
    m_codeField->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QFont codeFont = m_codeField->font();
    codeFont.setPixelSize(28);
    codeFont.setBold(true);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_codeField->setFont(codeFont);
    m_codeField->setMinimumHeight(64);
    // Called without a text, so that connectWith() reads the field; the connect button does the
    // same.
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] { connectWith(); });
    layout->addWidget(m_codeField);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_scanButton = new QPushButton(t.remoteCtrlScan(), column);
    m_scanButton->setObjectName(QStringLiteral("remoteScan"));
    m_scanButton->setIcon(materialicons::icon(QStringLiteral("qr_code_scanner"), uicolor::primary(this), 20));
    m_scanButton->setMinimumHeight(44);
    connect(m_scanButton, &QPushButton::clicked, this, &RemoteControlScreen::scan);
    m_connectButton = new QPushButton(t.remoteCtrlConnect(), column);
    m_connectButton->setObjectName(QStringLiteral("remoteConnect"));
    m_connectButton->setDefault(true);
    m_connectButton->setIcon(materialicons::icon(QStringLiteral("link"), QColor(Qt::white), 20));
    m_connectButton->setMinimumHeight(44);
    const ColorScheme scheme = remoteSchemeOf(this);
    m_connectButton->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:22px;"
                                                  "padding:0 18px;font-weight:600;}")
                                       .arg(scheme.primary.name(), scheme.onPrimary.name()));
    m_scanButton->setProperty("outlined", true);
    m_scanButton->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:22px;padding:0 18px;}")
                                    .arg(scheme.outline.name()));
    connect(m_connectButton, &QPushButton::clicked, this, [this] { connectWith(); });
    row->addWidget(m_scanButton, 1);
    row->addWidget(m_connectButton, 1);
    layout->addLayout(row);

    // Centred by stretches rather than by alignment: an aligned column gets
    // the height of its widest look, too low once its texts wrap.
    auto* centred = new QHBoxLayout;
    // The column's stretch of 100 gives it nearly the whole width until it reaches its maximum of
    // 440, and the outer stretches share the rest. In a 1000 wide page, 952 remain inside the
    // margins, so about 256 stay free on each side.
    centred->addStretch(1);
    centred->addWidget(column, 100);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);
}

// Creates the state card and the action tiles without any state; refresh() fills in the texts and
// hides the lines that have nothing to show.
void RemoteControlScreen::buildPanel(QWidget* page)
{
    const AppLocalizations& t = uiTexts(this);
    const ColorScheme scheme = remoteSchemeOf(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(12);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("remoteStateCard"));
    // Bound to the object name because QLabel is a QFrame too: a plain QFrame rule would also give
    // the labels inside the card this background and rounding.
    card->setStyleSheet(QStringLiteral("QFrame#remoteStateCard{background:%1;border-radius:14px;}")
                            .arg(scheme.surfaceContainerLow.name()));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 16, 18, 16);
    cardLayout->setSpacing(8);
    m_headline = remoteCentredText(QString(), card);
    m_headline->setObjectName(QStringLiteral("remoteHeadline"));
    QFont headlineFont = m_headline->font();
    headlineFont = uifont::scaled(headlineFont, 1.35);
    headlineFont.setBold(true);
    m_headline->setFont(headlineFont);
    cardLayout->addWidget(m_headline);
    m_pageLine = remoteCentredText(QString(), card);
    cardLayout->addWidget(m_pageLine);
    m_progress = new QProgressBar(card);
    m_progress->setRange(0, kRemoteProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    cardLayout->addWidget(m_progress);
    m_nextLine = new QLabel(card);
    m_nextLine->setWordWrap(true);
    m_nextLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont small = m_nextLine->font();
    small = uifont::scaled(small, 0.9);
    m_nextLine->setFont(small);
    cardLayout->addWidget(m_nextLine);
    m_noteBox = new QLabel(card);
    m_noteBox->setObjectName(QStringLiteral("remoteNote"));
    m_noteBox->setWordWrap(true);
    // The note comes from the other side and is shown literally. With the default format, a QLabel
    // would interpret text that looks like markup.
    m_noteBox->setTextFormat(Qt::PlainText);
    // The colour needs its HexArgb form here, since the default name() leaves out the alpha and
    // the tint would become solid.
    m_noteBox->setStyleSheet(QStringLiteral("QLabel#remoteNote{background:%1;border-radius:10px;padding:10px;}")
                                 .arg(uicolor::withAlpha(scheme.primary, 0.14).name(QColor::HexArgb)));
    cardLayout->addWidget(m_noteBox);
    layout->addWidget(card);
    // Takes up the spare height, so the card stays at the top and the tiles at the bottom.
    layout->addStretch(1);

    auto* first = new QHBoxLayout();
    first->setSpacing(10);
    m_firstTile = makeTile(t.remoteCtrlFirst(), QStringLiteral("first_page"), page);
    m_prevTile = makeTile(t.remoteCtrlPrev(), QStringLiteral("chevron_left"), page);
    m_nextTile = makeTile(t.remoteCtrlNext(), QStringLiteral("chevron_right"), page);
    // Stretches of 1, 2 and 2 make the previous and next tiles twice as wide as the first one: of
    // 520 pixels, 20 go to the gaps and the rest is split into 100, 200 and 200.
    first->addWidget(m_firstTile, 1);
    first->addWidget(m_prevTile, 2);
    first->addWidget(m_nextTile, 2);
    layout->addLayout(first);
    auto* second = new QHBoxLayout();
    second->setSpacing(10);
    m_autoTile = makeTile(t.remoteCtrlAuto(), QStringLiteral("slideshow"), page);
    m_readTile = makeTile(t.remoteCtrlRead(), QStringLiteral("record_voice_over"), page);
    m_restartTile = makeTile(t.remoteCtrlRestart(), QStringLiteral("replay"), page);
    second->addWidget(m_autoTile, 1);
    second->addWidget(m_readTile, 1);
    second->addWidget(m_restartTile, 1);
    layout->addLayout(second);

    connect(m_firstTile, &QToolButton::clicked, this, [this] { send(RemoteAction::first); });
    connect(m_prevTile, &QToolButton::clicked, this, [this] { send(RemoteAction::prev); });
    connect(m_nextTile, &QToolButton::clicked, this, [this] { send(RemoteAction::next); });
    connect(m_autoTile, &QToolButton::clicked, this, [this] {
        // Decided at the click from the last state received: while autoplay is on, the tile pauses
        // or resumes it, otherwise it starts it. Before any state has come, it sends
        // toggleAutoplay. tileFor() follows the same rule.
        send(m_state && m_state->autoPlay ? RemoteAction::togglePause : RemoteAction::toggleAutoplay);
    });
    connect(m_readTile, &QToolButton::clicked, this, [this] { send(RemoteAction::toggleRead); });
    connect(m_restartTile, &QToolButton::clicked, this, [this] { send(RemoteAction::restart); });
}

QToolButton* RemoteControlScreen::makeTile(const QString& text, const QString& icon, QWidget* parent)
{
    auto* tile = new QToolButton(parent);
    tile->setText(text);
    tile->setAccessibleName(text);
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setIconSize(QSize(34, 34));
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Icon height, plus 44 for the 22 pixels of padding above and below set in styleTile(), plus
    // one line of text. With a font 16 high that makes 94. A change to the icon size or the
    // padding has to be made here as well.
    tile->setMinimumHeight(34 + 44 + tile->fontMetrics().height());
    styleTile(tile, icon, false);
    return tile;
}

// Colours a tile for its active or resting look and sets its icon in the matching foreground
// colour.
void RemoteControlScreen::styleTile(QToolButton* tile, const QString& icon, bool active)
{
    const ColorScheme scheme = remoteSchemeOf(this);
    const QColor background = active ? scheme.primary : scheme.primaryContainer;
    const QColor foreground = active ? scheme.onPrimary : scheme.onPrimaryContainer;
    // Icon name and state together identify a look, such as "slideshow-" at rest and
    // "record_voice_over+" when active.
    const QString look = icon + (active ? QStringLiteral("+") : QStringLiteral("-"));
    // refresh() runs for each state received, so icon and style sheet are rebuilt only when the
    // look changes. A new tile has no such property yet and is therefore always styled the first
    // time.
    if (tile->property(kRemoteTileIcon).toString() != look) {
        tile->setProperty(kRemoteTileIcon, look);
        tile->setIcon(materialicons::icon(icon, foreground, 34));
        tile->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:%2;border:none;border-radius:16px;"
                                           "padding:22px 6px;font-weight:600;}"
                                           "QToolButton:pressed{background:%3;}")
                                .arg(background.name(), foreground.name(), background.darker(115).name()));
    }
}

// Finds the tile that would send the given action right now. The autoplay tile stands for two
// actions, and the last state decides which; the other one gets null.
QToolButton* RemoteControlScreen::tileFor(RemoteAction action) const
{
    switch (action) {
    case RemoteAction::prev:
        return m_prevTile;
    case RemoteAction::next:
        return m_nextTile;
    case RemoteAction::first:
        return m_firstTile;
    case RemoteAction::restart:
        return m_restartTile;
    case RemoteAction::toggleAutoplay:
        return m_state && m_state->autoPlay ? nullptr : m_autoTile;
    case RemoteAction::togglePause:
        return m_state && m_state->autoPlay ? m_autoTile : nullptr;
    case RemoteAction::toggleRead:
        return m_readTile;
    }
    // Reached only by a value outside the cases above. The switch has no default branch, so a
    // compiler can warn when a new action is not handled.
    return nullptr;
}

// Names the page in view, read from the stack itself, so it matches what refresh() last chose.
QString RemoteControlScreen::bodyKind() const
{
    if (m_body->currentWidget() == m_unavailablePage)
        return QStringLiteral("unavailable");
    return m_body->currentWidget() == m_panelPage ? QStringLiteral("panel") : QStringLiteral("form");
}

void RemoteControlScreen::connectWith(std::optional<QString> text)
{
    // A text passed in, such as a scanned one, goes before the content of the field.
    const QString code = normalizeRemoteCode(text.value_or(m_codeField->text()));
    // Checked before anything is changed, so a code that is too short leaves an existing
    // connection and its state as they were.
    if (code.size() < kRemoteCodeMinLength) {
        showSnack(this, uiTexts(this).remoteCtrlCodeTooShort(), SnackKind::error);
        return;
    }
    // The old channel is left before the new one is opened, so that two are not held at once.
    if (m_connection)
        m_connection->dispose();
    // Cleared before the new connection is made: the panel must not show the previous session's
    // page, and a state arriving early must not be wiped afterwards.
    m_state.reset();
    // The callback can outlive the screen, so it holds a guarded pointer, which turns null when
    // the screen is destroyed.
    QPointer<RemoteControlScreen> self(this);
    m_connection = RemoteControlService::remote(
        code,
        [self](const RemoteState& state) {
            // A state after the screen was left is dropped.
            if (!self)
                return;
            self->m_state = state;
            self->refresh();
        },
        client());
    // With a connection but no state yet, this switches to the panel and shows the waiting
    // headline.
    refresh();
}

void RemoteControlScreen::scan()
{
    QPointer<RemoteControlScreen> self(this);
    // Runs when the scan ends, possibly after the screen is gone, hence the guarded pointer.
    // Without a text the form stays as it was.
    auto scanned = [self](std::optional<QString> text) {
        if (!self || !text)
            return;
        // The text is also put into the field, so that the user can see and correct it if
        // connectWith() finds it too short.
        self->m_codeField->setText(*text);
        self->connectWith(*text);
    };
    // A scan function given in the options takes the place of the camera screen and has to call
    // back in the same way.
    if (m_options.scan)
        m_options.scan(this, std::move(scanned));
    else
        scanRemoteCode(this, CameraLayer::system(), std::move(scanned));
}

// Leaves m_state untouched, so the panel does not run ahead of the other side. Without a
// connection the action is dropped.
void RemoteControlScreen::send(RemoteAction action)
{
    if (m_connection)
        m_connection->sendAction(action);
}

// Goes back to the form by clearing both members. The code field is not touched, so the same code
// can be used again at once.
void RemoteControlScreen::disconnectRemote()
{
    if (m_connection)
        m_connection->dispose();
    m_connection.reset();
    m_state.reset();
    refresh();
}

void RemoteControlScreen::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const bool available = m_options.client != nullptr;
    m_disconnect->setVisible(m_connection != nullptr);
    // Without a connection, only the choice between form and unavailable page matters. The panel
    // keeps its old texts while hidden; they are set anew as soon as a connection exists.
    if (!m_connection) {
        m_body->setCurrentWidget(available ? m_formPage : m_unavailablePage);
        return;
    }
    m_body->setCurrentWidget(m_panelPage);
    if (!m_state) {
        m_headline->setText(t.remoteCtrlWaiting());
    } else {
        m_headline->setText(m_state->label.isEmpty() ? t.remoteCtrlConnected() : m_state->label);
    }
    // A count of 0 means there is no page to name, so both the line and the bar are hidden.
    const bool showPage = m_state && m_state->count > 0;
    m_pageLine->setVisible(showPage);
    m_progress->setVisible(showPage);
    if (showPage) {
        // The index counts from 0 and the text from 1: index 2 of 5 reads as page 3 of 5.
        m_pageLine->setText(t.pdfPreviewPageOf(m_state->index + 1, m_state->count));
        // Divided by count - 1 so that the last page fills the bar: with 5 pages, index 0 gives 0,
        // index 2 gives 0.5 or 500 steps, and index 4 gives 1000. A single page would divide by
        // zero and is set to 0; the clamp catches an index outside the count.
        const double fraction =
            m_state->count > 1 ? std::clamp(double(m_state->index) / double(m_state->count - 1), 0.0, 1.0) : 0.0;
        m_progress->setValue(int(std::lround(fraction * kRemoteProgressSteps)));
    }
    const bool showNext = m_state && !m_state->nextLabel.isEmpty();
    m_nextLine->setVisible(showNext);
    if (showNext)
        m_nextLine->setText(t.remoteCtrlNextUp(m_state->nextLabel));
    // Trimmed only for the test, so a note of nothing but spaces shows no box, while a real note
    // keeps its own spacing.
    const bool showNote = m_state && !m_state->note.trimmed().isEmpty();
    m_noteBox->setVisible(showNote);
    if (showNote)
        m_noteBox->setText(QStringLiteral("📝 ") + m_state->note);

    const bool autoPlay = m_state && m_state->autoPlay;
    if (autoPlay) {
        // The icon shows what a click will do, resume when paused and pause when running, while
        // the text stays the same for both.
        m_autoIcon = m_state->paused ? QStringLiteral("play_arrow") : QStringLiteral("pause");
        m_autoTile->setText(t.remoteCtrlPause());
    } else {
        m_autoIcon = QStringLiteral("slideshow");
        m_autoTile->setText(t.remoteCtrlAuto());
    }
    // makeTile() set the accessible name from the first text only, so it has to follow each change
    // here.
    m_autoTile->setAccessibleName(m_autoTile->text());
    styleTile(m_autoTile, m_autoIcon, false);
    // Lit while the other side reports that it is reading. The autoplay tile above keeps its
    // resting colours and shows its state by icon and text.
    styleTile(m_readTile, QStringLiteral("record_voice_over"), m_state && m_state->reading);
}

void showRemoteControlScreen(QWidget* parent, RemoteControlScreenOptions options)
{
    auto* frame = new QDialog(parent);
    // Closing deletes the dialog and with it the screen as its child, whose destructor then leaves
    // the channel.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(uiTexts(parent ? parent : static_cast<QWidget*>(frame)).remoteCtrlTitle());
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new RemoteControlScreen(std::move(options), frame);
    layout->addWidget(screen);
    QObject::connect(screen, &RemoteControlScreen::closeRequested, frame, &QDialog::accept);
    // Laid exactly over the parent's window; without a parent, the dialog gets a fixed starting
    // size.
    if (QWidget* window = parent ? parent->window() : nullptr)
        frame->setGeometry(window->geometry());
    else
        frame->resize(420, 760);
    // Returns at once, while the dialog stays open, which is why it lives on the heap and deletes
    // itself.
    frame->open();
}

#include "moc_remote_control_screen.cpp"
