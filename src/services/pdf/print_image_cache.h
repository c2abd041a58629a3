#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <optional>

class QFileInfo;

/// Small operations on encoded images that every print page builder uses.
namespace printimages {
/// More than 8 bytes beginning with the PNG signature's first four bytes.
bool isPng(const QByteArray& bytes);
/// The image composited over white as a JPEG of quality 95; the input
/// unchanged when it cannot be decoded.
QByteArray opaqueJpeg(const QByteArray& bytes);
} // namespace printimages

/// Turns image bytes into print bytes no longer than `limit` pixels on the
/// longest side at JPEG `quality` (or the input unchanged). Runs on workers.
using PrintResampler = std::function<QByteArray(const QByteArray& bytes, int limit, int quality)>;

/// The process-wide store of prepared print images: least recently used
/// first, bounded by a byte total. Thread-safe.
class PrintImageCache {
public:
    static constexpr qint64 kDefaultLimitBytes = 419'430'400; // 400 MiB

    explicit PrintImageCache(qint64 limitBytes = kDefaultLimitBytes);
    PrintImageCache(const PrintImageCache&) = delete;
    PrintImageCache& operator=(const PrintImageCache&) = delete;

    /// The cache every build shares.
    static PrintImageCache& shared();

    /// "path|mtimeMs|size|limit|quality".
    static QString keyFor(const QFileInfo& file, int limit, int quality);

    /// Removes the entry and gives its bytes; none on a miss.
    std::optional<QByteArray> take(const QString& key);
    /// Appends at the most recently used end without trimming (a hit put back).
    void putBack(const QString& key, const QByteArray& bytes);
    /// Trims room for the bytes, then appends them; an entry larger than the
    /// limit empties the cache and is stored all the same.
    void store(const QString& key, const QByteArray& bytes);

    qint64 totalBytes() const;
    /// Keys from least to most recently used.
    QStringList keys() const;

private:
    void appendLocked(const QString& key, const QByteArray& bytes);

    using Entry = std::pair<QString, QByteArray>;
    const qint64 m_limit;
    mutable QMutex m_mutex;
    std::list<Entry> m_order;
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_bytes = 0;
};

/// What a build prepares: files in order (none and duplicates allowed), the
/// default pixel limit, per-path limits (never above the default) and the
/// JPEG quality.
struct PrintImageRequest {
    QList<std::optional<QString>> files;
    int maxPx = 0;
    QHash<QString, int> perFileMaxPx;
    int quality = 95;
};

/// Prepares every distinct existing file through the cache, at most three at
/// once (the resampling pool), one after the other as threads come free;
/// reports (done, total) once before and after each file. Blocks the
/// calling thread (a build thread). Gives the prepared bytes by path.
QHash<QString, QByteArray> preparePrintImages(const PrintImageRequest& request, PrintImageCache& cache,
                                              const PrintResampler& resampler,
                                              const std::function<void(int done, int total)>& onProgress = {});

/// The default resampler: imagecodec::resampleForPrintSync.
PrintResampler defaultPrintResampler();
