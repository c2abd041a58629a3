/*
 * Builds the about window and the music credits window, whose widgets are laid out once in the
 * constructors. AboutDialog takes its size from the window underneath through
 * aboutDialogGeometry(), whose compact flag also picks the header layout, and stacks its sections
 * in a scroll area. Links and the secondary windows go through an AboutOutside if one was passed,
 * otherwise to the built-in functions. The logo and header ask for the primary colour at each
 * paint, while label and style sheet colours are fixed when built. The two show functions create
 * dialogs that delete themselves on close.
 */
#include "screens/about/about_dialog.h"

#include "l10n/app_localizations.h"
#include "models/cinema_settings.h"
#include "screens/about/license_page.h"
#include "theme/app_theme.h"
#include "utils/constants_deployment.h"
#include "widgets/app_wordmark.h"
#include "widgets/snack_bar.h"
#include "widgets/whats_new.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// Alpha comes first in a QRgb, so the leading FF means opaque. The logo's star and the wordmark
// share this colour.
constexpr QRgb kAboutAccent = 0xFFFFD54F;
const char* const kFallbackWebsite = "https://bilvaro.app";
const char* const kFallbackDeveloper = "Bilvaro-Team";

// Judges by contrast instead of a theme flag: a background of lightness 30 under text of 230 is
// dark. Equal values count as light.
bool aboutIsDark(const QWidget* w)
{
    const QPalette pal = w->palette();
    return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

/// The theme's scheme from the palette the widget is painted with.
ColorScheme aboutScheme(const QWidget* w)
{
    const QColor primary = uicolor::primary(w);
    ColorScheme scheme = ColorScheme::fromSeed(primary.rgb(), aboutIsDark(w));
    // Puts the palette's exact colour back, whatever the seeding made of it.
    scheme.primary = primary;
    return scheme;
}

/// The scheme has no tertiary role: the primary's hue turned by 60°.
QColor aboutTertiary(const QColor& primary)
{
    // A grey has hue -1, which max() lifts to 0 before the turn; its saturation of 0 keeps the
    // result grey. The modulo wraps the circle: hue 330 gives 390, hence 30.
    return QColor::fromHsv((std::max(primary.hsvHue(), 0) + 60) % 360, primary.hsvSaturation(), primary.value());
}

QLabel* aboutText(const QString& text, QWidget* parent, bool small = false, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps angle brackets or ampersands in translated or configured texts from being
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (small) {
        QFont f = label->font();
        f = uifont::scaled(f, 0.9);
        label->setFont(f);
    }
    if (muted) {
        QPalette p = label->palette();
        // The muted colour is taken from the parent and stored in the label's own palette, so it
        // does not follow a later theme change.
        p.setColor(QPalette::WindowText, uicolor::muted(parent));
        label->setPalette(p);
    }
    return label;
}

/// The program's emblem: an open picture book with a star above it on a
/// white disc with a soft shadow.
class AboutLogo : public QWidget {
public:
    AboutLogo(int size, QWidget* parent)
        : QWidget(parent)
    {
        // The 12 extra pixels are the 6 on each side that paintEvent() insets again. A size of 52
        // makes a widget of 64 with a disc of 52, leaving room around it.
        setFixedSize(size + 12, size + 12);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 3);
        shadow->setColor(QColor(0, 0, 0, 70));
        // The widget takes ownership of the effect. The shadow follows what is painted, so it is
        // round like the disc and not square like the widget.
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        const QColor primary = uicolor::primary(this);
        // The measures below are fractions of the disc's diameter, so the drawing scales with the
        // size given to the constructor.
        const double s = disc.width();
        const QPointF c = disc.center();
        // Two pages meeting at the spine.
        QPainterPath left, right;
        // For a disc of 76, a page is 19.76 wide and 22.8 high, and its top lies 7.98 above the
        // centre.
        const double w = s * 0.26, h = s * 0.30, top = c.y() - h * 0.35;
        left.moveTo(c.x(), top + h * 0.12);
        // y grows downwards, so the control point at minus 5% of the height lifts the edge into an
        // arch between the spine and the outer corner.
        left.quadTo(c.x() - w * 0.5, top - h * 0.05, c.x() - w, top + h * 0.05);
        left.lineTo(c.x() - w, top + h);
        left.quadTo(c.x() - w * 0.5, top + h * 0.88, c.x(), top + h * 1.07);
        left.closeSubpath();
        // The right page repeats the left one with the signs of x swapped; a change to one needs
        // the same change in the other, or the book becomes lopsided.
        right.moveTo(c.x(), top + h * 0.12);
        right.quadTo(c.x() + w * 0.5, top - h * 0.05, c.x() + w, top + h * 0.05);
        right.lineTo(c.x() + w, top + h);
        right.quadTo(c.x() + w * 0.5, top + h * 0.88, c.x(), top + h * 1.07);
        right.closeSubpath();
        p.setBrush(primary);
        p.drawPath(left);
        // The lighter shade separates the pages, which share an edge and have no outline.
        p.setBrush(primary.lighter(130));
        p.drawPath(right);
        // The star of the idea above the book.
        QPainterPath star;
        const QPointF sc(c.x(), top - s * 0.13);
        const double outer = s * 0.09, inner = s * 0.035;
        // Eight corners, 45° apart, alternate between the outer and inner radius and give a star
        // with four tips. The start at -90° puts the first tip straight up.
        for (int i = 0; i < 8; ++i) {
            const double r = i % 2 == 0 ? outer : inner;
            const double a = M_PI / 4 * i - M_PI / 2;
            const QPointF pt(sc.x() + r * std::cos(a), sc.y() + r * std::sin(a));
            // The first corner must be a moveTo, otherwise the path would begin with a line from
            // the origin.
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(QColor(kAboutAccent));
        p.drawPath(star);
    }
};

/// The header on a diagonal gradient from the primary to the tertiary colour.
class AboutHeader : public QWidget {
public:
    // versionOut is a reference to the caller's pointer: both branches set it to the label made
    // here, so AboutDialog can read the text later. The label still belongs to the header.
    AboutHeader(bool compact, QLabel*& versionOut, QWidget* parent)
        : QWidget(parent)
    {
        const AppLocalizations& t = uiTexts(parent);
        setObjectName(QStringLiteral("aboutHeader"));
        const QString version = currentAppVersion;
        // Used by both layouts. The label's theme colour is replaced by white at 225 of 255, about
        // 88% opaque, because the text sits on the gradient and not on the window background.
        auto tagline = [&] {
            auto* label = aboutText(t.aboutTagline(), this, true);
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, QColor(255, 255, 255, 225));
            label->setPalette(p);
            return label;
        };
        // Narrow windows get the logo beside the texts, which saves height; the stretch of 1 gives
        // the texts the remaining width.
        if (compact) {
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(16, 16, 16, 16);
            row->setSpacing(12);
            row->addWidget(new AboutLogo(52, this), 0, Qt::AlignVCenter);
            auto* column = new QVBoxLayout;
            column->setSpacing(4);
            column->addWidget(new AppWordmark(24, QColor(Qt::white), QColor(kAboutAccent), true, this), 0,
                              Qt::AlignLeft);
            column->addWidget(tagline());
            versionOut = aboutText(t.aboutVersionShort(version), this, true);
            QPalette p = versionOut->palette();
            p.setColor(QPalette::WindowText, QColor(255, 255, 255, 200));
            versionOut->setPalette(p);
            column->addWidget(versionOut);
            row->addLayout(column, 1);
        } else {
            auto* column = new QVBoxLayout(this);
            column->setContentsMargins(24, 24, 24, 22);
            column->setSpacing(8);
            column->addWidget(new AboutLogo(76, this), 0, Qt::AlignHCenter);
            column->addWidget(new AppWordmark(30, QColor(Qt::white), QColor(kAboutAccent), false, this), 0,
                              Qt::AlignHCenter);
            QLabel* line = tagline();
            line->setAlignment(Qt::AlignHCenter);
            column->addWidget(line);
            versionOut = new QLabel(t.aboutVersionLong(version), this);
            versionOut->setObjectName(QStringLiteral("aboutVersionPill"));
            // The selector names the object, so the rule applies to this label alone.
            versionOut->setStyleSheet(QStringLiteral("#aboutVersionPill{background:rgba(255,255,255,56);color:white;"
                                                     "border-radius:11px;padding:3px 12px;}"));
            column->addWidget(versionOut, 0, Qt::AlignHCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = uicolor::primary(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, primary);
        gradient.setColorAt(1, aboutTertiary(primary));
        QPainterPath path;
        // Only the rounded shape is filled, so the dialog's background shows at the corners.
        path.addRoundedRect(QRectF(rect()), 20, 20);
        p.fillPath(path, gradient);
    }
};

/// One main feature: an icon on a rounded tile, the title and its description.
QWidget* aboutFeatureRow(const QString& glyph, const QString& title, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    const ColorScheme scheme = aboutScheme(parent);
    auto* icon = new QLabel(glyph, row);
    icon->setObjectName(QStringLiteral("aboutFeatureIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(40, 40);
    // The two-argument arg() fills %1 and %2 in one pass. Both colours come from the scheme as a
    // matching pair, so the glyph and its tile should be changed together.
    icon->setStyleSheet(QStringLiteral("#aboutFeatureIcon{background:%1;color:%2;border-radius:10px;font-size:18px;}")
                            .arg(scheme.primaryContainer.name(), scheme.onPrimaryContainer.name()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = aboutText(title, row);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    texts->addWidget(heading);
    texts->addWidget(aboutText(text, row, true, true));
    // The stretch lets the texts take the width left beside the fixed 40-pixel tile, and long
    // descriptions wrap there.
    layout->addLayout(texts, 1);
    return row;
}

bool aboutPlatformOpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace

// Widths below 600 are compact with margins of 6%: a window of 500 by 800 gives margins of 30 and
// 48, a width of 440 and a maximum height of 704. Wider windows have fixed margins and a width of
// at most 690: 1000 by 700 gives 690 and 652.
AboutDialogGeometry aboutDialogGeometry(QSize window)
{
    AboutDialogGeometry g;
    g.compact = window.width() < 600;
    if (g.compact) {
        g.sideMargin = qRound(window.width() * 0.06);
        g.verticalMargin = qRound(window.height() * 0.06);
        g.width = std::max(0, window.width() - 2 * g.sideMargin);
    } else {
        g.sideMargin = 40;
        g.verticalMargin = 24;
        // Needs no clamp at 0, since this branch starts at a window width of 600, which leaves
        // 520.
        g.width = std::min(690, window.width() - 2 * g.sideMargin);
    }
    // A window lower than its two margins gives 0, which the dialog's constructor reads as no
    // limit.
    g.maxHeight = std::max(0, window.height() - 2 * g.verticalMargin);
    return g;
}

QString aboutWebsite()
{
    // An empty deployment value falls back to the constant, so the button has an address to show
    // and open.
    const QString site = deployment::makerWebsite();
    return site.isEmpty() ? QString::fromLatin1(kFallbackWebsite) : site;
}

QString aboutDeveloper()
{
    const QString name = deployment::defaultAuthorName();
    return name.isEmpty() ? QString::fromUtf8(kFallbackDeveloper) : name;
}

QString websiteLabel(const QString& url)
{
    const qsizetype at = url.indexOf(QStringLiteral("://"));
    return at < 0 ? url : url.mid(at + 3);
}

AboutDialog::AboutDialog(QWidget* parent, AboutOutside* outside)
    : QDialog(parent)
    , m_outside(outside)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(t.aboutBarrierLabel());
    setAccessibleName(t.aboutBarrierLabel());
    setModal(true);
    // Measures the top-level window, because the parent may be a small widget inside it. Without a
    // parent, 800 by 700 gives the wide layout with a width of 690.
    const QWidget* window = parent ? parent->window() : nullptr;
    m_geometry = aboutDialogGeometry(window ? window->size() : QSize(800, 700));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the labels wrap instead of needing the
    // horizontal bar that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, m_geometry.compact ? 32 : 16);
    column->setSpacing(12);

    // The header fills m_version here; versionText() depends on it.
    column->addWidget(new AboutHeader(m_geometry.compact, m_version, content));

    const struct {
        const char* glyph;
        QString title, text;
    } features[] = {
        {"❐", t.aboutFeatureScenesTitle(), t.aboutFeatureScenesText()},
        {"✦", t.aboutFeatureImagesTitle(), t.aboutFeatureImagesText()},
        {"◐", t.aboutFeatureStyleTitle(), t.aboutFeatureStyleText()},
        {"▤", t.aboutFeaturePdfTitle(), t.aboutFeaturePdfText()},
    };
    // The glyphs are UTF-8 char literals and need fromUtf8(); a Latin-1 conversion would garble
    // them.
    for (const auto& f : features)
        column->addWidget(aboutFeatureRow(QString::fromUtf8(f.glyph), f.title, f.text, content));

    auto* developer = new QFrame(content);
    developer->setObjectName(QStringLiteral("aboutDeveloper"));
    developer->setStyleSheet(QStringLiteral("#aboutDeveloper{border:1px solid %1;border-radius:12px;}")
                                 .arg(uicolor::outlineVariant(content).name()));
    auto* devRow = new QHBoxLayout(developer);
    devRow->setContentsMargins(14, 10, 14, 10);
    auto* pen = new QLabel(QStringLiteral("✎"), developer);
    devRow->addWidget(pen);
    auto* devTexts = new QVBoxLayout;
    devTexts->setSpacing(2);
    devTexts->addWidget(aboutText(t.aboutDevelopedBy(), developer, true, true));
    auto* name = aboutText(aboutDeveloper(), developer);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, uicolor::primary(content));
    name->setPalette(namePalette);
    devTexts->addWidget(name);
    devRow->addLayout(devTexts, 1);
    column->addWidget(developer);

    m_website = new QPushButton(QStringLiteral("🌐  ") + websiteLabel(aboutWebsite()), content);
    m_website->setObjectName(QStringLiteral("aboutWebsite"));
    m_website->setFlat(true);
    m_website->setCursor(Qt::PointingHandCursor);
    connect(m_website, &QPushButton::clicked, this, &AboutDialog::openWebsite);
    column->addWidget(m_website, 0, Qt::AlignHCenter);

    auto* note = aboutText(t.aboutFontNote(), content, true, true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);

    auto* buttons = new QHBoxLayout;
    m_licenses = new QPushButton(t.aboutLicenses(), content);
    m_music = new QPushButton(t.aboutMusicCredits(), content);
    m_close = new QPushButton(t.aboutClose(), content);
    // Enter closes the dialog unless another button has the focus.
    m_close->setDefault(true);
    buttons->addWidget(m_licenses);
    buttons->addWidget(m_music);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    column->addStretch(1);

    // The choice is made at the click, not when the button is built, so an AboutOutside must live
    // as long as the dialog.
    connect(m_licenses, &QPushButton::clicked, this, [this] {
        if (m_outside)
            m_outside->showLicenses(this);
        else
            showLicensePage(this, QStringLiteral("Bilvaro"), currentAppVersion);
    });
    connect(m_music, &QPushButton::clicked, this, [this] {
        if (m_outside)
            m_outside->showMusicCredits(this);
        else
            showMusicCreditsDialog(this);
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    // Lets the layout settle before its height is asked for.
    content->adjustSize();
    const int wanted = content->sizeHint().height() + 2;
    // The height follows the content up to the maximum, beyond which the area scrolls: 900 wanted
    // with a maximum of 652 gives 652. A maximum of 0 is ignored, so the dialog does not collapse.
    resize(m_geometry.width, std::min(wanted, m_geometry.maxHeight > 0 ? m_geometry.maxHeight : wanted));
    // Wide dialogs cannot be dragged beyond the 690 that aboutDialogGeometry() allows; compact
    // ones have no limit.
    setMaximumWidth(m_geometry.compact ? QWIDGETSIZE_MAX : 690);
}

QString AboutDialog::versionText() const { return m_version ? m_version->text() : QString(); }

void AboutDialog::openWebsite()
{
    const AppLocalizations& t = uiTexts(this);
    const QString site = aboutWebsite();
    // If the dialog or its host is deleted while the address is being opened, these pointers turn
    // null and the message is dropped.
    QPointer<AboutDialog> self(this);
    // The message belongs to the window underneath, which outlives this dialog.
    QPointer<QWidget> host = parentWidget() ? parentWidget() : static_cast<QWidget*>(this);
    // An exception must not leave this function, because it runs as a slot and Qt does not support
    // exceptions passing through its event loop.
    try {
        // A plain false is a failure without a reason, so that message carries the address; the
        // handlers below report the exception's text, or an empty one if it is not a
        // std::exception.
        const bool opened = m_outside ? m_outside->openUrl(QUrl(site)) : aboutPlatformOpenUrl(QUrl(site));
        if (!opened && self && host)
            showSnack(host, t.aboutWebsiteFailed(site), SnackKind::error);
    } catch (const std::exception& e) {
        if (self && host)
            showSnack(host, t.aboutWebsiteOpenError(QString::fromUtf8(e.what())), SnackKind::error);
    } catch (...) {
        if (self && host)
            showSnack(host, t.aboutWebsiteOpenError(QString()), SnackKind::error);
    }
}

void showAboutDialog(QWidget* parent)
{
    auto* dialog = new AboutDialog(parent);
    // The dialog frees itself on close, so nobody has to keep the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Fades in over 300 ms; a top-level window cannot be scaled, so it only fades.
    dialog->setWindowOpacity(0.0);
    // As a child of the dialog, the animation is deleted with it if the user closes before the
    // fade ends.
    auto* fade = new QPropertyAnimation(dialog, "windowOpacity", dialog);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // open() returns at once, so the fade can start; exec() would block until the dialog was
    // closed.
    dialog->open();
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// outside is not kept in a member but captured by the link buttons, so it must outlive the dialog.
MusicCreditsDialog::MusicCreditsDialog(QWidget* parent, AboutOutside* outside)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("musicCreditsDialog"));
    setWindowTitle(t.aboutMusicCredits());
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(t.aboutMusicCredits(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(aboutText(t.musicCreditsIntro(), content, true, true));
    for (CinemaMusic track : creditedMusic()) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("musicCredit"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(aboutText(label(track), row));
        // A track without a credit keeps its row, with an empty second line.
        texts->addWidget(aboutText(credit(track).value_or(QString()), row, true, true));
        layout->addLayout(texts, 1);
        // Tracks without a link get no button. The handler holds its own copy of the text, so it
        // does not depend on this loop variable.
        if (const std::optional<QString> link = creditUrl(track)) {
            auto* open = new QToolButton(row);
            open->setObjectName(QStringLiteral("musicCreditLink"));
            open->setText(QStringLiteral("↗"));
            open->setToolTip(*link);
            open->setAutoRaise(true);
            // A link that does not open is not reported: the tooltip shows it.
            connect(open, &QToolButton::clicked, row, [outside, link] {
                outside ? outside->openUrl(QUrl(*link)) : aboutPlatformOpenUrl(QUrl(*link));
            });
            layout->addWidget(open, 0, Qt::AlignVCenter);
        }
        column->addWidget(row);
        ++m_entries;
    }
    column->addStretch(1);
    outer->addWidget(scroll, 1);
    auto* close = new QPushButton(t.aboutClose(), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignRight);
    const QWidget* window = parent ? parent->window() : nullptr;
    // Leaves 48 pixels of the window free but stays between 320 and 620: a window height of 500
    // gives 452, and 300 gives 320. The width below works the same way with 80 pixels, between 280
    // and 520.
    const int height = window ? std::min(620, std::max(320, window->height() - 48)) : 620;
    resize(window ? std::min(520, std::max(280, window->width() - 80)) : 520, height);
}

QDialog* showMusicCreditsDialog(QWidget* parent)
{
    auto* dialog = new MusicCreditsDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The pointer is valid until the dialog closes and deletes itself; a caller that keeps it
    // longer needs a QPointer.
    return dialog;
}

#include "moc_about_dialog.cpp"
