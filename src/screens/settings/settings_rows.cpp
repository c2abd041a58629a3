/*
 * Builds the rows and link cards of the settings screen as widgets that store nothing themselves:
 * a switch hands a toggle to its callback, and a card emits a signal. A row holds its description
 * twice, as a label below the title and as the text of a hint button, and compact mode only
 * changes which of the two is visible. applySettingsCompact() pushes that mode down a widget tree,
 * so rows added later need another call. The colours of descriptions and icons are taken from the
 * palette once, at construction, while a card's frame reads it at each paint.
 */
#include "screens/settings/settings_rows.h"

#include "theme/material_icons.h"
#include "theme/font_sizes.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Pads with a leading zero to two digits, so 7 gives "07"; the width is a minimum, and longer
// numbers are not cut.
QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Starts from the widget's own text colour and lowers only its opacity, so the result fits light
// and dark palettes alike.
QColor mutedText(const QWidget* widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.65F);
    return c;
}

QLabel* makeDescription(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing at markup, so characters such as "<" in a text appear as
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("settingsDescription"));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, mutedText(parent));
    label->setPalette(p);
    QFont f = label->font();
    f = uifont::scaled(f, 0.9);
    label->setFont(f);
    return label;
}

QLabel* makeTitle(const QString& text, QWidget* parent, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (bold) {
        QFont f = label->font();
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
    }
    return label;
}

} // namespace

// Reads the date and time fields as they stand and converts no time zone, so the caller has to
// pass a value already in local time.
QString settingsDateTimeText(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + QString::number(d.year())
           + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

// --- InfoHint ---------------------------------------------------------------

InfoHint::InfoHint(const QString& text, QWidget* parent)
    : QToolButton(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("settingsInfoHint"));
    setAutoRaise(true);
    setFixedSize(22, 22);
    if (materialicons::available()) {
        setIcon(materialicons::icon(QStringLiteral("info_outline"), mutedText(this), 18));
        setIconSize(QSize(18, 18));
    } else {
        // Without the icon font a plain letter keeps the button visible and clickable.
        setText(QStringLiteral("i"));
    }
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &InfoHint::open);
}

void InfoHint::setHintText(const QString& text)
{
    // A tip that is already open keeps its old text; the new one appears at the next open().
    m_text = text;
}

void InfoHint::open()
{
    // The point (0, height()) is the icon's lower left corner, mapped to the screen because
    // QToolTip expects global coordinates.
    QToolTip::showText(mapToGlobal(QPoint(0, height())), m_text, this, QRect(), kShowMs);
}

// Swallows just the hover request; open() calls QToolTip directly and is not affected by it.
bool InfoHint::event(QEvent* event)
{
    // The text opens only on a click, never when the pointer rests on the icon.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QToolButton::event(event);
}

// --- SettingSwitch ----------------------------------------------------------

SettingSwitch::SettingSwitch(const QString& title, const QString& description, bool value, OnChange onChange,
                             const QString& iconText, int indent, QWidget* parent)
    : QWidget(parent)
    , m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("settingSwitch"));
    auto* row = new QHBoxLayout(this);
    // The indent shifts the whole row from the left, icon included, which sets a dependent row off
    // from the one above it.
    row->setContentsMargins(indent, 6, 0, 6);
    row->setSpacing(12);
    if (!iconText.isEmpty()) {
        auto* icon = new QLabel(iconText, this);
        icon->setFixedWidth(24);
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(4);
    m_title = makeTitle(title, this, false);
    titleRow->addWidget(m_title, 1);
    m_hint = new InfoHint(description, this);
    titleRow->addWidget(m_hint, 0, Qt::AlignTop);
    texts->addLayout(titleRow);
    m_description = makeDescription(description, this);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    m_toggle = new QCheckBox(this);
    m_toggle->setObjectName(QStringLiteral("settingSwitchToggle"));
    m_toggle->setAccessibleName(title);
    // Set before the signal is connected, so building a row that starts switched on does not call
    // the change action.
    m_toggle->setChecked(value);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // Looks up m_onChange at the time of the toggle, so setOnChange() can swap the action without
    // connecting again.
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_onChange)
            m_onChange(on);
    });
    m_toggle->setEnabled(bool(m_onChange));
    applyMode();
}

bool SettingSwitch::value() const
{
    return m_toggle->isChecked();
}

void SettingSwitch::setValue(bool value)
{
    // Holds back toggled() until this method returns; without it, refreshing a row from a stored
    // value would write that value straight back.
    const QSignalBlocker block(m_toggle);
    m_toggle->setChecked(value);
}

