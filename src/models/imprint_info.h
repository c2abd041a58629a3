#pragma once

#include "models/model_json_error.h"
#include "models/book_setup.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct Project;

/// The book data an imprint page is built from.
struct ImprintBookData {
    QString author;
    QString edition;
    QString isbn;
    BookLanguage language = BookLanguage::de;
    QString printedIn;
    QString title;
    /// Year of the publication date, or of the creation date when there is none.
    int year = 0;
};

/// The app-wide publisher record (author, publisher, ISBN prefix, contacts,
/// heading and covers of the publisher programme page).
struct ImprintInfo {
    static QString defaultPublisherHeading();

    QString authorName;
    QString publisherName;
    /// The publisher's ISBN prefix.
    QString publisherIsbn;
    QString email;
    QString website;
    QString phone;
    QString publisherHeading = defaultPublisherHeading();
    bool publisherShowCovers = false;

    /// Reads the JSON of an older installation; throws ModelJsonError on wrongly typed values.
    static ImprintInfo fromJson(const Json& object);
    Json toJson() const;
    /// True when author, publisher, ISBN prefix and contacts are all empty.
    bool isEmpty() const;
    /// The lines of a book's imprint page, English for English books, German otherwise.
    QStringList imprintLines(const ImprintBookData& book) const;

    bool operator==(const ImprintInfo&) const = default;
};

/// One book of the publisher programme page.
struct PublisherEntry {
    QString projectId;
    QString author;
    QString title;
    QString formatLabel;
    /// May be empty.
    QString year;
    /// The book's cover image file name, absent when it has none.
    std::optional<QString> coverImageFile;

    bool operator==(const PublisherEntry&) const = default;
};

/// The listed books except `excludeProjectId`, by programme order, then title (lower case).
QList<PublisherEntry> buildPublisherCatalogue(const QList<Project>& books,
                                              const std::optional<QString>& excludeProjectId = std::nullopt);
