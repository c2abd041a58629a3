#pragma once

#include <QImage>

/// A blur close to a Gaussian of `sigma` pixels (three box blurs in each
/// direction), premultiplied ARGB; the image itself for sigma <= 0.
QImage blurredImage(const QImage& source, double sigma);
