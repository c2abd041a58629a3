/*
 * Provides the widgets that tell the user about a page's state: a spinner, an illustrated
 * placeholder, a busy cover, a dismissable help box, a section heading and a read-only notice. The
 * placeholder's animation only sets a phase, from which the painting derives all motion, and it is
 * paused while the widget is hidden. The busy overlay is driven by its message: text blurs and
 * covers the child, an empty message uncovers it. The help box decides anew whether to show when
 * its provider changes, its window is resized or it is shown itself.
 */
#include "widgets/status_views.h"

#include "providers/layout_visibility_provider.h"
#include "widgets/pum_mascot.h"
#include "widgets/shared_icons.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "theme/material_icons.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

/// An endless spinner of `size` with a stroke of `stroke`.
class SpinnerArc : public QWidget {
public:
    SpinnerArc(int size, double stroke, QWidget* parent)
        : QWidget(parent)
        , m_stroke(stroke)
    {
        setFixedSize(size, size);
        auto* anim = new QVariantAnimation(this);
        anim->setStartValue(0.0);
        anim->setEndValue(360.0);
        anim->setDuration(1000);
        anim->setLoopCount(-1);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_angle = v.toDouble();
            update();
        });
        anim->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(uicolor::primary(this));
        pen.setWidthF(m_stroke);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Inset by the stroke width, because the pen is centred on the arc and would otherwise be
        // cut at the widget's edge. With size 44 and stroke 5 the arc's box is 34 px wide.
        const QRectF r = QRectF(rect()).adjusted(m_stroke, m_stroke, -m_stroke, -m_stroke);
        // Angles are in sixteenths of a degree and grow counter-clockwise, so the minus sign makes
        // the spinner turn clockwise. At m_angle = 90 the arc starts at -1440; its span stays
        // three quarters of a circle.
        p.drawArc(r, int(-m_angle * 16), 270 * 16);
    }

private:
    double m_stroke;
    double m_angle = 0;
};

/// The cover of a busy overlay: dims what lies beneath and takes every pointer event.
class BusyCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(0.38 * 255)));
    }
};

void setMutedSmall(QLabel* label)
{
    QFont f = label->font();
    f = uifont::scaled(f, 0.85);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, uicolor::muted(label));
    label->setPalette(p);
}

} // namespace

QWidget* createSpinnerArc(int size, double stroke, QWidget* parent) { return new SpinnerArc(size, stroke, parent); }

