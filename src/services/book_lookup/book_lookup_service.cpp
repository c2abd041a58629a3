/*
 * Looks up one ISBN in two public directories, one after the other, and turns the first usable
 * answer into a BookInfo. The key is normalised first; then a call object asks Google Books and,
 * on any kind of miss, Open Library, and settles its promise once. Each request races a timer, and
 * whichever comes first clears the other before the next step starts. The parsers read members
 * through helpers that throw on an unexpected kind, and catch that themselves, so a refused answer
 * looks like a miss.
 */
#include "services/book_lookup/book_lookup_service.h"

#include "utils/constants_deployment.h"
#include "utils/json.h"
#include "utils/timer_source.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

/// A member of an unexpected kind: the whole answer is refused.
struct BookLookupKindError {};

/// The member `key` as text: empty when absent or null, refused when of another kind.
QString lookupText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw BookLookupKindError{};
    return QString::fromStdString(it->get<std::string>());
}

/// The member `key` when it is an object (absent or null: none).
const Json* lookupObject(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        throw BookLookupKindError{};
    // The pointer leads into `object`, here and in `lookupList`, so the parsed answer must outlive
    // its use.
    return &*it;
}

/// The member `key` when it is a list (absent or null: none).
const Json* lookupList(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw BookLookupKindError{};
    return &*it;
}

/// The text elements of a list joined by ", "; other elements are skipped.
QString lookupJoinTexts(const Json& object, const char* key)
{
    const Json* list = lookupList(object, key);
    if (!list)
        return {};
    QStringList parts;
    for (const Json& item : *list) {
        if (item.is_string())
            parts << QString::fromStdString(item.get<std::string>());
    }
    return parts.join(QStringLiteral(", "));
}

/// The text `name` of each element (which must be an object), the first
/// `limit`, joined by ", ".
QString lookupJoinNames(const Json& object, const char* key, qsizetype limit = -1)
{
    const Json* list = lookupList(object, key);
    if (!list)
        return {};
    QStringList parts;
    for (const Json& item : *list) {
        // An element that is no object refuses the whole record, while an object without a text
        // name is merely skipped.
        if (!item.is_object())
            throw BookLookupKindError{};
        const auto name = item.find("name");
        if (name != item.end() && name->is_string())
            parts << QString::fromStdString(name->get<std::string>());
    }
    // The limit counts names found, not elements: with a limit of 3 and a nameless second element,
    // the names come from elements 1, 3 and 4. The cut comes after the loop, so later elements are
    // still checked for their kind.
    if (limit >= 0 && parts.size() > limit)
        parts = parts.mid(0, limit);
    return parts.join(QStringLiteral(", "));
}

