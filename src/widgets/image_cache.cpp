/*
 * Answers picture requests from a least-recently-used store, or decodes the file on a worker and
 * answers later. A request joins a pending decode of the same path and width, or starts one; the
 * worker's result is posted back to the cache's thread, where finishDecode stores it and calls the
 * waiters. A generation number per path marks results that were overtaken by evict() or clear(),
 * and such files are decoded again. The maps and the list are touched on the UI thread alone, so
 * there are no locks.
 */
#include "widgets/image_cache.h"

#include "providers/book_editor/book_editor_provider.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPixmapCache>
#include <QPointer>
#include <QRunnable>
#include <cmath>

namespace {

/// Workers are kept few: decodes are memory-bound, and the UI must keep a core.
constexpr int kImageCacheWorkers = 2;
/// The width key of a job that reads only the file's header.
constexpr int kSizeOnlyWidth = -1;

// The 90 degree flag is also part of the 270 degree turn and of the mirrored and flipped quarter
// turns, so one test covers the cases that exchange width and height.
bool transformSwapsSides(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

ImageCache::ImageCache(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(kImageCacheWorkers);
}

ImageCache& ImageCache::instance()
{
    // The application object owns the cache. The QPointer turns null when that object is
    // destroyed, so a later application gets a new cache rather than a dangling one.
    static QPointer<ImageCache> cache;
    if (!cache) {
        QCoreApplication* app = QCoreApplication::instance();
        Q_ASSERT(app);
        cache = new ImageCache(app);
        // Answers posted by the workers must find the cache alive.
        QObject::connect(app, &QCoreApplication::aboutToQuit, cache, [] {
            if (cache)
                cache->m_pool.waitForDone();
        });
    }
    return *cache;
}

// Runs on a worker thread, so it is static and touches no members. A result without a valid size
// means the header gave none; a size with a null image means the pixels could not be read.
ImageCache::DecodeResult ImageCache::decode(const QString& path, int width)
{
    DecodeResult out;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty())
        return out;
    const bool swap = transformSwapsSides(reader.transformation());
    const QSize shown = swap ? raw.transposed() : raw;
    // Set before the pixels are read, so the size is still reported when the decode fails.
    out.originalSize = shown;
    if (width == kSizeOnlyWidth)
        return out;
    // Scales down, never up. A 4000x3000 file with a quarter turn is shown as 3000x4000; at width
    // 600 the height is 800, and the reader gets 800x600. The lower bound of 1 matters for very
    // flat pictures: 5000x2 at width 100 would round to height 0.
    if (width > 0 && width < shown.width()) {
        const int height = std::max(1, static_cast<int>(std::lround(double(shown.height()) * width / shown.width())));
        // The scaled size applies before the orientation is corrected.
        reader.setScaledSize(swap ? QSize(height, width) : QSize(width, height));
    }
    out.image = reader.read();
    return out;
}

void ImageCache::deliver(const Waiter& waiter, const QImage& image, QSize size)
{
    // A null pointer alone is ambiguous: hadReceiver tells a receiver that has been destroyed from
    // a request made without one, which is still answered.
    if (waiter.hadReceiver && !waiter.receiver)
        return;
    if (waiter.callback)
        waiter.callback(image, size);
}

void ImageCache::request(const QString& path, int width, QObject* receiver, Callback callback)
{
    // Widths of 0 and below share the key 0, so a caller can't collide with the -1 key of
    // header-only jobs.
    const Key key{path, width > 0 ? width : 0};
    if (const auto found = m_index.constFind(key); found != m_index.constEnd()) {
        // splice moves the node without invalidating iterators, so the one held in m_index stays
        // right.
        m_lru.splice(m_lru.begin(), m_lru, *found);
        // Takes its own copy first, because the callback may evict the entry.
        const QImage image = (*found)->image;
        if (callback)
            callback(image, m_sizes.value(path));
        return;
    }
    Waiter waiter{QPointer<QObject>(receiver), receiver != nullptr, std::move(callback)};
    auto pending = m_pending.find(key);
    // One decode serves all waiters with this key, so ten views asking for the same width cost one
    // read.
    if (pending != m_pending.end()) {
        pending->waiters.append(std::move(waiter));
        return;
    }
    Pending fresh;
    fresh.waiters.append(std::move(waiter));
    fresh.generation = generationOf(path);
    m_pending.insert(key, std::move(fresh));
    startDecode(key);
}

// Looks for a known size, then for a pending decode of the path at whatever width, and starts a
// header-only job last.
void ImageCache::requestSize(const QString& path, QObject* receiver, std::function<void(QSize)> callback)
{
    if (const auto size = originalSize(path)) {
        if (callback)
            callback(*size);
        return;
    }
    auto onAnswer = [callback = std::move(callback)](const QImage&, QSize size) {
        if (callback)
            callback(size);
    };
    Waiter waiter{QPointer<QObject>(receiver), receiver != nullptr, std::move(onAnswer)};
    // A decode of the file already running tells the size as well.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it.key().path == path) {
            it->waiters.append(std::move(waiter));
            return;
        }
    }
    const Key key{path, kSizeOnlyWidth};
    Pending fresh;
    fresh.waiters.append(std::move(waiter));
    fresh.generation = generationOf(path);
    m_pending.insert(key, std::move(fresh));
    startDecode(key);
}

void ImageCache::startDecode(const Key& key)
{
    const quint64 generation = generationOf(key.path);
    // Counted up here and down in finishDecode, so waitForIdle() also sees results that are posted
    // but not yet handled.
    ++m_running;
    if (key.width != kSizeOnlyWidth)
        ++m_decodes;
    QPointer<ImageCache> self(this);
    // The job carries copies of the key and of the generation at its start; the queued call brings
    // the result back to the cache's thread.
    m_pool.start([self, key, generation] {
        DecodeResult result = decode(key.path, key.width);
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, generation, result = std::move(result)] {
                if (self)
                    self->finishDecode(key, generation, result);
            },
            Qt::QueuedConnection);
    });
}