/// The illustration with its twinkles, moved by the animation.
class EmptyState::Cluster : public QWidget {
public:
    // `owner` is kept as a plain pointer, which holds because the cluster lives inside the owner's
    // widget tree and is destroyed with it.
    Cluster(EmptyState* owner, QString iconText)
        : QWidget(owner)
        , m_owner(owner)
        , m_icon(std::move(iconText))
    {
        // The extra 10 px are room for the float: paintEvent shifts the 150 px illustration by 5 +
        // floatOffset, which ranges from 0 to 10.
        setFixedSize(168, 150 + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_owner->phase();
        p.translate(0, 5 + EmptyState::floatOffset(t));
        const QRectF box(0, 0, 168, 150);
        // A picture that was not given or failed to load leaves a null pixmap, and the tinted
        // circle with the icon text takes its place.
        if (!m_owner->m_picture.isNull()) {
            // Fitted into 150 x 150 and centred: a 300 x 200 picture is drawn at 150 x 100 with
            // its corner at x = 9, y = 25.
            const QSizeF s = m_owner->m_picture.size().scaled(150, 150, Qt::KeepAspectRatio);
            p.drawPixmap(QRectF((168 - s.width()) / 2, (150 - s.height()) / 2, s.width(), s.height()),
                         m_owner->m_picture, m_owner->m_picture.rect());
        } else {
            const QRectF circle((168 - 132) / 2.0, (150 - 132) / 2.0, 132, 132);
            QLinearGradient g(circle.topLeft(), circle.bottomRight());
            const QColor primary = uicolor::primary(this);
            g.setColorAt(0, primary.lighter(175));
            // The second colour lies 60 degrees further round the hue circle, and the modulo wraps
            // it: 330 becomes 30. Qt reports hue -1 for a grey primary, which gives 59 and is
            // still valid.
            g.setColorAt(1, QColor::fromHsl((primary.hslHue() + 60) % 360, 120, 215));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(circle);
            QFont f = font();
            f.setPixelSize(58);
            p.setFont(f);
            p.setPen(uicolor::withAlpha(primary.darker(200), 0.85));
            p.drawText(circle, Qt::AlignCenter, m_icon);
        }
        struct Twinkle {
            QString glyph;
            int size;
            QColor colour;
            double phase;
            QPointF centre;
        };
        const QColor primary = uicolor::primary(this);
        // Each centre is an edge distance corrected by half the glyph size. The 24 px star keeps
        // 24 px from the right and 2 px from the top, so its centre is (132, 14).
        const std::array<Twinkle, 3> twinkles{{
            {QStringLiteral("✦"), 24, QColor::fromHsl((primary.hslHue() + 60) % 360, 160, 120), 0.0,
             {168 - 24 - 12.0, 2 + 12.0}},
            {QStringLiteral("★"), 16, uicolor::withAlpha(primary, 0.7), 0.45, {20 + 8.0, 150 - 12 - 8.0}},
            {QStringLiteral("★"), 11, uicolor::withAlpha(primary.lighter(130), 0.7), 0.8,
             {168 - 14 - 5.5, 150 - 28 - 5.5}},
        }};
        for (const Twinkle& tw : twinkles) {
            const auto [scale, opacity] = EmptyState::twinklePulse(t, tw.phase);
            p.save();
            // The origin moves to the glyph's centre first, so the scaling pulses about its
            // middle; save and restore keep the changes from adding up over the loop.
            p.translate(tw.centre);
            p.scale(scale, scale);
            p.setOpacity(opacity);
            QFont f = font();
            f.setPixelSize(tw.size);
            p.setFont(f);
            p.setPen(tw.colour);
            p.drawText(QRectF(-tw.size, -tw.size, 2.0 * tw.size, 2.0 * tw.size), Qt::AlignCenter, tw.glyph);
            p.restore();
        }
        Q_UNUSED(box);
    }

private:
    EmptyState* m_owner;
    QString m_icon;
};

EmptyState::EmptyState(const QString& iconText, const QString& title, const QString& message,
                       const QString& imageAsset, QWidget* parent)
    : QWidget(parent)
{
    if (!imageAsset.isEmpty())
        m_picture = QPixmap(QStringLiteral(":/") + imageAsset);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cluster = new Cluster(this, iconText);
    layout->addWidget(m_cluster, 0, Qt::AlignHCenter);
    auto* titleLabel = new QLabel(title, column);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    QFont tf = titleLabel->font();
    tf = uifont::scaled(tf, 1.6);
    titleLabel->setFont(tf);
    layout->addWidget(titleLabel);
    if (!message.isEmpty()) {
        auto* msg = new QLabel(message, column);
        msg->setTextFormat(Qt::PlainText);
        msg->setAlignment(Qt::AlignCenter);
        msg->setWordWrap(true);
        QPalette mp = msg->palette();
        mp.setColor(QPalette::WindowText, uicolor::muted(this));
        msg->setPalette(mp);
        layout->addWidget(msg);
    }
    // A row with stretches instead of an aligned item: an aligned item gets
    // the height of its size hint, which is too short once the message wraps
    // narrower than the hint assumed, and the picture then covers the title.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The weight of 100 against 1 gives the column nearly all the width until its maximum of 420
    // is reached; the rest then goes to the two stretches, which centre it.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // Not started here; showEvent does that. The phase runs from 0 to 1 in four seconds, and since
    // all motion is made of full sine waves, the jump from 1 back to 0 does not show.
    m_anim = new QVariantAnimation(this);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(4000);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPhase(v.toDouble()); });
}

bool EmptyState::animating() const { return m_anim->state() == QAbstractAnimation::Running; }

void EmptyState::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Resuming continues at the phase where hideEvent paused; start serves the first showing.
    if (m_anim->state() == QAbstractAnimation::Paused)
        m_anim->resume();
    else if (m_anim->state() == QAbstractAnimation::Stopped)
        m_anim->start();
}

void EmptyState::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_anim->state() == QAbstractAnimation::Running)
        m_anim->pause();
}

void EmptyState::setPhase(double t)
{
    m_t = t;
    m_cluster->update();
}

double EmptyState::floatOffset(double t)
{
    return 5 * std::sin(twoPi * t);
}

std::pair<double, double> EmptyState::twinklePulse(double t, double phase)
{
    // The sine is mapped from -1..1 to 0..1, so the scale runs from 0.8 to 1.2 and the opacity
    // from 0.45 to 1, in step. With t = 0.25 and phase 0, s is 1 and the twinkle is at its
    // largest. `phase` is a fraction of a cycle, and its different values keep the twinkles from
    // pulsing together.
    const double s = (std::sin(twoPi * (t + phase)) + 1) / 2;
    return {0.8 + 0.4 * s, 0.45 + 0.55 * s};
}

