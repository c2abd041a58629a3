/*
 * Builds and paints the widgets of the book shelf: the book tile, the filter and sort bar, the
 * greeting panel, the card for the last book, the format choice, a count pill and a logo that
 * grows under the mouse. Constructors read the data they are given, build child widgets from it
 * and report what the user does through signals, so decisions about books stay with the owner.
 * Children without a layout are placed by hand from the widget's size when it changes. Two free
 * helpers at the top supply the small labels and the fallback title, and a second group supplies
 * chips, bars and the gradient shared by tile, greeting panel and continue card.
 */
#include "screens/home/home_widgets.h"

#include "l10n/app_localizations.h"
#include "models/book_status.h"
#include "models/enum_names.h"
#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/pod_provider.h"
#include "utils/app_emblem.h"
#include "utils/storage_paths.h"
#include "utils/timer_source.h"
#include "widgets/fade_in_image.h"
#include "widgets/app_wordmark.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/eliding_label.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {

// Plain text is set explicitly because QLabel otherwise guesses the format, and a title or
// description that looks like markup would be rendered instead of shown.
QLabel* homeSmallLabel(const QString& text, QWidget* parent, int pointDelta = -1)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f = uifont::grown(f, pointDelta, 6.0);
    label->setFont(f);
    return label;
}

// Trims before testing, so a title of spaces counts as empty and gets the untitled text, while "
// Fox " is shown as "Fox".
QString homeBookTitle(const Project& book, const AppLocalizations& t)
{
    const QString title = book.title.trimmed();
    return title.isEmpty() ? t.homeUntitled() : title;
}

} // namespace

// --- ProjectCard -----------------------------------------------------------

namespace {

/// A rounded chip in `fill` with a glyph and a label in small white bold text.
/// The status colours (orange, green, the palette's primary) are light for
/// white text; the chip takes the same hue deep enough that even the soft
/// edges of its small letters read at 4.5:1,
/// drawn opaque so the cover beneath cannot lighten it.
QLabel* homeChip(const QString& glyph, const QString& text, const QColor& fill, QWidget* parent)
{
    // The space belongs to the glyph: without a glyph the chip starts directly with its text. The
    // font delta is -2 here, against the default of -1 for other small labels.
    auto* chip = homeSmallLabel(glyph.isEmpty() ? text : glyph + QStringLiteral(" ") + text, parent, -2);
    const QColor deep = uicolor::readableOn(fill, QColor(Qt::white), 6.0);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 1px 7px; "
                                       "font-weight: 700; }")
                            .arg(deep.name(QColor::HexRgb)));
    return chip;
}

/// A thin rounded bar filled to `share` (0 … 1).
QProgressBar* homeProgressBar(double share, int height, const QColor& fill, const QColor& track, QWidget* parent)
{
    // The share is clamped, so more illustrated scenes than scenes still gives a full bar. It must
    // be a real number, which is why the callers pass 0 for a book without scenes rather than
    // dividing by zero.
    auto* bar = new QProgressBar(parent);
    // A thousand steps keep small changes visible: 1 of 3 scenes becomes 333, where a range of 100
    // would give 33.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(std::clamp(share, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    // The first arg call fills %1 and %2 together and leaves %3 for the second, which replaces it
    // in both rules. The radius is an integer half of the height, so a bar 5 high gets 2 and one 6
    // high gets 3. HexArgb keeps the alpha of a translucent track.
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                           .arg(track.name(QColor::HexArgb), fill.name(QColor::HexArgb))
                           .arg(height / 2));
    return bar;
}

/// The book's primary-container and tertiary-container colours for the cover stand-in.
std::pair<QColor, QColor> homeCoverGradient(const QWidget* w)
{
    // The second colour is the primary turned 60 degrees round the hue circle, so hue 330 becomes
    // 30. QColor reports hue -1 for greys, which max() lifts to 0; their saturation of 0 makes the
    // hue irrelevant anyway.
    const QColor primary = uicolor::primary(w);
    QColor tertiary = primary.toHsv();
    tertiary = QColor::fromHsv((std::max(0, tertiary.hue()) + 60) % 360, tertiary.saturation(), tertiary.value());
    const QColor surface = uicolor::surface(w);
    // Blends towards the surface by channel instead of using alpha, so the result is opaque. With
    // a = 0.30, a surface red of 1.0 and a colour red of 0.2 give 0.7 + 0.06 = 0.76.
    auto mix = [&](const QColor& c, double a) {
        return QColor::fromRgbF(surface.redF() * (1 - a) + c.redF() * a, surface.greenF() * (1 - a) + c.greenF() * a,
                                surface.blueF() * (1 - a) + c.blueF() * a);
    };
    return {mix(primary, 0.30), mix(tertiary, 0.30)};
}

QToolButton* homeRoundDarkButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    // The radius of 15 is half the fixed size of 30, which makes the button a circle; change both
    // together. The menu indicator is switched off because a button with a menu would otherwise
    // draw an arrow beside its glyph.
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setFixedSize(30, 30);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,115); color: white; border-radius: 15px; "
                                    "border: none; font-size: 14px; }"
                                    "QToolButton::menu-indicator { image: none; }"));
    return b;
}

} // namespace

// The order of the keys is the order of the menu entries. A locked book loses the three editing
// keys but can still be printed: canEdit, locked and printAvailable all true give open, cinema,
// order.
QStringList ProjectCard::menuKeys(bool canEdit, bool locked, bool printAvailable)
{
    QStringList keys{QStringLiteral("open"), QStringLiteral("cinema")};
    if (canEdit && !locked)
        keys << QStringLiteral("rename") << QStringLiteral("select") << QStringLiteral("delete");
    if (printAvailable)
        keys << QStringLiteral("order");
    return keys;
}

