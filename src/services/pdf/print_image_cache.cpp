#include "services/pdf/print_image_cache.h"

#include "utils/image_codec.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>

#include <future>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace printimages {

bool isPng(const QByteArray& bytes)
{
    return bytes.size() > 8 && quint8(bytes[0]) == 0x89 && quint8(bytes[1]) == 0x50 && quint8(bytes[2]) == 0x4E
           && quint8(bytes[3]) == 0x47;
}

QByteArray opaqueJpeg(const QByteArray& bytes)
{
    const QImage decoded = QImage::fromData(bytes);
    if (decoded.isNull())
        return bytes;
    const QByteArray jpeg = imagecodec::encodeJpegImage(imagecodec::flattenOntoWhite(decoded), 95);
    return jpeg.isEmpty() ? bytes : jpeg;
}

} // namespace printimages

PrintImageCache::PrintImageCache(qint64 limitBytes) : m_limit(limitBytes) {}

PrintImageCache& PrintImageCache::shared()
{
    static PrintImageCache cache;
    return cache;
}

QString PrintImageCache::keyFor(const QFileInfo& file, int limit, int quality)
{
    return QStringList{file.filePath(), QString::number(file.lastModified().toMSecsSinceEpoch()),
                       QString::number(file.size()), QString::number(limit), QString::number(quality)}
        .join(u'|');
}

std::optional<QByteArray> PrintImageCache::take(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    QByteArray bytes = std::move(found.value()->second);
    m_bytes -= bytes.size();
    m_order.erase(found.value());
    m_index.erase(found);
    return bytes;
}

void PrintImageCache::appendLocked(const QString& key, const QByteArray& bytes)
{
    if (const auto old = m_index.find(key); old != m_index.end()) {
        m_bytes -= old.value()->second.size();
        m_order.erase(old.value());
        m_index.erase(old);
    }
    m_order.emplace_back(key, bytes);
    m_index.insert(key, std::prev(m_order.end()));
    m_bytes += bytes.size();
}

void PrintImageCache::putBack(const QString& key, const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    appendLocked(key, bytes);
}

void PrintImageCache::store(const QString& key, const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    while (m_bytes + bytes.size() > m_limit && !m_order.empty()) {
        m_bytes -= m_order.front().second.size();
        m_index.remove(m_order.front().first);
        m_order.pop_front();
    }
    appendLocked(key, bytes);
}

qint64 PrintImageCache::totalBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

QStringList PrintImageCache::keys() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const Entry& e : m_order)
        out << e.first;
    return out;
}

namespace {

/// Resampling is memory-heavy: the whole process resamples at most three
/// images at once, whichever build asks.
QThreadPool& printResamplePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(3);
        return p;
    }();
    return *pool;
}

struct PrintPrepJob {
    QString path;
    QString key;
    int limit = 0;
    std::optional<QByteArray> cached;
    // A std::future, not a QFuture: waiting on a QFuture of a job that has
    // not started runs it on the waiting thread, a fourth resample at once.
    std::future<QByteArray> work;
};

} // namespace

QHash<QString, QByteArray> preparePrintImages(const PrintImageRequest& request, PrintImageCache& cache,
                                              const PrintResampler& resampler,
                                              const std::function<void(int, int)>& onProgress)
{
    QStringList work;
    QSet<QString> seen;
    for (const std::optional<QString>& file : request.files) {
        if (!file || file->isEmpty() || seen.contains(*file) || !QFileInfo(*file).isFile())
            continue;
        seen.insert(*file);
        work << *file;
    }
    const int total = int(work.size());
    if (onProgress)
        onProgress(0, total);

    // Every picture is queued on the resampling pool at once; its three
    // threads bound the work (a file is read only when its turn comes), and
    // a thread takes the next picture as soon as it is free, not a whole
    // group later. The results go into the cache one by one, in order.
    QHash<QString, QByteArray> prepared;
    std::vector<PrintPrepJob> queued;
    int done = 0;
    bool resampled = false;
    for (const QString& path : work) {
        PrintPrepJob job;
        job.path = path;
        const QFileInfo info(job.path);
        job.limit = std::min(request.perFileMaxPx.value(job.path, request.maxPx), request.maxPx);
        job.key = PrintImageCache::keyFor(info, job.limit, request.quality);
        job.cached = cache.take(job.key);
        if (!job.cached) {
            resampled = true;
            auto promise = std::make_shared<std::promise<QByteArray>>();
            job.work = promise->get_future();
            printResamplePool().start([promise, path = job.path, limit = job.limit, q = request.quality,
                                       resampler] {
                try {
                    QFile f(path);
                    promise->set_value(f.open(QIODevice::ReadOnly) ? resampler(f.readAll(), limit, q)
                                                                   : QByteArray());
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            });
        }
        queued.push_back(std::move(job));
    }
    for (PrintPrepJob& job : queued) {
        QByteArray bytes;
        if (job.cached) {
            bytes = *job.cached;
            cache.putBack(job.key, bytes);
        } else {
            bytes = job.work.get();
            // A file that vanished or could not be read is read again by
            // the page, which then shows its placeholder.
            if (!bytes.isEmpty())
                cache.store(job.key, bytes);
        }
        if (!bytes.isEmpty())
            prepared.insert(job.path, bytes);
        // The finished job lets go of its copy; the cache holds the bytes.
        job.work = {};
        ++done;
        if (onProgress)
            onProgress(done, total);
    }
#if defined(__GLIBC__)
    // What the resamples worked in (file bytes, decoded strips) is free now
    // but still held by the allocator; the pages and the file come next.
    if (resampled)
        malloc_trim(0);
#endif
    return prepared;
}

PrintResampler defaultPrintResampler()
{
    return [](const QByteArray& bytes, int limit, int quality) {
        return imagecodec::resampleForPrintSync(bytes, limit, quality);
    };
}