BusyOverlay::BusyOverlay(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setSoleChild(this, child);
    // Most pages are never covered: the cover is made when first needed.
}

void BusyOverlay::buildCover()
{
    // The cover is a child outside any layout, so setMessage and resizeEvent have to give it its
    // geometry.
    m_cover = new BusyCover(this);
    m_cover->setObjectName(QStringLiteral("busyCover"));
    m_cover->setProperty("overlay", true);
    m_cover->setProperty("veil", true);
    auto* coverLayout = new QVBoxLayout(m_cover);
    auto* card = new QWidget(m_cover);
    card->setObjectName(QStringLiteral("busyCard"));
    card->setAutoFillBackground(true);
    card->setStyleSheet(QStringLiteral("#busyCard { background: palette(window); border-radius: 16px; }"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 24, 28, 24);
    cardLayout->setSpacing(12);
    m_mascot = new PumMascot(64, card);
    cardLayout->addWidget(m_mascot, 0, Qt::AlignHCenter);
    cardLayout->addWidget(new SpinnerArc(44, 5, card), 0, Qt::AlignHCenter);
    m_message = new QLabel(card);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // One width for the message: the cover sizes the card for the lines
    // at that width, so a longer message never squeezes the card's column.
    m_message->setFixedWidth(320);
    QFont mf = m_message->font();
    mf = uifont::scaled(mf, 1.15);
    mf.setWeight(QFont::Medium);
    m_message->setFont(mf);
    cardLayout->addWidget(m_message);
    auto* hint = new QLabel(uiTexts(this).busyOverlayHint(), card);
    hint->setAlignment(Qt::AlignCenter);
    setMutedSmall(hint);
    cardLayout->addWidget(hint);
    coverLayout->addStretch(1);
    coverLayout->addWidget(card, 0, Qt::AlignHCenter);
    coverLayout->addStretch(1);
    m_cover->hide();
}

void BusyOverlay::setMessage(const QString& message, bool showMascot)
{
    const bool busy = !message.isEmpty();
    if (!m_cover && !busy)
        return;
    if (!m_cover)
        buildCover();
    m_message->setText(message);
    m_mascot->setVisible(showMascot);
    // A change of message while busy finds the blur in place and keeps it.
    if (busy && !m_child->graphicsEffect()) {
        auto* blur = new QGraphicsBlurEffect(m_child);
        blur->setBlurRadius(6);  // about sigma 3
        m_child->setGraphicsEffect(blur);
    } else if (!busy) {
        // Setting null also deletes the effect, so the next busy phase creates a fresh one.
        m_child->setGraphicsEffect(nullptr);
    }
    m_cover->setGeometry(rect());
    m_cover->setVisible(busy);
    // Raised above its siblings, the child among them, so that it receives the clicks meant for
    // them.
    if (busy)
        m_cover->raise();
}

bool BusyOverlay::isBusy() const
{
    // isHidden rather than isVisible: a cover on a page that is itself not shown still counts as
    // busy.
    return m_cover && !m_cover->isHidden();
}

void BusyOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_cover)
        m_cover->setGeometry(rect());
}

HelpText::HelpText(const QString& text, const QString& hintId, LayoutVisibilityProvider* visibility,
                   QWidget* parent)
    : QWidget(parent)
    , m_visibility(visibility)
{
    Q_UNUSED(hintId);  // the one dismissable hint is the subjects hint
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("helpBox"));
    const QColor tint = uicolor::withAlpha(uicolor::primary(this).lighter(175), 0.28);
    m_box->setStyleSheet(QStringLiteral("#helpBox { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alphaF()));
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, 6, 6, 6);
    auto* label = new QLabel(text, m_box);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setMutedSmall(label);
    // The circled i has no face among the UI fonts (it showed as a missing
    // glyph): the icon font's info mark, one text line high, stands in for
    // it, and the plain information sign where that font is missing.
    auto* icon = new QLabel(m_box);
    icon->setObjectName(QStringLiteral("helpIcon"));
    if (materialicons::available()) {
        // Measured after setMutedSmall has shrunk the label's font, so the icon matches the
        // smaller line.
        const int side = label->fontMetrics().height();
        icon->setPixmap(materialicons::pixmap(QStringLiteral("info_outline"), uicolor::primary(this), side, false,
                                              devicePixelRatioF()));
        icon->setFixedSize(side, side);
    } else {
        icon->setText(QStringLiteral("ℹ"));
        QPalette ip = icon->palette();
        ip.setColor(QPalette::WindowText, uicolor::primary(this));
        icon->setPalette(ip);
    }
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    auto* close = new QToolButton(m_box);
    close->setObjectName(QStringLiteral("helpClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    row->addWidget(close, 0, Qt::AlignTop);
    outer->addWidget(m_box);
    // The click only informs the provider; the box disappears when refresh next runs and finds the
    // hint dismissed.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_visibility)
            m_visibility->dismissHint();
    });
    if (m_visibility)
        connect(m_visibility, &LayoutVisibilityProvider::changed, this, &HelpText::refresh);
    refresh();
}

