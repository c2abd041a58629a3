#pragma once

// What the two programs of the start-up measurement print for the driver:
// one "name value" line per mark.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <link.h>

namespace startupmarks {

/// Prints the wall-clock time (ns since the epoch) under `name`.
inline void tellTime(const char* name)
{
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("%s %lld\n", name, static_cast<long long>(ns));
    std::fflush(stdout);
}

/// Prints the shared objects loaded now, how many of them are libmpv's or its
/// decoders', and how many are the libraries loaded on first use (libvips,
/// Qt Multimedia, libphonenumber, CUPS).
inline void tellLibraries()
{
    struct Count {
        int all = 0;
        int media = 0;
        int deferred = 0;
    } count;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* c = static_cast<Count*>(data);
            ++c->all;
            if (info->dlpi_name
                && (std::strstr(info->dlpi_name, "libmpv") || std::strstr(info->dlpi_name, "libavcodec")))
                ++c->media;
            for (const char* name : {"libvips", "libQt6Multimedia", "libphonenumber", "libcups"})
                if (info->dlpi_name && std::strstr(info->dlpi_name, name))
                    ++c->deferred;
            return 0;
        },
        &count);
    std::printf("libs %d\nmedia %d\ndeferred %d\n", count.all, count.media, count.deferred);
    std::fflush(stdout);
}

} // namespace startupmarks
