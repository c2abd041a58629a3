/*
 * Shared pieces for the editor screens: a modal progress dialog, snacks for failure and success, a
 * price label, pasting a clipboard image and a painted chip. The progress dialog ignores attempts
 * to dismiss it, so whoever opens it has to end it with done(), as the header's
 * withAnalysisProgress does when its task ends. A pasted image passes through reading, PNG
 * encoding and the caller's handler before success is reported. The chip measures and paints with
 * the same font and paddings, which have to change together.
 */
#include "screens/editor_common/book_editor_helpers.h"

#include "l10n/app_localizations.h"
#include "providers/ai_usage_provider.h"
#include "widgets/shared_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cmath>
#include <QPainterPath>

namespace {

/// Escape and the window's close button leave it open; done() closes it.
class AnalysisProgressDialog final : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

} // namespace

QDialog* showAnalysisProgressDialog(QWidget* context, const QString& message)
{
    auto* dialog = new AnalysisProgressDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("analysisProgress"));
    dialog->setModal(true);
    // Closed only by the flow that opened it.
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(createSpinnerArc(22, 2, dialog));
    layout->addSpacing(16);
    auto* text = new QLabel(message, dialog);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    // open() returns at once instead of waiting for the dialog to close, so the caller can start
    // its task while the dialog is up.
    dialog->open();
    return dialog;
}

void showAnalysisFailed(QWidget* context, std::exception_ptr error)
{
    if (context)
        showSnack(context, uiTexts(context).analysisFailed(errorSnackText(error)), SnackKind::error);
}

QString approxCostLabel(const AiUsageProvider* usage, int imageCount)
{
    // Three images give 3 * 0.013 = 0.039 as the amount passed on for formatting.
    return QStringLiteral("ca. ") + formatAiPrice(usage, imageCount * 0.013);
}

QFuture<void> pasteImageInto(QWidget* context, std::function<QFuture<void>(const QByteArray&)> onImage,
                             const QString& what, std::function<QImage()> read)
{
    QImage image;
    try {
        image = read ? read() : QGuiApplication::clipboard()->image();
    } catch (...) {
        // A failed read is treated like an empty clipboard and ends in the same error snack.
        image = QImage();
    }
    QPointer<QWidget> caller = context;
    if (image.isNull()) {
        if (caller)
            showSnack(caller, uiTexts(caller).bookFrameNoClipboardImage(), SnackKind::error);
        return QtFuture::makeReadyFuture();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Runs on the application's thread. If the handler's future fails, this step is skipped and
    // the error passes on to the returned future, so no success is shown.
    return onImage(bytes).then(QCoreApplication::instance(), [caller, what] {
        if (caller)
            showSnack(caller, uiTexts(caller).bookEditorClipboardPasted(what), SnackKind::success);
    });
}

InfoChip::InfoChip(const QString& icon, const QString& label, const QString& tooltip, bool warn, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_warn(warn)
{
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InfoChip::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The layout has to ask for sizeHint() again; update() alone would repaint the new text at the
    // old width.
    updateGeometry();
    update();
}

QSize InfoChip::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    const QFontMetricsF fm(f);
    // Rounded up: the painted text is cut as soon as its exact width does not fit.
    const int text = static_cast<int>(std::ceil(fm.horizontalAdvance(m_label)));
    // The fixed parts add up to 41 px, so a 60 px text gives a width of 101.
    return {10 + 16 + 5 + text + 10, static_cast<int>(std::ceil(fm.height())) + 10};
}

void InfoChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = uicolor::primary(this);
    const QColor error = uicolor::error(this);
    const QColor fill = m_warn ? uicolor::withAlpha(error.lighter(170), 0.7) : uicolor::withAlpha(primary.lighter(170), 0.5);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, fill);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(m_warn ? error : primary);
    const QRect iconRect(10, 0, 16, height());
    drawEmojiText(p, iconRect, Qt::AlignCenter, m_icon);
    p.setPen(m_warn ? error.darker(160) : uicolor::text(this));
    // Takes the same 41 px off the width, so the text is cut only when the chip is narrower than
    // its hint.
    const QRect textRect(10 + 16 + 5, 0, width() - 10 - 16 - 5 - 10, height());
    drawEmojiText(p, textRect, Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetrics(f).elidedText(m_label, Qt::ElideRight, textRect.width()));
}

#include "moc_book_editor_helpers.cpp"
