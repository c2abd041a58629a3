#pragma once

/// Peak resident memory of this process, in MiB: since the start, or since
/// the last reset of the high-water mark through /proc/self/clear_refs.
double peakRssMegabytes();
