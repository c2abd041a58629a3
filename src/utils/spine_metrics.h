#pragma once

/// Size of the title on the book's spine.
namespace spine {

/// 0.34 × the spine width, limited to 6 … 18 points.
double spineFontSizePt(double spineWidthMm);

} // namespace spine
