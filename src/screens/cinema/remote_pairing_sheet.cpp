/*
 * Renders a pairing code as a QR picture and shows it, with the code in selectable text, in a dark
 * dialog placed at the foot of a window. showRemotePairingSheet creates the dialog, whose
 * constructor builds every label and draws the QR once through remotePairingQrImage, keeping the
 * result in m_qr. The picture is drawn in device pixels and then tagged with its ratio, so its
 * logical size matches the fixed label that holds it. The dialog is sized before it is moved,
 * because its position is worked out from its final height.
 */
#include "screens/cinema/remote_pairing_sheet.h"

#include "services/pdf/print_codes.h"
#include "services/remote/remote_control_service.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kPairSheetBackground = 0xFF1C1B22;
constexpr QRgb kPairCodeGold = 0xFFFFD700;

} // namespace

// Draws in raw device pixels throughout. With side 180, margin 12, ratio 1.5 and a 25-module
// matrix, the box is 306 pixels, sidePx is 270, a module is 10, the code covers 250 and starts at
// offset 28.
QImage remotePairingQrImage(const QString& text, int side, int margin, qreal devicePixelRatio)
{
    const std::optional<printcodes::QrMatrix> matrix = printcodes::qrMatrix(text.toUtf8(), printcodes::QrLevel::L);
    // An unencodable text or a non-positive side ends here with a null image, before matrix->size
    // is used as a divisor below.
    if (!matrix || matrix->size <= 0 || side <= 0)
        return {};
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatio);
    const int box = int(std::lround((side + 2 * margin) * dpr));
    QImage image(box, box, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Whole device pixels per module keep the edges sharp for the camera;
    // what does not divide evenly goes into the white margin.
    const int sidePx = int(std::lround(side * dpr));
    // When side has fewer pixels than the matrix has modules, the division gives 0; one pixel per
    // module is kept instead, and the code grows past side into the margin.
    const int module = std::max(1, sidePx / matrix->size);
    const int drawn = module * matrix->size;
    const int offset = (box - drawn) / 2;
    QPainter painter(&image);
    // A pen would add an outline to each rectangle and make the black modules wider than the white
    // ones.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < matrix->size; ++y) {
        for (int x = 0; x < matrix->size; ++x) {
            if (matrix->at(x, y))
                painter.drawRect(offset + x * module, offset + y * module, module, module);
        }
    }
    painter.end();
    // The ratio is set after painting, so the loop above needs no scaling: 306 pixels at ratio 1.5
    // then count as 204 logical units.
    image.setDevicePixelRatio(dpr);
    return image;
}

RemotePairingSheet::RemotePairingSheet(const QString& code, QWidget* parent) : QDialog(parent), m_code(code)
{
    const AppLocalizations& t = uiTexts(parent ? parent : static_cast<QWidget*>(this));
    setObjectName(QStringLiteral("remotePairingSheet"));
    setWindowTitle(t.remotePairTitle());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kPairSheetBackground));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    // The theme paints every dialog in its surface colour; this sheet stays dark.
    setStyleSheet(QStringLiteral("QDialog#remotePairingSheet { background: %1; }")
                      .arg(QColor::fromRgba(kPairSheetBackground).name(QColor::HexArgb)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 12, 28, 28);
    layout->setSpacing(14);

    // The drag handle of a bottom sheet.
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,90); border-radius: 2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);

    m_title = new QLabel(t.remotePairTitle(), this);
    QFont titleFont = m_title->font();
    titleFont = uifont::scaled(titleFont, 1.35);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    // Its own light text: the sheet's style sheet hands the dialog's palette on to no label.
    m_title->setPalette(pal);
    layout->addWidget(m_title);

    auto* instruction = new QLabel(t.remotePairInstruction(), this);
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignCenter);
    instruction->setMaximumWidth(520);
    QPalette muted = instruction->palette();
    muted.setColor(QPalette::WindowText, QColor(255, 255, 255, 200));
    instruction->setPalette(muted);
    layout->addWidget(instruction, 0, Qt::AlignHCenter);

    // The side of 180 plus twice the margin of 12 gives the 204 units of the label below, so
    // change these numbers together. If the code cannot be encoded, the pixmap is null and the
    // label stays an empty square.
    m_qr = remotePairingQrImage(remoteQrText(code), 180, 12, devicePixelRatioF());
    auto* qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("remotePairQr"));
    qr->setPixmap(QPixmap::fromImage(m_qr));
    qr->setFixedSize(204, 204);
    layout->addWidget(qr, 0, Qt::AlignHCenter);

    m_codeLabel = new QLabel(code, this);
    m_codeLabel->setObjectName(QStringLiteral("remotePairCode"));
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(34);
    mono.setWeight(QFont::ExtraBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_codeLabel->setFont(mono);
    QPalette gold = m_codeLabel->palette();
    // Both text roles get the gold, so the colour holds whichever of them the selectable label
    // paints with.
    gold.setColor(QPalette::WindowText, QColor::fromRgba(kPairCodeGold));
    gold.setColor(QPalette::Text, QColor::fromRgba(kPairCodeGold));
    m_codeLabel->setPalette(gold);
    layout->addWidget(m_codeLabel);
}

void showRemotePairingSheet(QWidget* parent, const QString& code)
{
    auto* sheet = new RemotePairingSheet(code, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* window = parent ? parent->window() : nullptr;
    // The sheet follows the window's width within limits: a window 500 wide gives 500, one of 1000
    // gives 640, one of 200 gives 320. Without a parent it is 560.
    const int width = window ? std::clamp(window->width(), 320, 640) : 560;
    sheet->resize(width, std::max(sheet->sizeHint().height(), 420));
    if (window) {
        // A bottom sheet: centred on the lower edge of the window.
        const QPoint bottom = window->mapToGlobal(QPoint((window->width() - width) / 2, window->height()));
        // Uses the height set by resize() above. For a window 1000 wide and a sheet of 640, the
        // left edge lies 180 to the right of the window's.
        sheet->move(bottom.x(), bottom.y() - sheet->height());
    }
    // open() returns without waiting for the dialog, which is why WA_DeleteOnClose has to release
    // it rather than this function.
    sheet->open();
}

#include "moc_remote_pairing_sheet.cpp"