ProjectCard::ProjectCard(const ProjectSummary& entry, const ProjectCardOptions& options, TimerSource& timers,
                         QWidget* parent)
    : QFrame(parent)
    , m_id(entry.project.id)
    , m_selectionMode(options.selectionMode)
    , m_selected(options.selected)
    , m_timers(timers)
{
    // Child widgets are created from back to front, since Qt stacks later siblings above earlier
    // ones: cover, bottom scrim, badges, top right corner, lock, selection tint.
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("projectCard"));
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(60, 80);
    // A book without scenes counts as 0 instead of dividing by zero. Otherwise 3 illustrated
    // scenes of 12 give 0.25, which the bar below shows as 250 of 1000.
    m_progress = entry.sceneCount > 0 ? double(entry.illustratedSceneCount) / double(entry.sceneCount) : 0.0;

    // 1. The cover, or the gradient painted below.
    if (options.coverPath) {
        m_cover = new FadeInImageFile(this, &timers);
        m_cover->setObjectName(QStringLiteral("cardCover"));
        m_cover->setFit(ImageFit::cover);
        m_cover->setDecodeWidth(600);
        m_cover->setImage(*options.coverPath, options.imageRevision);
        // Presses pass through to the card, whose own press and release handlers tell a tap from a
        // long press. The scrim and the badges do the same.
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // 2. Title, counts, date and progress over a dark scrim along the bottom.
    m_bottom = new QFrame(this);
    m_bottom->setObjectName(QStringLiteral("cardBottom"));
    m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The radius of 14 repeats the one paintEvent() uses for the card's outline, so the scrim's
    // lower corners follow the card's. Naming the object in the selector keeps the gradient off
    // the labels inside.
    m_bottom->setStyleSheet(QStringLiteral("#cardBottom { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 rgba(0,0,0,0), stop:0.35 rgba(0,0,0,140), stop:1 rgba(0,0,0,225));"
                                           " border-bottom-left-radius: 14px; border-bottom-right-radius: 14px; }"
                                           "#cardBottom QLabel { color: white; background: transparent; }"));
    auto* bl = new QVBoxLayout(m_bottom);
    // The large top margin gives the gradient room to darken before the title begins; with less,
    // the white text would start on the nearly transparent part.
    bl->setContentsMargins(10, 22, 10, 9);
    bl->setSpacing(3);
    // Two lines at most; a longer title ends with an ellipsis, whole in the tooltip.
    auto* title = new ElidingLabel(homeBookTitle(entry.project, t), 2, m_bottom);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::grown(tf, 1);
    title->setFont(tf);
    bl->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_count = homeSmallLabel(QStringLiteral("▣ ") + t.homeImagesCount(entry.illustratedSceneCount, entry.sceneCount),
                             m_bottom);
    row->addWidget(m_count);
    row->addStretch(1);
    // Converted to local time before it is put into words. The words are worked out once here and
    // do not advance while the card stays on screen.
    m_date = homeSmallLabel(formatRelativeDate(entry.project.updatedAt.toLocal().toQDateTime()), m_bottom);
    row->addWidget(m_date);
    bl->addLayout(row);
    bl->addWidget(homeProgressBar(m_progress, 5, uicolor::primary(this), QColor(255, 255, 255, 70), m_bottom));
    // White by the style sheet; the palette says so too, for what paints or
    // reads with the palette.
    for (QLabel* label : m_bottom->findChildren<QLabel*>()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }

    // 3. Status and text stage, top left.
    m_badges = new QWidget(this);
    m_badges->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badges = new QVBoxLayout(m_badges);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(4);
    // The project stores its status as a name, while its text stage below is stored as an index,
    // hence the two different conversions.
    const BookStatus status = enumFromName<BookStatus>(entry.project.status);
    m_status = homeChip(QString(), label(status), color(status, uicolor::primary(this)), m_badges);
    m_status->setObjectName(QStringLiteral("statusChip"));
    badges->addWidget(m_status, 0, Qt::AlignLeft);
    const TextStatus stage = textStatusFromIndex(entry.project.textStatus);
    // The badge container takes whatever width this text needs, with no limit set in
    // placeOverlays(), so a narrow card uses the short label.
    m_stage = homeChip(QString(), options.narrow ? displayLabelShort(stage) : displayLabel(stage),
                       color(stage, uicolor::primary(this)), m_badges);
    m_stage->setObjectName(QStringLiteral("stageChip"));
    badges->addWidget(m_stage, 0, Qt::AlignLeft);

    // 4. Cinema and options, or 6. the selection mark, top right.
    m_topRight = new QWidget(this);
    auto* tr = new QHBoxLayout(m_topRight);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(6);
    // The two modes exclude each other: with the mark there is no present button, no options
    // button and no menu, so m_menuKeys stays empty and menuLabel() answers an empty string.
    if (options.selectionMode) {
        m_mark = new QLabel(options.selected ? QStringLiteral("✓") : QString(), m_topRight);
        m_mark->setObjectName(QStringLiteral("selectionMark"));
        m_mark->setAlignment(Qt::AlignCenter);
        m_mark->setFixedSize(26, 26);
        m_mark->setStyleSheet(
            options.selected ? QStringLiteral("QLabel { background: %1; color: white; border-radius: 13px; font-weight: 700; "
                                              "border: 2px solid white; }")
                                   .arg(uicolor::primary(this).name())
                             : QStringLiteral("QLabel { background: white; border: 2px solid rgba(0,0,0,60); border-radius: 13px; }"));
        auto* shadow = new QGraphicsDropShadowEffect(m_mark);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 90));
        m_mark->setGraphicsEffect(shadow);
        m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        tr->addWidget(m_mark);
        // The attribute on the container covers its children too, so a click on the mark reaches
        // the card and toggles it. In the other mode it must stay off, or the two buttons could
        // not be clicked.
        m_topRight->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_present = homeRoundDarkButton(QStringLiteral("▶"), t.homeCardPresent(), m_topRight);
        connect(m_present, &QToolButton::clicked, this, &ProjectCard::presentRequested);
        tr->addWidget(m_present);
        m_options = homeRoundDarkButton(QStringLiteral("⋮"), t.homeCardOptions(), m_topRight);
        // One click opens the menu at once; the button has no action of its own.
        m_options->setPopupMode(QToolButton::InstantPopup);
        // The button is made the menu's parent because setMenu() does not take ownership.
        auto* menu = new QMenu(m_options);
        m_menuKeys = menuKeys(options.canEdit, entry.project.locked, options.printAvailable);
        for (const QString& key : m_menuKeys) {
            QString text;
            if (key == QLatin1String("open"))
                text = options.canEdit ? t.homeOpen() : t.homeCardView();
            else if (key == QLatin1String("cinema"))
                text = t.homeCardCinema();
            else if (key == QLatin1String("rename"))
                text = t.homeCardRename();
            else if (key == QLatin1String("select"))
                text = t.homeCardSelect();
            else if (key == QLatin1String("delete"))
                text = t.sharedDelete();
            else if (key == QLatin1String("order"))
                text = t.homeCardOrder();
            // Appended for each key in step with m_menuKeys, because menuLabel() finds the text by
            // the key's index. Skipping one key here would shift the labels after it. The text is
            // stored without glyph or mnemonic mark.
            m_menuLabels << text;
            // menuKeys() puts "order" last, so this line divides the print entry from those above
            // it.
            if (key == QLatin1String("order"))
                menu->addSeparator();
            // Glyphs are added to the displayed text alone. The ampersand in front of the delete
            // text makes its first letter the keyboard mnemonic in the menu.
            QString shown = text;
            if (key == QLatin1String("order"))
                shown = QStringLiteral("🚚  ") + text;
            else if (key == QLatin1String("delete"))
                shown = QStringLiteral("✖  &") + text;
            QAction* a = menu->addAction(shown);
            // The key is captured by value since the entry is triggered long after this loop has
            // ended.
            connect(a, &QAction::triggered, this, [this, key] { runMenuAction(key); });
        }
        m_options->setMenu(menu);
        tr->addWidget(m_options);
    }

    // 5. The lock badge in the top-left corner, before the status chip.
    if (entry.project.locked) {
        // Left open to the mouse, unlike the chips, because a widget that lets events through
        // would not show its tooltip. A plain label ignores the press, so it still travels on to
        // the card.
        m_lockBadge = new QLabel(QStringLiteral("🔒"), this);
        m_lockBadge->setObjectName(QStringLiteral("lockBadge"));
        m_lockBadge->setAlignment(Qt::AlignCenter);
        m_lockBadge->setFixedSize(24, 24);
        m_lockBadge->setToolTip(t.homeCardLockedTip());
        m_lockBadge->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,150); color: white; border-radius: 12px; }"));
    }

    // 7. The selected tint and frame, letting every pointer event through.
    if (options.selected) {
        auto* overlay = new QFrame(this);
        overlay->setObjectName(QStringLiteral("selectedOverlay"));
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setStyleSheet(QStringLiteral("#selectedOverlay { background: %1; border: 3px solid %2; border-radius: 14px; }")
                                   .arg(uicolor::withAlpha(uicolor::primary(this), 0.15).name(QColor::HexArgb),
                                        uicolor::primary(this).name()));
        // The overlay has no member; this property is how placeOverlays() finds it among the
        // children to size and raise it. Without the mark it would keep its default geometry.
        overlay->setProperty("overlay", true);
    }
    // Has to come last: it uses the scrim, the badges, the status chip and the top right container
    // without checking for null.
    placeOverlays();
}

