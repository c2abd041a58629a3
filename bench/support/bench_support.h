#pragma once

/// Peak resident memory of this process so far, in MiB (ru_maxrss).
double peakRssMegabytes();