/// A number cut to a whole number; none when absent, refused when not a number.
std::optional<int> lookupPageCount(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw BookLookupKindError{};
    // Cuts toward zero: 312.9 gives 312. The range test must stay ahead of the cast, because
    // converting a double that does not fit an int is undefined.
    const double value = std::trunc(it->get<double>());
    // A count no book has (or no number at all) is left out rather than wrapped.
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// Decodes the bytes itself to notice malformed UTF-8; such an answer is refused instead of being
// read with replacement characters in its texts.
std::optional<Json> lookupParseObject(const QByteArray& body)
{
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict.decode(body);
    if (strict.hasError())
        return std::nullopt;
    return json::tryParseObject(text);
}

// Keeps a path in the configured address: a base path of "/mirror/" with "/api/books" gives
// "/mirror/api/books". Trailing slashes are cut first to avoid a double one.
QUrl lookupEndpoint(const QUrl& base, const QString& path, const QString& query)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    // The query arrives already percent-encoded and is taken as it stands; it replaces one that
    // the base address may have.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QUrl lookupBaseUrl(const QString& configured)
{
    // Strict parsing yields an invalid URL for a malformed address instead of repairing it.
    return QUrl(configured.trimmed(), QUrl::StrictMode);
}

/// One look-up in flight: at most one request at a time, settles once.
struct BookLookupCall : std::enable_shared_from_this<BookLookupCall> {
    QPromise<std::optional<BookInfo>> promise;
    // Points either at the caller's manager, which must outlive the look-up, or at `ownHttp`.
    QNetworkAccessManager* http = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownHttp;
    TimerSource* timers = nullptr;
    BookLookupConfig config;
    // The normalised ISBN; it also names the member to read in Open Library's answer.
    QString key;
    std::unique_ptr<Timer> timer;
    // The request now in flight. It doubles as the mark by which a late signal from an earlier
    // reply is told apart.
    QPointer<QNetworkReply> reply;
    bool settled = false;

    // The single end of a look-up, whether with a record or with none; later calls do nothing.
    void finish(std::optional<BookInfo> info)
    {
        if (settled)
            return;
        settled = true;
        dropReply();
        promise.addResult(std::move(info));
        promise.finish();
        // Deleted later, not here: this can run inside the finished signal of a reply that belongs
        // to the manager, and deleting at once would destroy the sender during its own signal.
        if (ownHttp)
            ownHttp.release()->deleteLater();
    }

    // Ends the current request without reporting it. Pointer and connections are cleared before
    // the abort because abort() emits finished; the handler would otherwise take that for a failed
    // request and move on a second time.
    void dropReply()
    {
        timer.reset();
        if (QNetworkReply* r = reply.data()) {
            reply.clear();
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            r->abort();
            r->deleteLater();
        }
    }

    /// GET `url`; `done` gets the body of a 200 answer, or none for any
    /// other end (status, network error, time-out).
    void get(const QUrl& url, std::function<void(std::optional<QByteArray>)> done)
    {
        QNetworkRequest request(url);
        // The bound is the look-up's own, on the timer source (tests drive it).
        request.setTransferTimeout(0);
        QNetworkReply* r = http->get(request);
        reply = r;
        // Shared by the timer and the reply, as either may end the request. `done` holds a strong
        // reference to the call, so the pending request is what keeps the look-up alive.
        auto handler = std::make_shared<std::function<void(std::optional<QByteArray>)>>(std::move(done));
        std::weak_ptr<BookLookupCall> weak = weak_from_this();
        // A time-out counts as a miss: the first one leads on to Open Library, the second settles
        // with none. Each request gets the full bound, so a look-up may take up to twice
        // `timeout`.
        timer = timers->start(config.timeout, false, [weak, handler] {
            if (auto self = weak.lock()) {
                self->dropReply();
                (*handler)(std::nullopt);
            }
        });
        QObject::connect(r, &QNetworkReply::finished, r, [weak, r, handler] {
            auto self = weak.lock();
            // Ignores a reply that is no longer the current one.
            if (!self || self->reply.data() != r)
                return;
            const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            std::optional<QByteArray> body;
            // Other success codes, such as 204, also count as no answer.
            if (r->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200)
                body = r->readAll();
            // Cleared before the handler runs, since it may start the next request, which sets the
            // timer and the reply anew; clearing them afterwards would drop that request.
            self->timer.reset();
            self->reply.clear();
            r->deleteLater();
            (*handler)(std::move(body));
        });
    }

    void start()
    {
        // The captured reference carries the call on after `lookupIsbnInfo` has returned and let
        // go of its own.
        auto self = shared_from_this();
        get(booklookup::googleBooksUrl(config, key), [self](std::optional<QByteArray> body) {
            // A missing body and an unusable one end up at the same place, so the reason for the
            // miss does not matter.
            if (body) {
                if (auto info = booklookup::parseGoogleBooks(*body)) {
                    self->finish(std::move(info));
                    return;
                }
            }
            self->askOpenLibrary();
        });
    }

    void askOpenLibrary()
    {
        auto self = shared_from_this();
        get(booklookup::openLibraryUrl(config, key), [self](std::optional<QByteArray> body) {
            // The last stop: whatever comes back here, a record or none, settles the look-up.
            self->finish(body ? booklookup::parseOpenLibrary(*body, self->key) : std::nullopt);
        });
    }
};

} // namespace

BookLookupConfig BookLookupConfig::fromDeployment()
{
    BookLookupConfig config;
    config.googleBooksBaseUrl = lookupBaseUrl(deployment::googleBooksUrl());
    config.openLibraryBaseUrl = lookupBaseUrl(deployment::openLibraryUrl());
    return config;
}

namespace booklookup {

// "978-3-16-148410-0" gives "9783161484100", and "3-16-148410-x" gives "316148410X". Only length
// and characters decide; the check digit is not computed.
std::optional<QString> lookupKey(const QString& isbn)
{
    QString key;
    for (const QChar c : isbn) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        key += c.toUpper();
    }
    // Accepts ASCII digits only, whereas QChar::isDigit would also let through those of other
    // scripts.
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // For an empty key nothing is subtracted, as the end would otherwise move before the
    // beginning. The size tests below come ahead of back(), which needs at least one character.
    const bool digitsBeforeLast = std::all_of(key.cbegin(), key.cend() - (key.isEmpty() ? 0 : 1), isDigit);
    if (key.size() == 13 && digitsBeforeLast && isDigit(key.back()))
        return key;
    if (key.size() == 10 && digitsBeforeLast && (isDigit(key.back()) || key.back() == QLatin1Char('X')))
        return key;
    return std::nullopt;
}