ProjectCard::~ProjectCard() = default;

QString ProjectCard::menuLabel(const QString& key) const
{
    // The index is -1 for a key this card does not offer, which gives an empty string rather than
    // a failure.
    const int i = m_menuKeys.indexOf(key);
    return i < 0 ? QString() : m_menuLabels.value(i);
}

QString ProjectCard::statusText() const
{
    return m_status->text();
}

QString ProjectCard::stageText() const
{
    return m_stage->text();
}

QString ProjectCard::countText() const
{
    return m_count->text();
}

QString ProjectCard::dateText() const
{
    return m_date->text();
}

// Shares its signals with the other ways in: "cinema" does what the present button does, and
// "select" what a long press does. An unknown key does nothing. Whether the session may edit is
// not asked here; that belongs to the receiver of the signal.
void ProjectCard::runMenuAction(const QString& key)
{
    if (key == QLatin1String("open"))
        emit openRequested();
    else if (key == QLatin1String("cinema"))
        emit presentRequested();
    else if (key == QLatin1String("rename"))
        emit renameRequested();
    else if (key == QLatin1String("select"))
        emit toggleRequested();
    else if (key == QLatin1String("delete"))
        emit deleteRequested();
    else if (key == QLatin1String("order"))
        emit orderRequested();
}

