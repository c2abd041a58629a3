#pragma once

#include <QString>

#include <functional>
#include <optional>

/// Where the ffmpeg program is looked for and how a candidate is tried.
struct FfmpegSearch {
    /// Value of an environment variable (empty when unset).
    std::function<QString(const char*)> env;
    /// True when `program -version` ends with exit code 0.
    std::function<bool(const QString& program)> works;
    static FfmpegSearch system();
};

/// The candidates in the order they are tried.
QStringList ffmpegCandidates(const FfmpegSearch& search);
/// The first working candidate, uncached.
std::optional<QString> locateFfmpeg(const FfmpegSearch& search);
/// A working ffmpeg or nothing; searched once per process, blocking.
std::optional<QString> findFfmpeg();
