#pragma once

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

/// `image` encoded as PNG bytes (asset fixtures).
inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Shows and renders `w`; writes it as `name`.png into BILVARO_SHOT_DIR when
/// that is set (run under Xvfb to look at the pictures).
inline void saveWidgetShot(QWidget& w, const char* name)
{
    w.show();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QByteArray dir = qgetenv("BILVARO_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromUtf8(dir) + "/" + name + ".png");
}