// The card has no layout because its parts overlap, so this works out their places from the
// current size. It runs once at the end of construction and again on each resize, and may be
// repeated freely.
void ProjectCard::placeOverlays()
{
    // The cover is inset by one pixel so that the outline drawn in paintEvent() stays visible
    // around it.
    const QRect r = rect();
    if (m_cover)
        m_cover->setGeometry(r.adjusted(1, 1, -1, -1));
    // Limited to the card's height: on a card 80 high, a scrim that wants 100 gets 80 and starts
    // at y 0 instead of above the top edge.
    const int bottomH = std::min(r.height(), m_bottom->sizeHint().height());
    m_bottom->setGeometry(0, r.height() - bottomH, r.width(), bottomH);
    // Nothing lays out the container itself, so it is fitted to its chips first. They start at x
    // 8, or with a lock at 8 + 24 + 4 = 36.
    m_badges->adjustSize();
    // The lock badge takes the corner; the chips move beside it instead of under it.
    m_badges->move(m_lockBadge ? 8 + m_lockBadge->width() + 4 : 8, 8);
    // The size must be settled before the move, as the position counts back from the right edge.
    // Two buttons of 30 with a gap of 6 make 66, so on a card 200 wide the container goes to x =
    // 200 - 66 - 8 = 126.
    m_topRight->adjustSize();
    m_topRight->move(r.width() - m_topRight->width() - 8, 8);
    // Centres the lock on the height of the status chip, which begins at y 8. A chip 20 high gives
    // 8 + (20 - 24) / 2 = 6, slightly above the chip's top.
    if (m_lockBadge)
        m_lockBadge->move(8, 8 + (m_status->sizeHint().height() - m_lockBadge->height()) / 2);
    // The tint is raised over the card's content, which is why the lock has to be raised
    // afterwards: in the other order the tint would lie over the lock as well.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property("overlay").toBool()) {
            w->setGeometry(r);
            w->raise();
        }
    }
    if (m_lockBadge)
        m_lockBadge->raise();
}

void ProjectCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeOverlays();
}

void ProjectCard::tap()
{
    if (m_selectionMode)
        emit toggleRequested();
    else
        emit openRequested();
}

// Sends the same toggle in both modes, so holding a card can also begin a selection where a tap
// would open the book.
void ProjectCard::longPress()
{
    emit toggleRequested();
}

void ProjectCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // Both flags start afresh with each press: m_pressed records that the press began on this
    // card, m_longPressed that the hold already did its work and the release must not count as a
    // tap too.
    m_longPressed = false;
    m_pressed = true;
    // The callback holds a guarded pointer, so a card deleted while the button is down leads to an
    // early return instead of a call on a dead object.
    QPointer<ProjectCard> self(this);
    m_hold = m_timers.start(std::chrono::milliseconds(longPressMs), false, [self] {
        if (!self)
            return;
        // Set before the call, since a receiver may replace the shelf's cards in response and
        // delete this one. For the same reason nothing touches the card after longPress().
        self->m_longPressed = true;
        self->longPress();
    });
    // Accepting keeps the press from travelling on to the parent widget.
    event->accept();
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    // Read before the flag is cleared below; the tap decision needs the state the hold left
    // behind.
    const bool wasLong = m_longPressed;
    // A long press may replace the card that was pressed: the new one gets
    // the release without the press, which is no tap.
    const bool pressedHere = std::exchange(m_pressed, false);
    // The hold timer is given up before tap(), so a quick click does not go on to count as a long
    // press.
    m_hold.reset();
    m_longPressed = false;
    // A tap needs a press that began here, a hold that did not fire and a release inside the card,
    // so dragging off the card cancels it. Its receiver may replace this card, and no member is
    // used afterwards.
    if (pressedHere && !wasLong && rect().contains(event->position().toPoint()))
        tap();
    event->accept();
}

void ProjectCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel puts the one pixel outline on pixel centres, where antialiasing
    // draws it sharp instead of spreading it over two rows.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Despite its name this path clips nothing here; it is the shape that is filled and outlined.
    QPainterPath clip;
    clip.addRoundedRect(r, 14, 14);
    // The stand-in cover: a diagonal gradient with a large faint book.
    const auto [from, to] = homeCoverGradient(this);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setPen(QPen(uicolor::outlineVariant(this), 1));
    p.setBrush(g);
    p.drawPath(clip);
    // The gradient above is painted with a cover too and lies beneath it; the glyph is left out
    // then. It is centred in the upper 72 percent, 144 of 200 pixels, to keep it clear of the
    // scrim at the bottom.
    if (!m_cover) {
        p.setPen(uicolor::withAlpha(uicolor::text(this), 0.35));
        QFont f = font();
        f.setPixelSize(72);
        p.setFont(f);
        p.drawText(QRectF(r.left(), r.top(), r.width(), r.height() * 0.72), Qt::AlignCenter, QStringLiteral("▤"));
    }
    QFrame::paintEvent(event);
}

// --- HomeToolbar ------------------------------------------------------------

std::vector<std::pair<QString, QString>> HomeToolbar::sortChoices(const AppLocalizations& t)
{
    // The keys are what sortChosen() carries and what showChoices() compares, so they must stay
    // the same in every language; the second half of each pair is just the visible text.
    return {
        {QStringLiteral("recent"), t.homeSortRecent()},
        {QStringLiteral("title"), t.homeSortTitle()},
        {QStringLiteral("created"), t.homeSortCreated()},
    };
}

std::vector<std::pair<QString, QString>> HomeToolbar::groupChoices(const AppLocalizations& t)
{
    // "none" has to stay first, because showChoices() falls back to index 0 for a group key it
    // does not find.
    return {
        {QStringLiteral("none"), t.homeGroupNone()},
        {QStringLiteral("alphabet"), t.homeGroupAlphabet()},
        {QStringLiteral("status"), t.homeGroupStatus()},
        {QStringLiteral("textStatus"), t.homeGroupTextStatus()},
    };
}

