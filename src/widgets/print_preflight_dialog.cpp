/*
 * Turns a PreflightReport into the print-check screen and opens it as a modal over the caller's
 * window. The screen is a top bar over a scroll area that holds the headline, a card per check and
 * a closing note. Headline, cards and card items draw their icons through the same helpers, so a
 * severity looks alike throughout. The report is read while the widgets are built and no reference
 * to it is kept; later clicks just open or close a card. The back arrow is connected before the
 * modal opens and ends it through ModalScreen.
 */
#include "widgets/print_preflight_dialog.h"

#include "widgets/modal_screen.h"
#include "widgets/preview_guide_dialog.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Green and orange are fixed, while the error colour comes from the theme of `w`. The error case
// breaks out to the final return, so a value outside the enum also gets the error colour.
QColor preflightColour(PreflightSeverity severity, const QWidget* w)
{
    switch (severity) {
    case PreflightSeverity::ok:
        return QColor(0xFF2E7D32);
    case PreflightSeverity::warning:
        return QColor(0xFFE65100);
    case PreflightSeverity::error:
        break;
    }
    return uicolor::error(w);
}

/// A filled circle in the severity colour with a check, "!" or "×".
QPixmap preflightIcon(PreflightSeverity severity, QColor colour, int size, qreal dpr)
{
    // The pixmap is allocated in device pixels and then given the ratio, so the painting below
    // works in logical units: size 22 at ratio 2 makes 44 × 44 pixels, drawn with coordinates from
    // 0 to 22.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased rim inside the pixmap; size 22 spans 0.5 to 21.5.
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // A warning gets a triangle instead of the circle. Its base is lifted by 6 % of the size, for
    // 22 from 21.5 to about 20.2.
    if (severity == PreflightSeverity::warning) {
        QPainterPath triangle;
        triangle.moveTo(r.center().x(), r.top());
        triangle.lineTo(r.right(), r.bottom() - size * 0.06);
        triangle.lineTo(r.left(), r.bottom() - size * 0.06);
        triangle.closeSubpath();
        p.drawPath(triangle);
    } else {
        p.drawEllipse(r);
    }
    // The stroke grows with the icon but stays at least 1.5 wide: size 30 gives 3.3, size 14 about
    // 1.6, and below 13.5 the minimum applies.
    QPen pen(Qt::white, std::max(1.5, size / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double s = size;
    switch (severity) {
    case PreflightSeverity::ok:
        p.drawPolyline(QPolygonF{QPointF(s * 0.28, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.73, s * 0.36)});
        break;
    case PreflightSeverity::warning:
        p.drawLine(QPointF(s * 0.5, s * 0.38), QPointF(s * 0.5, s * 0.62));
        // With the round cap a single point becomes a dot as wide as the stroke, the lower part of
        // the "!".
        p.drawPoint(QPointF(s * 0.5, s * 0.77));
        break;
    case PreflightSeverity::error:
        p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
        p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
        break;
    }
    return pm;
}

// `parent` must not be null: its pixel ratio sizes the pixmap and its theme may supply the colour.
// Both are read once, here. The severity is also kept as an int property, since the pixmap itself
// can't be asked for it.
QLabel* preflightIconLabel(PreflightSeverity severity, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("preflightIcon"));
    label->setProperty("severity", int(severity));
    label->setPixmap(preflightIcon(severity, preflightColour(severity, parent), size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// Plain text keeps characters such as "<" in a text visible instead of having QLabel read them as
// markup.
QLabel* preflightWrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

/// A check: icon, bold title, summary; with items it opens on a click of
/// its header and lists them.
class PreflightCheckCard final : public QFrame {
public:
    // Builds the header for any check, and the arrow, click handling and list just for one with
    // items. Without items the early return leaves m_arrow and m_body null and the header
    // unclickable.
    PreflightCheckCard(const PreflightCheck& check, QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("preflightCheck"));
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(6);
        m_header = new QWidget(this);
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(preflightIconLabel(check.severity, 22, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(check.title, m_header);
        title->setObjectName(QStringLiteral("preflightCheckTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* summary = preflightWrapped(check.summary, m_header);
        summary->setObjectName(QStringLiteral("preflightCheckSummary"));
        texts->addWidget(title);
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        layout->addWidget(m_header);
        if (check.items.isEmpty())
            return;
        m_arrow = new QToolButton(m_header);
        m_arrow->setObjectName(QStringLiteral("preflightCheckToggle"));
        m_arrow->setAutoRaise(true);
        m_arrow->setArrowType(Qt::DownArrow);
        row->addWidget(m_arrow, 0, Qt::AlignTop);
        connect(m_arrow, &QToolButton::clicked, this, [this] { toggle(); });
        m_header->setCursor(Qt::PointingHandCursor);
        // The labels in the header ignore mouse events, which then travel up to m_header and reach
        // this filter. The arrow button accepts its own click, so that click doesn't toggle the
        // card a second time.
        m_header->installEventFilter(this);
        m_body = new QWidget(this);
        m_body->setObjectName(QStringLiteral("preflightCheckItems"));
        auto* items = new QVBoxLayout(m_body);
        // The left margin of 32 is the header icon's 22 plus the row spacing of 10, which lines
        // the items up under the title.
        items->setContentsMargins(32, 2, 0, 0);
        items->setSpacing(4);
        for (const PreflightItem& item : check.items) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(preflightIconLabel(item.severity, 14, m_body), 0, Qt::AlignTop);
            auto* text = preflightWrapped(item.text, m_body);
            text->setObjectName(QStringLiteral("preflightItem"));
            line->addWidget(text, 1);
            items->addLayout(line);
        }
        layout->addWidget(m_body);
        // The card starts closed, matching the down arrow set above.
        m_body->hide();
    }

    // Does nothing on a card without items. The arrow is set from the body's visibility after the
    // change; isVisible also depends on the ancestors, so this relies on the card being on screen.
    void toggle()
    {
        if (!m_body)
            return;
        m_body->setVisible(!m_body->isVisible());
        m_arrow->setArrowType(m_body->isVisible() ? Qt::UpArrow : Qt::DownArrow);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A left release anywhere on the header toggles the card and is consumed; other events go
        // on to the base class. The item list isn't watched, so clicking an item leaves the card
        // open.
        if (watched == m_header && event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            toggle();
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    QWidget* m_header = nullptr;
    // Null together with m_body when the check has no items.
    QToolButton* m_arrow = nullptr;
    QWidget* m_body = nullptr;
};

/// The headline in a rounded box tinted with the severity colour.
class PreflightHeadline final : public QWidget {
public:
    // The overall severity picks the tint, the icon and the sentence, so the three agree. The tint
    // is fixed at construction and reused by paintEvent.
    PreflightHeadline(const PreflightReport& report, QWidget* parent)
        : QWidget(parent)
        , m_colour(preflightColour(report.overall(), parent))
    {
        setObjectName(QStringLiteral("preflightHeadline"));
        const AppLocalizations& l = uiTexts(parent);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        row->addWidget(preflightIconLabel(report.overall(), 30, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString text;
        switch (report.overall()) {
        case PreflightSeverity::ok:
            text = l.pflHeadlineOk();
            break;
        case PreflightSeverity::warning:
            text = l.pflHeadlineWarning();
            break;
        case PreflightSeverity::error:
            text = l.pflHeadlineError();
            break;
        }
        auto* headline = preflightWrapped(text, this);
        headline->setObjectName(QStringLiteral("preflightHeadlineText"));
        QFont f = headline->font();
        f.setBold(true);
        f = uifont::scaled(f, 1.1);
        headline->setFont(f);
        texts->addWidget(headline);
        // A count of zero is left out: 2 errors and 1 warning give two parts joined by the dot, 0
        // errors and 1 warning give one part, and with neither there is no counts label.
        QStringList parts;
        if (report.errorCount() > 0)
            parts << l.pflProblems(report.errorCount());
        if (report.warningCount() > 0)
            parts << l.pflHints(report.warningCount());
        if (!parts.isEmpty()) {
            auto* counts = new QLabel(parts.join(QStringLiteral(" · ")), this);
            counts->setObjectName(QStringLiteral("preflightCounts"));
            QPalette pal = counts->palette();
            pal.setColor(QPalette::WindowText, uicolor::muted(this));
            counts->setPalette(pal);
            texts->addWidget(counts);
        }
        row->addLayout(texts, 1);
    }

protected:
    // Draws the box in the severity colour, 35 % opaque for the outline and 10 % for the fill. The
    // half-pixel inset centres the 1-pixel outline on the edge pixels, so it isn't clipped.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(uicolor::withAlpha(m_colour, 0.35), 1));
        p.setBrush(uicolor::withAlpha(m_colour, 0.10));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor m_colour;
};

} // namespace

// Builds the screen without connecting anything to the back arrow; guideTopBar hands it out
// through `backButton`. With a null `parent` the caller must give the screen an owner.
QWidget* makePrintPreflightScreen(const PreflightReport& report, QToolButton** backButton, QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("printPreflightScreen"));
    // Without a parent the texts are looked up through the new screen itself.
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : screen);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(guideTopBar(screen, l.pvwPreflight(), backButton));

    auto* scroll = new QScrollArea(screen);
    scroll->setObjectName(QStringLiteral("preflightScroll"));
    // The body follows the viewport's width, so long texts wrap. That matters because the
    // horizontal scroll bar is off and couldn't reveal anything wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(10);
    column->addWidget(new PreflightHeadline(report, body));
    for (const PreflightCheck& check : report.checks)
        column->addWidget(new PreflightCheckCard(check, body));
    auto* note = preflightWrapped(l.pflClosingNote(), body);
    note->setObjectName(QStringLiteral("preflightNote"));
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, uicolor::muted(body));
    note->setPalette(pal);
    column->addSpacing(4);
    column->addWidget(note);
    // The stretch takes up spare height, which keeps a short report at the top instead of
    // spreading its cards.
    column->addStretch(1);
    scroll->setWidget(body);
    // The scroll area gets the remaining height, so the top bar stays in place while the report
    // scrolls.
    layout->addWidget(scroll, 1);
    return screen;
}

// Returns without showing anything when guideHostOf finds no host for `context`.
void showPrintPreflightDialog(QWidget* context, const PreflightReport& report, LayoutPrefs* prefs)
{
    QWidget* host = guideHostOf(context);
    if (!host)
        return;
    // Filled while the screen is built, so the connection has to come after that call.
    QToolButton* back = nullptr;
    QWidget* screen = makePrintPreflightScreen(report, &back);
    // The modal is looked up at the click, because the screen isn't inside one yet at this point.
    // Using `screen` as the context object drops the connection with it, so the lambda can't run
    // on a deleted screen.
    QObject::connect(back, &QToolButton::clicked, screen, [screen] {
        if (ModalScreen* modal = ModalScreen::of(screen))
            modal->finish();
    });
    openModalScreen(host, screen, QStringLiteral("printPreflight"), prefs, nullptr, {}, 640, 680);
}
