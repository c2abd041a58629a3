#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <list>
#include <optional>

class BookEditorProvider;

/// The program's one store of decoded images. Files are decoded scaled
/// (QImageReader::setScaledSize) on a small pool of worker threads and kept
/// under path + decode width, least recently used first out, within an entry
/// count and a byte budget. The original pixel size of each decoded file is
/// kept as well, so badges and previews learn it without a second decode.
/// A book state that rewrites a file under the same name evicts it (see
/// followBook); every view keys its picture on path + the book's image revision.
/// UI thread only; answers arrive on the UI thread.
class ImageCache : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QImage& image, QSize originalSize)>;

    /// One budget for every decoded picture of the program: 2000 entries and
    /// 384 MiB. The toolkit's own pixmap cache (style pixmaps, icons, the
    /// pixmaps it loads from files) gets a small share of it, this cache the rest.
    static constexpr int kMaxEntries = 2000;
    static constexpr qint64 kBudgetBytes = 0x18000000;
    static constexpr qint64 kPixmapCacheBytes = qint64(32) * 1024 * 1024;
    static constexpr qint64 kMaxBytes = kBudgetBytes - kPixmapCacheBytes;
    /// Decodes at least this wide are large (a picture shown big); a view
    /// that stops showing one releases it (see release).
    static constexpr int kLargeDecodeWidth = 640;
    /// Decodes of large print files need more than Qt's default allocation limit.
    static constexpr int kAllocationLimitMb = 1024;

    /// The one cache of the running application (owned by the application object).
    static ImageCache& instance();

    /// Decodes `path` at `width` pixels wide (never wider than the file; 0 or
    /// less: the full size) and calls `callback` with the image and the file's
    /// own pixel size. A cached image is handed over before request() returns;
    /// otherwise the answer comes later on the UI thread, and never once
    /// `receiver` is gone. A file that cannot be read or decoded gives a null
    /// image (the size too when the header could not be read).
    void request(const QString& path, int width, QObject* receiver, Callback callback);
    /// The image decoded at `width`, when held.
    std::optional<QImage> cached(const QString& path, int width) const;
    /// The file's own pixel size, once a decode or header read has learnt it.
    std::optional<QSize> originalSize(const QString& path) const;
    /// The file's pixel size as request() reports it, but reading only the
    /// header when no decode is held or running (for views that need the size alone).
    void requestSize(const QString& path, QObject* receiver, std::function<void(QSize originalSize)> callback);
    /// Forgets every decode and the size of `path`; decodes still running for
    /// it are read again, so no caller gets the old picture.
    void evict(const QString& path);
    /// Forgets everything (tests, memory pressure).
    void clear();
    /// Drops the one decode of `path` at `width`, for a view that showed it
    /// big and shows something else now: a large picture of a scene that is
    /// no longer current does not push the small ones out. Views that still
    /// show it keep their copy; a later request decodes it again.
    void release(const QString& path, int width);

    /// Splits the budget: sets the toolkit's pixmap cache to its share.
    static void applyPixmapCacheShare();

    /// Evicts every file that `book` reports as rewritten; once per book.
    void followBook(BookEditorProvider& book);

    void setLimits(int maxEntries, qint64 maxBytes);
    int entryCount() const { return static_cast<int>(m_lru.size()); }
    qint64 byteCount() const { return m_bytes; }
    /// Decodes started on the workers (tests: what a cache hit saves).
    int decodeCount() const { return m_decodes; }
    /// Waits for the workers and delivers their answers (tests and shutdown).
    void waitForIdle();

private:
    explicit ImageCache(QObject* parent);

    struct Key {
        QString path;
        int width = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.path, key.width); }

    struct Entry {
        Key key;
        QImage image;
        qint64 bytes = 0;
    };
    struct Waiter {
        QPointer<QObject> receiver;
        bool hadReceiver = false;
        Callback callback;
    };
    struct Pending {
        QList<Waiter> waiters;
        quint64 generation = 0;
    };
    struct DecodeResult {
        QImage image;
        QSize originalSize;
    };

    static DecodeResult decode(const QString& path, int width);
    void startDecode(const Key& key);
    void finishDecode(const Key& key, quint64 generation, const DecodeResult& result);
    void store(const Key& key, const QImage& image);
    void trim();
    quint64 generationOf(const QString& path) const { return m_generations.value(path, 0); }
    static void deliver(const Waiter& waiter, const QImage& image, QSize size);

    QThreadPool m_pool;
    std::list<Entry> m_lru; // most recently used first
    QHash<Key, std::list<Entry>::iterator> m_index;
    QHash<QString, QSize> m_sizes;
    QHash<Key, Pending> m_pending;
    QHash<QString, quint64> m_generations;
    QList<QPointer<BookEditorProvider>> m_followed;
    qint64 m_bytes = 0;
    int m_maxEntries = kMaxEntries;
    qint64 m_maxBytes = kMaxBytes;
    int m_decodes = 0;
    int m_running = 0;
};