HomeToolbar::HomeToolbar(const QString& statusFilter, const QString& group, const QString& sort, int tileSize,
                         QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);

    // Both sort menus report the same way.
    auto makeSortButton = [this, &t] {
        // Called once for each layout, so wide and narrow rows own separate buttons and menus that
        // send the same signal.
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("⇅ ") + t.homeSortTooltip());
        button->setToolTip(t.homeSortTooltip());
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        for (const auto& [key, text] : sortChoices(t)) {
            QAction* a = menu->addAction(text);
            a->setData(key);
            // The key is copied into the lambda because the list of choices is a temporary that
            // ends with the loop.
            connect(a, &QAction::triggered, this, [this, key = key] {
                // Stored before the signal, so a slot that reads the toolbar sees the new key. The
                // tick marks of both menus are set by showChoices().
                m_sortKey = key;
                emit sortChosen(key);
            });
        }
        button->setMenu(menu);
        return button;
    };

    m_wide = new QWidget(this);
    auto* wide = new QVBoxLayout(m_wide);
    wide->setContentsMargins(0, 0, 0, 0);
    auto* row1 = new QHBoxLayout;
    m_search = new QLineEdit(m_wide);
    m_search->setPlaceholderText(t.homeSearchHint());
    m_search->setClearButtonEnabled(true);
    // Passes on each change at once, including the clear button's empty text. Waiting for a pause
    // in typing is up to the receiver.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { emit searchChanged(text); });
    row1->addWidget(m_search, 1);
    m_group = new QComboBox(m_wide);
    for (const auto& [key, text] : groupChoices(t))
        m_group->addItem(text, key);
    // Connected after the items are in, since adding the first one moves the index from -1 to 0
    // and would already report a choice. The signal also fires for changes made in code, which is
    // what m_quiet filters out.
    connect(m_group, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_quiet)
            return;
        // Without a current item the data is empty, and the receiver gets "none" instead of an
        // empty key.
        const QString key = m_group->currentData().toString();
        emit groupChosen(key.isEmpty() ? QStringLiteral("none") : key);
    });
    row1->addWidget(m_group);
    m_sort = makeSortButton();
    row1->addWidget(m_sort);
    m_tiles = new QButtonGroup(this);
    const QString tileTips[] = {t.homeTileSmall(), t.homeTileMedium(), t.homeTileLarge()};
    const QString tileGlyphs[] = {QStringLiteral("▪"), QStringLiteral("■"), QStringLiteral("█")};
    for (int size = 0; size < 3; ++size) {
        auto* b = new QPushButton(tileGlyphs[size], m_wide);
        b->setCheckable(true);
        b->setToolTip(tileTips[size]);
        b->setFixedWidth(34);
        // A square glyph segment: no chip padding around the one character.
        // The sheet draws the label, so it names the checked chip's label colour.
        b->setStyleSheet(
            QStringLiteral("QPushButton { padding: 6px 0; } QPushButton:checked { color: palette(highlighted-text); }"));
        // The button's id is the tile size itself, 0 to 2; tileSizeChosen(), showChoices() and
        // tileButton() rely on that.
        m_tiles->addButton(b, size);
        row1->addWidget(b);
    }
    // This signal comes from clicks and not from setChecked(), so it needs no check of m_quiet.
    // The status chips below work the same way.
    connect(m_tiles, &QButtonGroup::idClicked, this, [this](int id) { emit tileSizeChosen(id); });
    wide->addLayout(row1);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    auto addChip = [&](const QString& value, const QString& text) {
        auto* chip = new QPushButton(text, m_wide);
        chip->setCheckable(true);
        // The filter value travels as a property, since the chip's text is translated and cannot
        // serve as a key.
        chip->setProperty("statusValue", value);
        chip->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; padding: 3px 12px; }"
                                           "QPushButton:checked { background: %1; color: white; }")
                                .arg(uicolor::primary(this).name()));
        m_chips->addButton(chip);
        chips->addWidget(chip);
    };
    // "all" is no book status, so it gets a chip of its own before those made from the enum. The
    // narrow drop-down is filled in the same order.
    addChip(QStringLiteral("all"), t.homeFilterAll());
    for (BookStatus s : enumValues<BookStatus>())
        addChip(enumName(s), label(s));
    chips->addStretch(1);
    connect(m_chips, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        const QString value = b->property("statusValue").toString();
        emit statusChosen(value.isEmpty() ? QStringLiteral("all") : value);
    });
    wide->addLayout(chips);
    outer->addWidget(m_wide);

    m_narrowRow = new QWidget(this);
    auto* narrow = new QHBoxLayout(m_narrowRow);
    narrow->setContentsMargins(0, 0, 0, 0);
    m_statusDrop = new QComboBox(m_narrowRow);
    m_statusDrop->addItem(t.homeFilterAll(), QStringLiteral("all"));
    for (BookStatus s : enumValues<BookStatus>())
        m_statusDrop->addItem(label(s), enumName(s));
    connect(m_statusDrop, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_quiet)
            return;
        const QString value = m_statusDrop->currentData().toString();
        emit statusChosen(value.isEmpty() ? QStringLiteral("all") : value);
    });
    narrow->addWidget(m_statusDrop, 1);
    m_sortNarrow = makeSortButton();
    narrow->addWidget(m_sortNarrow);
    outer->addWidget(m_narrowRow);
    // The bar starts in its wide form until setNarrow() says otherwise.
    m_narrowRow->hide();

    // Runs after both rows are built, because it sets the choices in the wide and the narrow
    // widgets alike.
    showChoices(statusFilter, group, sort, tileSize);
}

// Switches visibility and nothing else. Both rows already hold the same choices from
// showChoices(), so changing the width neither loses a choice nor sends a signal.
void HomeToolbar::setNarrow(bool narrow)
{
    m_narrow = narrow;
    m_wide->setVisible(!narrow);
    m_narrowRow->setVisible(narrow);
}