void SettingSwitch::setOnChange(OnChange onChange)
{
    m_onChange = std::move(onChange);
    m_toggle->setEnabled(bool(m_onChange));
}

void SettingSwitch::setCompact(bool compact)
{
    m_compact = compact;
    applyMode();
}

void SettingSwitch::setAlwaysShowDescription(bool always)
{
    m_alwaysDescription = always;
    applyMode();
}

// Picks at most one place for the description. With a text, compact mode gives below = false and
// shows the hint; compact with m_alwaysDescription gives below = true and hides it. An empty text
// hides both, so no icon opens an empty tip.
void SettingSwitch::applyMode()
{
    const bool hasText = !m_description->text().isEmpty();
    const bool below = hasText && (!m_compact || m_alwaysDescription);
    m_description->setVisible(below);
    m_hint->setVisible(hasText && !below);
}

// --- SettingLabel -----------------------------------------------------------

SettingLabel::SettingLabel(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingLabel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 4);
    column->setSpacing(4);
    m_titleRow = new QHBoxLayout();
    m_titleRow->setSpacing(4);
    m_title = makeTitle(title, this, true);
    m_titleRow->addWidget(m_title, 1);
    m_hint = new InfoHint(description, this);
    m_titleRow->addWidget(m_hint, 0, Qt::AlignTop);
    column->addLayout(m_titleRow);
    m_description = makeDescription(description, this);
    column->addWidget(m_description);
    // Both forms of the description exist by now; this call hides the hint so that the text does
    // not show up twice.
    setCompact(false);
}

void SettingLabel::setCompact(bool compact)
{
    m_compact = compact;
    m_description->setVisible(!compact);
    m_hint->setVisible(compact);
}

void SettingLabel::addTrailing(QWidget* view)
{
    // The label becomes the parent and so deletes the view with itself. The view lands to the
    // right of the hint, and several views stand in the order of their calls.
    view->setParent(this);
    m_titleRow->addWidget(view, 0, Qt::AlignTop);
}

// --- link cards -------------------------------------------------------------

QWidget* settingsPanelIcon(const QString& iconText, QWidget* parent)
{
    auto* icon = new QLabel(iconText, parent);
    icon->setObjectName(QStringLiteral("settingsPanelIcon"));
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    const QPalette p = parent ? parent->palette() : QPalette();
    QColor fill = p.color(QPalette::Highlight);
    // The two factors multiply to an opacity of 0.21, a faint tint of the same highlight colour
    // that the glyph has in full.
    fill.setAlphaF(0.6F * 0.35F);
    // HexArgb keeps the alpha part in the colour name; the default format would drop it and make
    // the square opaque.
    icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; color: %2; font-size: 18px; }")
                            .arg(fill.name(QColor::HexArgb), p.color(QPalette::Highlight).name()));
    return icon;
}

SettingsLinkCard::SettingsLinkCard(const QString& iconText, const QString& title, const QString& subtitle,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsLinkCard"));
    setCursor(Qt::PointingHandCursor);
    // Lets the card take focus by Tab and by click, which keyPressEvent() and the focus outline
    // depend on.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(settingsPanelIcon(iconText, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(makeTitle(title, this, true));
    texts->addWidget(makeDescription(subtitle, this));
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), this);
    QFont f = chevron->font();
    f.setPixelSize(22);
    chevron->setFont(f);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void SettingsLinkCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Checks where the button is released, so dragging off the card before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void SettingsLinkCard::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key and Enter the one on the number pad. Other keys go on to QWidget,
    // which leaves them to the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsLinkCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a pixel centres the 1 px outline on whole pixels: at a width of 200 the
    // path runs from 0.5 to 199.5, and the line covers 0 to 1 and 199 to 200 without being
    // clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor fill = palette().color(QPalette::Base);
    painter.fillPath(path, fill);
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(hasFocus() ? 1.0F : 0.5F);
    // The outline is the sign of keyboard focus: the full highlight colour with it, a half
    // transparent Mid without.
    painter.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : line, 1));
    painter.drawPath(path);
}

// Searches all levels below `root` but not `root` itself, which must not be null.
void applySettingsCompact(QWidget* root, bool compact)
{
    for (SettingSwitch* row : root->findChildren<SettingSwitch*>())
        row->setCompact(compact);
    for (SettingLabel* label : root->findChildren<SettingLabel*>())
        label->setCompact(compact);
}

#include "moc_settings_rows.cpp"
