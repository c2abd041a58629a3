#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;
class TimerSource;

/// What a public book directory knows about one ISBN. Every text is present
/// (empty when the directory gave nothing).
struct BookInfo {
    QString title;
    QString subtitle;
    QString authors;
    QString publisher;
    /// As the directory writes it ("2004", "May 2004", "2004-05-01").
    QString publishedDate;
    QString description;
    QString categories;
    std::optional<int> pageCount;
    std::optional<QString> coverUrl;
    /// "Google Books" or "Open Library".
    QString source;

    bool operator==(const BookInfo&) const = default;
};

/// Where the two directories are and how long each may take. The addresses
/// are deployment values (BILVARO_GOOGLE_BOOKS_URL, BILVARO_OPEN_LIBRARY_URL).
struct BookLookupConfig {
    QUrl googleBooksBaseUrl;
    QUrl openLibraryBaseUrl;
    std::chrono::milliseconds timeout{12'000};

    /// The deployment's addresses with the 12 s bound.
    static BookLookupConfig fromDeployment();
};

/// What a look-up runs on; nulls take a network manager of its own (released
/// at the end), the system timers and the deployment's addresses.
struct BookLookupDeps {
    QNetworkAccessManager* http = nullptr;
    TimerSource* timers = nullptr;
    std::optional<BookLookupConfig> config;
};

namespace booklookup {

/// The ISBN as the directories are asked for it: white space and hyphens
/// removed, upper-cased, and then only nine digits followed by a digit or
/// "X", or thirteen digits; anything else gives none.
std::optional<QString> lookupKey(const QString& isbn);

QUrl googleBooksUrl(const BookLookupConfig& config, const QString& key);
QUrl openLibraryUrl(const BookLookupConfig& config, const QString& key);

/// The record of a volumes search answer; none without a hit or on an
/// unexpected member kind.
std::optional<BookInfo> parseGoogleBooks(const QByteArray& body);
/// The record of a books API answer for `key`; none when absent or malformed.
std::optional<BookInfo> parseOpenLibrary(const QByteArray& body, const QString& key);

} // namespace booklookup

/// Looks `isbn` up in Google Books, then (when that gave nothing for any
/// reason) in Open Library, one after the other, each bounded by the
/// configured time-out. Never fails: every error, a malformed ISBN (no
/// request then) and "not found" all give none. UI thread only.
QFuture<std::optional<BookInfo>> lookupIsbnInfo(const QString& isbn, BookLookupDeps deps = {});