// Brings the controls in line with the state the owner holds, without reporting it back as a
// user's choice; otherwise each refresh could start another one.
void HomeToolbar::showChoices(const QString& statusFilter, const QString& group, const QString& sort, int tileSize)
{
    m_quiet = true;
    // The group is exclusive, so Qt ignores unchecking the current chip; it goes off when the
    // matching one is checked. A filter value without a chip leaves the row as it was.
    for (QAbstractButton* b : m_chips->buttons())
        b->setChecked(b->property("statusValue").toString() == statusFilter);
    // findData() answers -1 for an unknown value, and the drop-down then shows entry 0, "all".
    const int status = m_statusDrop->findData(statusFilter);
    m_statusDrop->setCurrentIndex(status < 0 ? 0 : status);
    const int g = m_group->findData(group);
    m_group->setCurrentIndex(g < 0 ? 0 : g);
    // The group has no button for a size outside 0 to 2, in which case the checked one stays.
    if (QAbstractButton* b = m_tiles->button(tileSize))
        b->setChecked(true);
    m_sortKey = sort;
    // The actions belong to no exclusive group, so each is set explicitly: for "title", the other
    // two are switched off here in both menus.
    for (QToolButton* button : {m_sort, m_sortNarrow}) {
        for (QAction* a : button->menu()->actions()) {
            a->setCheckable(true);
            a->setChecked(a->data().toString() == sort);
        }
    }
    // Can be cleared straight away, as the drop-downs' signals are delivered during the calls
    // above.
    m_quiet = false;
}

QPushButton* HomeToolbar::statusChip(const QString& value) const
{
    // Answers null for a value that has no chip, so callers have to check.
    for (QAbstractButton* b : m_chips->buttons()) {
        if (b->property("statusValue").toString() == value)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

QPushButton* HomeToolbar::tileButton(int size) const
{
    return qobject_cast<QPushButton*>(m_tiles->button(size));
}

// --- HomeHeader ------------------------------------------------------------

HomeGreeting homeGreetingAt(int hour, const AppLocalizations& t)
{
    // The limits are exclusive and the first match wins: 10 is morning, 11 is day, 17 is evening,
    // 22 and 23 are late. The hours after midnight fall under the first test, so 3 o'clock gets
    // the morning greeting.
    if (hour < 11)
        return {t.homeGreetingMorning(), QStringLiteral("🌅")};
    if (hour < 17)
        return {t.homeGreeting(), QStringLiteral("☀")};
    if (hour < 22)
        return {t.homeGreetingEvening(), QStringLiteral("🌙")};
    return {t.homeGreetingLate(), QStringLiteral("🛏")};
}

HomeHeader::HomeHeader(const std::vector<ProjectSummary>& books, int hour, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("homeHeader"));
    const HomeGreeting greeting = homeGreetingAt(hour, t);
    // Kept as text for paintEvent(), which draws it inside the circle; it is not a child label.
    m_glyph = greeting.glyph;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, compact ? 12 : 18, 18, compact ? 12 : 18);
    layout->setSpacing(compact ? 6 : 8);
    auto* top = new QHBoxLayout;
    m_greeting = new QLabel(greeting.text, this);
    m_greeting->setObjectName(QStringLiteral("headerGreeting"));
    QFont gf = m_greeting->font();
    gf = uifont::grown(gf, compact ? 3 : 6);
    gf.setBold(true);
    m_greeting->setFont(gf);
    top->addWidget(m_greeting, 1);
    // The texts keep clear of the circle with the greeting's icon and of the close button.
    top->addSpacing(compact ? 56 : 108);
    layout->addLayout(top);
    // Placed by hand in the top-right corner, right of the greeting's icon (see placeClose).
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("headerClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(t.homeClose());
    m_close->setAutoRaise(true);
    m_close->setFixedSize(kHeaderCloseSize, kHeaderCloseSize);
    connect(m_close, &QToolButton::clicked, this, &HomeHeader::closeRequested);
    if (!compact) {
        m_tagline = homeSmallLabel(t.homeTagline(), this);
        m_tagline->setObjectName(QStringLiteral("headerTagline"));
        QPalette tp = m_tagline->palette();
        tp.setColor(QPalette::WindowText, uicolor::withAlpha(uicolor::text(this), 0.75));
        m_tagline->setPalette(tp);
        layout->addWidget(m_tagline);
    }
    // Sums over the books given: books with 4 of 10, 0 of 0 and 5 of 5 scenes illustrated show 9
    // of 15.
    qint64 pages = 0;
    qint64 illustrated = 0;
    qint64 done = 0;
    for (const ProjectSummary& s : books) {
        pages += s.sceneCount;
        illustrated += s.illustratedSceneCount;
        // The status is a stored name, so it is compared with the enum's names. Published books
        // count as done too.
        if (s.project.status == enumName(BookStatus::done) || s.project.status == enumName(BookStatus::published))
            ++done;
    }
    auto* chips = new QHBoxLayout;
    chips->setSpacing(compact ? 8 : 10);
    const std::pair<QString, QString> figures[] = {
        {QStringLiteral("▤"), t.homeStatBooks(qint64(books.size()))},
        {QStringLiteral("▣"), t.homeStatPagesIllustrated(illustrated, pages)},
        {QStringLiteral("✓"), t.homeStatDone(done)},
    };
    for (const auto& [glyph, text] : figures) {
        auto* chip = new QLabel(this);
        chip->setTextFormat(Qt::RichText);
        // The text is escaped because the label renders markup. It is also the last argument, so a
        // percent sign followed by a digit in it cannot be taken for a placeholder by a later arg
        // call.
        chip->setText(QStringLiteral("<span style=\"color:%1; font-size:%2px;\">%3</span>&nbsp;<b style=\"font-size:%4px;\">%5</b>")
                          .arg(uicolor::primary(this).name())
                          .arg(compact ? 14 : 16)
                          .arg(glyph)
                          .arg(compact ? 12 : 13)
                          .arg(text.toHtmlEscaped()));
        // The label's own text is markup, so the plain wording is kept beside it for chipTexts().
        chip->setProperty("plainText", text);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 4px 10px; }")
                                .arg(uicolor::withAlpha(uicolor::surface(this), 0.6).name(QColor::HexArgb)));
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
}

