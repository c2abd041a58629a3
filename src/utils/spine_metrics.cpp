/*
 * Scales the spine title with the spine width between two limits: 30 mm gives 10.2 points, while
 * 10 mm is raised from 3.4 to 6.
 */
#include "utils/spine_metrics.h"

#include <algorithm>

namespace spine {

double spineFontSizePt(double spineWidthMm) { return std::clamp(0.34 * spineWidthMm, 6.0, 18.0); }

} // namespace spine
