/*
 * Plays one intro effect in a loop on a small sample and shows it in a dialog. The preview widget
 * owns an animation clock, builds a single view for the effect, and starts the clock last. Each
 * tick reaches onClock, which types more text, moves a pose or asks for a repaint; the shimmer,
 * sparkle and golden initial views hold a reference to the clock itself. The free functions turn
 * the loop value into pose progress or a character count, so they need no widget.
 */
#include "screens/cinema/intro_preview_dialog.h"

#include "l10n/app_localizations.h"
#include "screens/cinema/intro_effects.h"
#include "services/cinema/animation_clock.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kPreviewPaper = 0xFFF6ECDD;
// PreviewTextView::setPlain writes the same ink out as #3A2A1A in its markup, so the two must
// change together.
constexpr QRgb kPreviewInk = 0xFF3A2A1A;

QFont previewFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("Nunito"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

/// The sample text centred in the preview style (19 px, w600, line height 1.4).
class PreviewTextView : public QLabel {
public:
    explicit PreviewTextView(QWidget* parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setTextFormat(Qt::RichText);
        setFont(previewFont(19, QFont::DemiBold));
        setAttribute(Qt::WA_TranslucentBackground);
        setContentsMargins(16, 0, 16, 0);
    }
    void setPlain(const QString& text)
    {
        // The label is in rich text mode, so the sample has to be escaped: "a<b" must appear as
        // typed and not open a tag. Callers pass plain text, already cut to length, so a cut can't
        // fall inside an escaped entity.
        setText(QStringLiteral("<div style=\"line-height:140%; color:#3A2A1A;\">%1</div>").arg(text.toHtmlEscaped()));
    }
};

/// The neutral picture card: 150 × 110, a blue-green gradient, a white image symbol.
class PreviewImageCard : public QWidget {
public:
    explicit PreviewImageCard(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(150, 110);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF8FB4D9));
        g.setColorAt(1, QColor::fromRgba(0xFFB7D7C2));
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(card, g);
        // The icon font draws its symbol from the ligature name "image". Without the font that
        // word would appear as letters, so a plain 40 × 32 outline is drawn instead.
        if (materialicons::available()) {
            painter.setFont(materialicons::font(48));
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("image"));
        } else {
            painter.setPen(QPen(Qt::white, 4));
            painter.drawRoundedRect(QRectF(rect().center() - QPointF(20, 16), QSizeF(40, 32)), 4, 4);
        }
    }
};

/// One centred paragraph whose first grapheme is the golden initial (56 px, w800).
class PreviewGoldenParagraph : public QWidget {
public:
    // Splits the text at the first grapheme boundary, not after the first QChar, so a letter with
    // combining marks stays whole in the initial. Empty text has no next boundary and gives -1,
    // which leaves both parts empty. The clock is kept by reference and must live as long as this
    // widget can paint.
    PreviewGoldenParagraph(const QString& text, const AnimationClock& clock, QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        const qsizetype end = graphemes.toNextBoundary();
        const QString first = text.left(end > 0 ? end : 0);
        const QString rest = text.mid(first.size());
        m_document.setDefaultFont(previewFont(19, QFont::DemiBold));
        m_document.setDocumentMargin(0);
        GoldenInitialTextObject::registerOn(&m_document, [&clock] { return clock.value(); });
        QTextCursor cursor(&m_document);
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(block);
        GoldenInitialTextObject::insert(cursor, first, previewFont(56, QFont::ExtraBold), true);
        QTextCharFormat plain;
        // The explicit format gives the remaining text its own ink and keeps it from taking over
        // the character format at the cursor, which follows the inserted initial.
        plain.setForeground(QColor::fromRgba(kPreviewInk));
        cursor.insertText(rest, plain);
    }

protected:
    // Takes 16 px off each side, matching the shift in paintEvent. At a width of 340 the paragraph
    // wraps at 308.
    void resizeEvent(QResizeEvent*) override { m_document.setTextWidth(width() - 32); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF used = m_document.size();
        // Centres the paragraph vertically. The floor of 0 makes a paragraph taller than the
        // widget start at the top, so its initial isn't pushed out of view. With a height of 240
        // and a document of 100 the shift is 70.
        painter.translate(16, std::max(0.0, (height() - used.height()) / 2));
        m_document.drawContents(&painter);
    }

private:
    QTextDocument m_document;
};

} // namespace

// The length limit comes after the fallback, so it applies to the default sentence too. A text of
// exactly 130 QChars stays whole; one of 131 becomes the first 130 plus the ellipsis.
QString introPreviewText(const QString& sampleText, const AppLocalizations& texts)
{
    QString text = sampleText.trimmed();
    if (text.isEmpty())
        text = texts.cinemaFxSampleText();
    if (text.size() > 130)
        text = text.left(130) + QStringLiteral("…");
    return text;
}

std::chrono::milliseconds introPreviewPeriod(IntroEffect effect)
{
    switch (effect) {
    case IntroEffect::goldShimmer:
        return std::chrono::milliseconds(6000);
    case IntroEffect::starSparkle:
        return std::chrono::milliseconds(4000);
    case IntroEffect::goldenInitial:
        return std::chrono::milliseconds(3000);
    case IntroEffect::typewriter:
        return std::chrono::milliseconds(3200);
    default:
        return std::chrono::milliseconds(2400);
    }
}