QUrl googleBooksUrl(const BookLookupConfig& config, const QString& key)
{
    return lookupEndpoint(config.googleBooksBaseUrl, QStringLiteral("/books/v1/volumes"),
                          QStringLiteral("q=isbn:") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
}

QUrl openLibraryUrl(const BookLookupConfig& config, const QString& key)
{
    // "ISBN:" with the key is also the name under which the answer holds the record, so
    // `parseOpenLibrary` has to build the same text.
    return lookupEndpoint(config.openLibraryBaseUrl, QStringLiteral("/api/books"),
                          QStringLiteral("bibkeys=ISBN:") + QString::fromLatin1(QUrl::toPercentEncoding(key))
                              + QStringLiteral("&format=json&jscmd=data"));
}

std::optional<BookInfo> parseGoogleBooks(const QByteArray& body)
{
    const std::optional<Json> answer = lookupParseObject(body);
    if (!answer)
        return std::nullopt;
    try {
        const Json* items = lookupList(*answer, "items");
        if (!items || items->empty())
            return std::nullopt;
        // Only the first hit is used, whatever the number of results.
        const Json& first = items->front();
        if (!first.is_object())
            return std::nullopt;
        // Stands in for a missing "volumeInfo": such a hit still gives a record, with empty texts
        // and no page count or cover. It is static so that the reference `v` stays valid.
        static const Json emptyObject = Json::object();
        const Json* found = lookupObject(first, "volumeInfo");
        const Json& v = found ? *found : emptyObject;
        BookInfo info;
        info.title = lookupText(v, "title");
        info.subtitle = lookupText(v, "subtitle");
        info.authors = lookupJoinTexts(v, "authors");
        info.publisher = lookupText(v, "publisher");
        info.publishedDate = lookupText(v, "publishedDate");
        info.description = lookupText(v, "description");
        info.categories = lookupJoinTexts(v, "categories");
        info.pageCount = lookupPageCount(v, "pageCount");
        if (const Json* links = lookupObject(v, "imageLinks")) {
            QString thumbnail = lookupText(*links, "thumbnail");
            if (thumbnail.startsWith(QLatin1String("http://")))
                thumbnail.replace(0, 7, QStringLiteral("https://"));
            if (!thumbnail.isEmpty())
                info.coverUrl = thumbnail;
        }
        info.source = QStringLiteral("Google Books");
        return info;
    } catch (const BookLookupKindError&) {
        return std::nullopt;
    }
}

std::optional<BookInfo> parseOpenLibrary(const QByteArray& body, const QString& key)
{
    const std::optional<Json> answer = lookupParseObject(body);
    if (!answer)
        return std::nullopt;
    try {
        // The temporary text lives until the end of this statement, long enough for the search;
        // the result points into `answer`, not into the text.
        const Json* entry = lookupObject(*answer, QString(QStringLiteral("ISBN:") + key).toStdString().c_str());
        if (!entry)
            return std::nullopt;
        const Json& e = *entry;
        BookInfo info;
        info.title = lookupText(e, "title");
        info.subtitle = lookupText(e, "subtitle");
        info.authors = lookupJoinNames(e, "authors");
        info.publisher = lookupJoinNames(e, "publishers");
        info.publishedDate = lookupText(e, "publish_date");
        // Read more leniently than the other texts: notes of another kind are left out, where
        // `lookupText` would refuse the whole record.
        const auto notes = e.find("notes");
        if (notes != e.end() && notes->is_string())
            info.description = QString::fromStdString(notes->get<std::string>());
        // Takes the first three subject names only.
        info.categories = lookupJoinNames(e, "subjects", 3);
        info.pageCount = lookupPageCount(e, "number_of_pages");
        if (const Json* cover = lookupObject(e, "cover")) {
            const QString medium = lookupText(*cover, "medium");
            if (!medium.isEmpty())
                info.coverUrl = medium;
        }
        info.source = QStringLiteral("Open Library");
        return info;
    } catch (const BookLookupKindError&) {
        return std::nullopt;
    }
}

} // namespace booklookup

QFuture<std::optional<BookInfo>> lookupIsbnInfo(const QString& isbn, BookLookupDeps deps)
{
    auto call = std::make_shared<BookLookupCall>();
    call->promise.start();
    // Taken before anything can settle the promise, as the call may be gone once this function
    // returns.
    QFuture<std::optional<BookInfo>> future = call->promise.future();
    const std::optional<QString> key = booklookup::lookupKey(isbn);
    // A malformed ISBN settles at once, so the returned future is already finished and no request
    // is sent.
    if (!key) {
        call->finish(std::nullopt);
        return future;
    }
    call->key = *key;
    call->config = deps.config ? *deps.config : BookLookupConfig::fromDeployment();
    call->timers = deps.timers ? deps.timers : &TimerSource::system();
    // A manager handed in is only borrowed; one made here is released by `finish`.
    if (deps.http) {
        call->http = deps.http;
    } else {
        call->ownHttp = std::make_unique<QNetworkAccessManager>();
        call->http = call->ownHttp.get();
    }
    // Must come last: it reads the key, configuration, timers and manager set above.
    call->start();
    return future;
}