void HelpText::showEvent(QShowEvent* event)
{
    // The top-level window can change when a parent is moved elsewhere, so the filter moves along
    // at the next showing. A help text that is itself the window installs none.
    if (window() != m_window && window() != this) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    QWidget::showEvent(event);
    refresh();
}

bool HelpText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void HelpText::refresh()
{
    // All conditions must hold, and without a provider the text stays hidden. The width is that of
    // the whole window, not of the box: at 599 px the text is gone, at 600 it may show.
    m_shown = m_visibility && m_visibility->showHelpTexts() && window()->width() >= 600 &&
              !m_visibility->isHintDismissed();
    // Hides the inner box and not the widget itself, which goes on getting the show events that
    // trigger refresh.
    m_box->setVisible(m_shown);
}

HelpVisibility::HelpVisibility(QWidget* child, LayoutVisibilityProvider* visibility, QWidget* parent)
    : QWidget(parent)
{
    setSoleChild(this, child);
    // Without a provider the child stays hidden. `child` is captured as a plain pointer, and the
    // connection ends with this widget.
    auto apply = [child, visibility] { child->setVisible(visibility && visibility->showHelpTexts()); };
    if (visibility)
        connect(visibility, &LayoutVisibilityProvider::changed, this, apply);
    apply();
}

namespace {

// The header's icon on a rounded tint, painted: a sheet of its own would send
// each of a page's section headers through the style sheet machinery.
class SectionIconTile : public EmojiLabel {
public:
    SectionIconTile(const QString& text, const QColor& tint, QWidget* parent) : EmojiLabel(text, parent), m_tint(tint)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The block ends this painter before the base class paints, as Qt allows only one
            // active painter at a time on a widget.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_tint);
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        EmojiLabel::paintEvent(event);
    }

private:
    QColor m_tint;
};

} // namespace

SectionHeader::SectionHeader(const QString& iconText, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new SectionIconTile(iconText, uicolor::withAlpha(uicolor::primary(this).lighter(175), 0.6), this);
    icon->setObjectName(QStringLiteral("sectionIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(30, 30);
    QPalette ink = icon->palette();
    ink.setColor(QPalette::WindowText, uicolor::primary(this));
    icon->setPalette(ink);
    row->addWidget(icon);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(0);
    // Ignored lets the label shrink below its text; otherwise a long title would dictate the
    // header's minimum width and nothing would be elided.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = m_title->font();
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    row->addWidget(m_title, 1);
    // One line, cut with an ellipsis to the width the row grants.
    m_full = title;
    // Set in full for now, since the label has no final width yet; resizeEvent shortens it.
    m_title->setText(title);
    m_title->setToolTip(title);
}

void SectionHeader::setTitle(const QString& title)
{
    m_full = title;
    m_title->setToolTip(title);
    m_title->setText(m_title->fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, m_title->width())));
}

void SectionHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Elided from m_full and not from the label's own text, so a title cut earlier comes back
    // whole when there is room.
    m_title->setText(m_title->fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, m_title->width())));
}

ReadOnlyBanner::ReadOnlyBanner(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    // The 16 px below belong to the banner, so the gap to the next widget vanishes with it when it
    // is hidden.
    outer->setContentsMargins(0, 0, 0, 16);
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("readOnlyBox"));
    box->setStyleSheet(QStringLiteral("#readOnlyBox { border: 1px solid %1; border-radius: 10px; }")
                           .arg(uicolor::outlineVariant(this).name()));
    auto* row = new QHBoxLayout(box);
    auto* lock = new QLabel(QStringLiteral("🔒"), box);
    row->addWidget(lock);
    auto* text = new QLabel(uiTexts(parent ? static_cast<QObject*>(parent) : this).readOnlyBannerText(), box);
    text->setWordWrap(true);
    setMutedSmall(text);
    row->addWidget(text, 1);
    outer->addWidget(box);
}

#include "moc_status_views.cpp"