QString HomeHeader::greetingText() const
{
    return m_greeting->text();
}

QStringList HomeHeader::chipTexts() const
{
    QStringList out;
    for (QLabel* chip : m_chips)
        out << chip->property("plainText").toString();
    return out;
}

QRectF HomeHeader::headerCircle() const
{
    // The circle's centre lies left of the close button's column, so the icon
    // inside it never sits under the button; the rest is cut off by the panel.
    const double d = m_compact ? 64 : 120;
    // With the close button's left edge at 560 and d = 120, the centre is (542, 24) and the circle
    // spans x 482 to 602 and y -36 to 84, so its top lies outside the panel.
    const double closeLeft = width() - kHeaderCloseMargin - kHeaderCloseSize;
    const QPointF centre(closeLeft - d * 0.15, d * 0.2);
    return QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d);
}

QRectF HomeHeader::glyphRect() const
{
    const QRectF circle = headerCircle();
    const double d = circle.width();
    const double g = m_compact ? 26 : 46;
    // Shifted down and left from the circle's centre, towards the visible part. For a circle
    // centred on (542, 24) the wide layout gives (527.6, 38.4) and a box from x 500 to 555.2,
    // which ends before a close button at 560.
    const QPointF centre(circle.center().x() - d * 0.12, circle.center().y() + d * 0.12);
    return QRectF(centre.x() - g * 0.6, centre.y() - g * 0.6, g * 1.2, g * 1.2);
}

QRect HomeHeader::closeGeometry() const
{
    // Uses the same margin and size constants as headerCircle(), so the circle and its icon move
    // along if either one changes.
    return QRect(width() - kHeaderCloseMargin - kHeaderCloseSize, kHeaderCloseMargin, kHeaderCloseSize,
                 kHeaderCloseSize);
}

void HomeHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is in no layout, so this is what places it; raising it keeps it clickable above
    // any sibling that reaches into the corner.
    m_close->setGeometry(closeGeometry());
    m_close->raise();
}

void HomeHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(r, 18, 18);
    const auto [from, to] = homeCoverGradient(this);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, uicolor::withAlpha(from, 0.7));
    g.setColorAt(1, uicolor::withAlpha(to, 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(panel);
    // The greeting's big circle, cut off at the top-right corner.
    p.setClipPath(panel);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(headerCircle());
    QFont f = font();
    // These sizes must match those in glyphRect(), whose box is 1.2 times as large; a bigger font
    // here would outgrow it.
    f.setPixelSize(m_compact ? 26 : 46);
    p.setFont(f);
    p.setPen(uicolor::withAlpha(uicolor::primary(this), 0.55));
    p.drawText(glyphRect(), Qt::AlignCenter, m_glyph);
}

// --- ContinueCard ----------------------------------------------------------

ContinueCard::ContinueCard(const ProjectSummary& entry, const std::optional<QString>& coverPath, bool narrow,
                           QWidget* parent)
    : QFrame(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("continueCard"));
    setCursor(Qt::PointingHandCursor);
    // The selector names the card itself, so the border and background are not passed on to the
    // labels inside.
    setStyleSheet(QStringLiteral("#continueCard { border: 1px solid %1; border-radius: 14px; background: %2; }")
                      .arg(uicolor::outlineVariant(this).name(),
                           uicolor::withAlpha(uicolor::primary(this), 0.08).name(QColor::HexArgb)));
    setFixedHeight(104);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->setSpacing(14);
    const int coverW = narrow ? 92 : 120;
    if (coverPath) {
        auto* cover = new FadeInImageFile(this);
        cover->setObjectName(QStringLiteral("continueCover"));
        cover->setFit(ImageFit::cover);
        cover->setDecodeWidth(320);
        cover->setImage(*coverPath, 0);
        cover->setFixedWidth(coverW);
        // A click on the picture goes to the card, which opens the book.
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(cover);
    } else {
        const auto [from, to] = homeCoverGradient(this);
        auto* stand = new QLabel(QStringLiteral("▤"), this);
        stand->setObjectName(QStringLiteral("continueCoverStandIn"));
        stand->setAlignment(Qt::AlignCenter);
        stand->setFixedWidth(coverW);
        stand->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                                            " color: %3; font-size: 40px; border-top-left-radius: 14px; "
                                            "border-bottom-left-radius: 14px; }")
                                 .arg(from.name(), to.name(), uicolor::withAlpha(uicolor::text(this), 0.4).name(QColor::HexArgb)));
        layout->addWidget(stand);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 10, 0, 10);
    texts->setSpacing(3);
    auto* heading = homeSmallLabel(t.homeContinueTitle(), this);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(uicolor::primary(this).name()));
    texts->addWidget(heading);
    auto* title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::grown(tf, 2);
    title->setFont(tf);
    title->setMinimumWidth(40);
    title->setText(homeBookTitle(entry.project, t));
    // Ignoring the width hint stops a long title from widening the card: the label takes what the
    // layout has left and cuts off the rest, down to the minimum of 40 set above.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    m_line = t.homeContinueSubtitle(formatRelativeDate(entry.project.updatedAt.toLocal().toQDateTime()),
                                    entry.illustratedSceneCount, entry.sceneCount);
    texts->addWidget(homeSmallLabel(m_line, this));
    // Same rule as on the shelf's tiles: 0 without scenes, otherwise the illustrated share.
    m_progress = entry.sceneCount > 0 ? double(entry.illustratedSceneCount) / double(entry.sceneCount) : 0.0;
    texts->addWidget(homeProgressBar(m_progress, 6, uicolor::primary(this), uicolor::withAlpha(uicolor::primary(this), 0.15), this));
    layout->addLayout(texts, 1);
    // The narrow form has just the pen, so the tooltip carries the word there.
    m_open = new QPushButton(narrow ? QStringLiteral("✎") : QStringLiteral("✎  ") + t.homeOpen(), this);
    m_open->setToolTip(t.homeOpen());
    // The button consumes its own mouse events, so a click on it does not also reach the card's
    // release handler and open the book twice.
    connect(m_open, &QPushButton::clicked, this, &ContinueCard::openRequested);
    layout->addWidget(m_open, 0, Qt::AlignVCenter);
}

void ContinueCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and inside the card, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit openRequested();
    QFrame::mouseReleaseEvent(event);
}

// --- FormatCard ------------------------------------------------------------

FormatCard::FormatCard(BookFormat format, bool selected, QWidget* parent)
    : QFrame(parent)
    , m_format(format)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("formatCard"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* iconLabel = new QLabel(QStringLiteral("▤"), this);
    QFont iff = iconLabel->font();
    iff.setPixelSize(30);
    iconLabel->setFont(iff);
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* name = new QLabel(label(format), this);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    top->addWidget(name);
    const QString age = ageRange(format);
    // A dash is the answer for a format without an age range, and then no label is added.
    if (age != QStringLiteral("—"))
        top->addWidget(homeSmallLabel(age, this));
    top->addStretch(1);
    texts->addLayout(top);
    auto* desc = homeSmallLabel(description(format), this);
    desc->setWordWrap(true);
    texts->addWidget(desc);
    layout->addLayout(texts, 1);
    m_check = new QLabel(QStringLiteral("✓"), this);
    layout->addWidget(m_check, 0, Qt::AlignVCenter);
    // Needs m_check, so it comes after the last child is made.
    restyle();
}

void FormatCard::setSelected(bool selected)
{
    m_selected = selected;
    restyle();
}

// Derives the whole look from m_selected, replacing the style sheet each time, so calling it again
// with the same state changes nothing. The selected border is 2 pixels wide instead of 1.
void FormatCard::restyle()
{
    const QColor primary = uicolor::primary(this);
    setStyleSheet(m_selected ? QStringLiteral("#formatCard { border: 2px solid %1; border-radius: 12px; background: %2; }")
                                   .arg(primary.name(), uicolor::withAlpha(primary, 0.15).name(QColor::HexArgb))
                             : QStringLiteral("#formatCard { border: 1px solid %1; border-radius: 12px; }")
                                   .arg(uicolor::outlineVariant(this).name()));
    m_check->setVisible(m_selected);
}

void FormatCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap does not select the card by itself. The owner answers with setSelected(), which lets
    // it clear the previous choice among several cards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QFrame::mouseReleaseEvent(event);
}

// --- FeedbackNewPill -------------------------------------------------------

FeedbackNewPill::FeedbackNewPill(int count, const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("QLabel { background: #E65100; color: white; border-radius: 9px; padding: 1px 8px; "
                                 "font-weight: 700; }"));
    setCount(count, text);
}

// The count decides visibility and nothing else; the wording comes ready from the caller. Zero or
// a negative count hides the pill but still stores the text. Without a parent, a visible label
// would open as its own window.
void FeedbackNewPill::setCount(int count, const QString& text)
{
    setText(text);
    setVisible(count >= 1);
}

// --- HoverLogo -------------------------------------------------------------

HoverLogo::HoverLogo(QWidget* parent)
    : QWidget(parent)
    , m_anim(new QVariantAnimation(this))
{
    // The path is relative, so it is looked up from the working directory. If the file is absent
    // or cannot be read, m_image stays null and paintEvent() draws the emblem.
    if (QFile::exists(QStringLiteral("assets/icon/app_logo.png")))
        m_image.load(QStringLiteral("assets/icon/app_logo.png"));
    setFixedSize(sizeHint());
    m_anim->setDuration(180);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // m_t is the single state of the effect, 0 at rest and 1 when hovered; each step stores it and
    // asks for a repaint.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

// Starts from the current m_t rather than from an end point, so a mouse that leaves early turns
// the movement round without a jump. Leaving at 0.6 runs from 0.6 to 0, still over the full 180
// ms.
void HoverLogo::animateTo(double target)
{
    m_anim->stop();
    m_anim->setStartValue(m_t);
    m_anim->setEndValue(target);
    m_anim->start();
}

void HoverLogo::enterEvent(QEnterEvent* event)
{
    animateTo(1);
    QWidget::enterEvent(event);
}

void HoverLogo::leaveEvent(QEvent* event)
{
    animateTo(0);
    QWidget::leaveEvent(event);
}

void HoverLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the middle first, so scaling and turning happen around the centre and
    // the box below can be given as -15 to 15.
    p.translate(width() / 2.0, height() / 2.0);
    // Fully hovered, the picture is 1.5 times as large and turned 15 degrees anticlockwise: 30
    // pixels become 45, and the turned square spans about 55. Whatever passes the widget's bounds
    // is cut off, so its fixed size has to allow for that.
    const double scale = 1.0 + 0.5 * m_t;
    p.scale(scale, scale);
    p.rotate(-15.0 * m_t);
    const QRectF box(-15, -15, 30, 30);
    if (!m_image.isNull()) {
        p.drawPixmap(box, m_image, m_image.rect());
        return;
    }
    // Without the picture file: the program's own emblem, an open picture
    // book on a round badge in the theme colour.
    paintAppEmblem(p, uicolor::primary(this));
}

#include "moc_home_widgets.cpp"