// The clamp makes the pose hold: t = 0.15 feeds 0.5 into the curve, and from t = 0.3 to the end of
// the loop the input stays 1.
double introPreviewPoseProgress(double t)
{
    return cinema_easing::easeOut().valueForProgress(std::clamp(t / 0.3, 0.0, 1.0));
}

int introPreviewTypedCount(double t, int length)
{
    return int(std::floor(std::clamp(t / 0.8, 0.0, 1.0) * length));
}

// The initialisers run in the order the members are declared: the text and the clock must be ready
// before the body, which passes both to the views.
IntroEffectPreview::IntroEffectPreview(IntroEffect effect, bool asText, const QString& sampleText,
                                       TimerSource& timers, QWidget* parent)
    : QWidget(parent)
    , m_effect(effect)
    , m_showsText(asText || effect == IntroEffect::goldenInitial || effect == IntroEffect::typewriter)
    , m_text(introPreviewText(sampleText, uiTexts(parent)))
    , m_clock(std::make_unique<AnimationClock>(introPreviewPeriod(effect), timers))
{
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Shimmer and sparkle wrap the subject at its own size, centred in the area.
    auto wrapped = [this](QWidget* wrapper, QWidget* subject) {
        // A word-wrapped text has no fixed height of its own, so its height is asked for at the
        // full width; the card already has its fixed size.
        const QSize size = m_showsText ? QSize(kWidth, subject->heightForWidth(kWidth)) : subject->size();
        wrapper->setFixedSize(size);
        return wrapper;
    };
    switch (effect) {
    case IntroEffect::goldShimmer: {
        QWidget* subject = makeSubject(nullptr);
        m_effectView = wrapped(new ShimmerBorder(subject, *m_clock, this), subject);
        break;
    }
    case IntroEffect::starSparkle: {
        QWidget* subject = makeSubject(nullptr);
        m_effectView = wrapped(new StarSparkle(subject, *m_clock, this), subject);
        break;
    }
    case IntroEffect::goldenInitial:
        m_effectView = new PreviewGoldenParagraph(m_text, *m_clock, this);
        break;
    case IntroEffect::typewriter: {
        auto* typed = new PreviewTextView(this);
        typed->setPlain(QString());
        m_effectView = typed;
        break;
    }
    default:
        // Poses and the remaining effects show the bare subject. For a pose the graphics effect
        // belongs to the view, and onClock finds it again through graphicsEffect(); for other
        // values there is nothing to animate.
        m_effectView = makeSubject(this);
        if (isIntroPose(effect))
            m_effectView->setGraphicsEffect(new IntroPoseEffect(effect, 0, m_effectView));
        break;
    }
    // A view of fixed size (the card, the wrappers) is centred; a text fills the area and centres itself.
    if (m_effectView->minimumSize() == m_effectView->maximumSize())
        layout->addWidget(m_effectView, 0, Qt::AlignCenter);
    else
        layout->addWidget(m_effectView);

    connect(m_clock.get(), &AnimationClock::valueChanged, this, [this] { onClock(); });
    // With no effect the clock is never started and the subject stands still.
    if (effect != IntroEffect::none)
        m_clock->repeat(false);
    // Applies the starting value at once, so the first frame is right before any tick arrives.
    onClock();
}

// Cuts the clock's connections to this object before the members go, so no late signal can run
// onClock during destruction.
IntroEffectPreview::~IntroEffectPreview()
{
    m_clock->disconnect(this);
}

QWidget* IntroEffectPreview::makeSubject(QWidget* parent)
{
    if (m_showsText) {
        auto* text = new PreviewTextView(parent);
        text->setPlain(m_text);
        return text;
    }
    return new PreviewImageCard(parent);
}

// Passes the loop value to whichever view the constructor built. The static cast holds because the
// typewriter case creates a PreviewTextView and nothing else. Shimmer and sparkle match no branch,
// as they were given the clock directly.
void IntroEffectPreview::onClock()
{
    const double t = m_clock->value();
    if (m_effect == IntroEffect::typewriter) {
        static_cast<PreviewTextView*>(m_effectView)->setPlain(m_text.left(introPreviewTypedCount(t, int(m_text.size()))));
    } else if (auto* pose = qobject_cast<IntroPoseEffect*>(m_effectView->graphicsEffect())) {
        pose->setProgress(introPreviewPoseProgress(t));
    } else if (m_effect == IntroEffect::goldenInitial) {
        // A repaint is enough: the initial fetches the clock value through the callback registered
        // on its document.
        m_effectView->update();
    }
}

// Paints the rounded paper behind the sample, which shows through the translucent child views.
void IntroEffectPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    area.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(area, QColor::fromRgba(kPreviewPaper));
}

// The dialog deletes itself on closing, so a caller that keeps the returned pointer must not use
// it after that. The timers are held by reference and have to outlive the dialog.
QDialog* showIntroEffectPreview(QWidget* parent, IntroEffect effect, bool asText, const QString& sampleText,
                                TimerSource& timers)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("introEffectPreviewDialog"));
    dialog->setWindowTitle(label(effect));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(dialogHeading(label(effect), dialog));
    column->addWidget(new IntroEffectPreview(effect, asText, sampleText, timers, dialog), 0, Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.cinemaFxClose(), QDialogButtonBox::RejectRole);
    // A button box only reports the rejection; this connection is what closes the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    column->addWidget(buttons);
    dialog->open();
    return dialog;
}

#include "moc_intro_preview_dialog.cpp"
