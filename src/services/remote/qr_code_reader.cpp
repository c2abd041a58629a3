#include "services/remote/qr_code_reader.h"

#include <ZXing/ReadBarcode.h>

QStringList readQrCodeTexts(const QImage& image)
{
    QStringList out;
    if (image.isNull())
        return out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        // The raw content, read by reference: strings made inside the
        // library are not freed here (its allocator may differ from ours).
        const ZXing::ByteArray& raw = result.bytes();
        out << QString::fromUtf8(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size()));
    }
    return out;
}
