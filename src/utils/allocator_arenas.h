#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

/// Pictures are decoded and resampled on several worker threads at once
/// (libvips, the print pool, the image cache). glibc gives each thread that
/// allocates at the same time an arena of its own and keeps what is freed
/// in it, so a print export of big pictures grew by a few hundred megabytes
/// of arenas. Two arenas keep the peak near what is really held; the
/// workers spend their time decoding, not in the allocator. Call it first
/// thing in main, before any thread starts.
inline void boundAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}