void ImageCache::finishDecode(const Key& key, quint64 generation, const DecodeResult& result)
{
    --m_running;
    auto pending = m_pending.find(key);
    if (pending == m_pending.end())
        return;
    // Started at generation 0 and evicted meanwhile, the path is now at 1: the result is dropped,
    // and the waiters stay in place for the repeated decode.
    if (generation != generationOf(key.path)) {
        // The file was rewritten while it was read: read it again.
        pending->generation = generationOf(key.path);
        startDecode(key);
        return;
    }
    // The waiters are moved out and the entry erased before any callback runs, since a callback
    // may call request() and change m_pending.
    const QList<Waiter> waiters = std::move(pending->waiters);
    m_pending.erase(pending);
    if (result.originalSize.isValid()) {
        // Sizes outlive their images, so this map has its own bound: with the default 2000 entries
        // it is emptied once it holds more than 8000.
        if (m_sizes.size() > 4 * m_maxEntries)
            m_sizes.clear();
        m_sizes.insert(key.path, result.originalSize);
    }
    // A failed decode isn't stored, so the next request tries the file again. Storing comes before
    // delivery, so a callback asking again finds the image.
    if (key.width != kSizeOnlyWidth && !result.image.isNull())
        store(key, result.image);
    for (const Waiter& waiter : waiters)
        deliver(waiter, result.image, result.originalSize);
}

void ImageCache::store(const Key& key, const QImage& image)
{
    const qint64 bytes = image.sizeInBytes();
    // An image above the whole budget is still delivered, but keeping it would push out everything
    // else.
    if (bytes > m_maxBytes)
        return;
    if (const auto old = m_index.find(key); old != m_index.end()) {
        m_bytes -= (*old)->bytes;
        m_lru.erase(*old);
        m_index.erase(old);
    }
    // The index holds list iterators, so the entry must be in the list before it is indexed.
    m_lru.push_front(Entry{key, image, bytes});
    m_index.insert(key, m_lru.begin());
    m_bytes += bytes;
    trim();
}

void ImageCache::trim()
{
    while (!m_lru.empty() && (static_cast<int>(m_lru.size()) > m_maxEntries || m_bytes > m_maxBytes)) {
        // A reference into the list node: its size and key have to be used before pop_back
        // destroys it.
        const Entry& last = m_lru.back();
        m_bytes -= last.bytes;
        m_index.remove(last.key);
        m_lru.pop_back();
    }
}

// A mere look: unlike request(), it doesn't move the entry to the front.
std::optional<QImage> ImageCache::cached(const QString& path, int width) const
{
    const auto found = m_index.constFind(Key{path, width > 0 ? width : 0});
    if (found == m_index.constEnd())
        return std::nullopt;
    return (*found)->image;
}

std::optional<QSize> ImageCache::originalSize(const QString& path) const
{
    const auto found = m_sizes.constFind(path);
    if (found == m_sizes.constEnd())
        return std::nullopt;
    return *found;
}

void ImageCache::evict(const QString& path)
{
    // Pending decodes are left alone; the raised number makes finishDecode repeat them. The loop
    // below is needed because one path can be held at several widths.
    m_generations[path] = generationOf(path) + 1;
    m_sizes.remove(path);
    for (auto it = m_lru.begin(); it != m_lru.end();) {
        if (it->key.path == path) {
            m_bytes -= it->bytes;
            m_index.remove(it->key);
            it = m_lru.erase(it);
        } else {
            ++it;
        }
    }
}

// Leaves the known size and the generation as they are, so a decode still running for this key
// will be stored.
void ImageCache::release(const QString& path, int width)
{
    const auto found = m_index.find(Key{path, width > 0 ? width : 0});
    if (found == m_index.end())
        return;
    m_bytes -= (*found)->bytes;
    m_lru.erase(*found);
    m_index.erase(found);
}

void ImageCache::applyPixmapCacheShare()
{
    QPixmapCache::setCacheLimit(int(kPixmapCacheBytes / 1024)); // the toolkit counts kilobytes
}

void ImageCache::clear()
{
    // Decodes still running must not bring back what was cleared.
    QStringList paths = m_generations.keys();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        paths << it.key().path;
    // The numbers are raised, not erased: back at 0, a decode started at 0 would count as current.
    // A path listed twice is raised twice, which does no harm because only inequality is tested.
    for (const QString& path : paths)
        m_generations[path] = generationOf(path) + 1;
    m_lru.clear();
    m_index.clear();
    m_sizes.clear();
    m_bytes = 0;
}

void ImageCache::followBook(BookEditorProvider& book)
{
    // Books destroyed since the last call have left null pointers, which are dropped here.
    m_followed.removeAll(nullptr);
    for (const auto& followed : m_followed) {
        if (followed == &book)
            return;
    }
    m_followed.append(&book);
    connect(&book, &BookEditorProvider::imageEvicted, this, &ImageCache::evict);
}

void ImageCache::setLimits(int maxEntries, qint64 maxBytes)
{
    // Limits below 1 are raised to 1, and trim() applies the new ones at once.
    m_maxEntries = std::max(1, maxEntries);
    m_maxBytes = std::max<qint64>(1, maxBytes);
    trim();
}

// Blocks the calling thread. It loops because a delivered result can start another decode, either
// for an outdated file or from a callback, and m_running falls only when the posted answer is
// handled.
void ImageCache::waitForIdle()
{
    while (m_running > 0) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

#include "moc_image_cache.cpp"
