#pragma once

#include <QImage>
#include <QStringList>

/// The raw texts (UTF-8) of the QR codes ZXing finds in `image`, in the
/// order it reports them; empty when there is none or the image is null.
QStringList readQrCodeTexts(const QImage& image);
