#include "models/imprint_info.h"
#include "records/tables.h"
#include "models/json_read.h"

#include <algorithm>

QString ImprintInfo::defaultPublisherHeading()
{
    return QStringLiteral("Weitere Bilderbücher und Geschichten aus der Brimbel");
}

ImprintInfo ImprintInfo::fromJson(const Json& o)
{
    using jsonread::trimmedText;
    ImprintInfo info;
    info.authorName = trimmedText(o, "authorName");
    info.publisherName = trimmedText(o, "publisherName");
    info.publisherIsbn = trimmedText(o, "publisherIsbn");
    info.email = trimmedText(o, "email");
    info.website = trimmedText(o, "website");
    info.phone = trimmedText(o, "phone");
    const QString heading = trimmedText(o, "publisherHeading");
    // A missing or blank heading becomes the default one, so a record read here has a heading even
    // if an empty one was saved.
    info.publisherHeading = heading.isEmpty() ? defaultPublisherHeading() : heading;
    info.publisherShowCovers = jsonread::flag(o, "publisherShowCovers", false);
    return info;
}

Json ImprintInfo::toJson() const
{
    return Json{{"authorName", authorName.toStdString()},
                {"publisherName", publisherName.toStdString()},
                {"publisherIsbn", publisherIsbn.toStdString()},
                {"email", email.toStdString()},
                {"website", website.toStdString()},
                {"phone", phone.toStdString()},
                {"publisherHeading", publisherHeading.toStdString()},
                {"publisherShowCovers", publisherShowCovers}};
}

bool ImprintInfo::isEmpty() const
{
    // The heading and the cover switch do not count. A new record already carries the default
    // heading and would otherwise never be empty.
    return authorName.isEmpty() && publisherName.isEmpty() && publisherIsbn.isEmpty() && email.isEmpty()
        && website.isEmpty() && phone.isEmpty();
}

QStringList ImprintInfo::imprintLines(const ImprintBookData& book) const
{
    const bool en = book.language == BookLanguage::en;
    QString author = book.author.trimmed();
    // The book's author wins; the record's author is used when the book names none.
    if (author.isEmpty())
        author = authorName.trimmed();

    QStringList lines;
    const QString title = book.title.trimmed();
    if (!title.isEmpty())
        lines << title;

    const QString holder = author.isEmpty() ? publisherName.trimmed() : author;
    QString copyright = QStringLiteral("© ") + QString::number(book.year);
    if (!holder.isEmpty())
        copyright += QLatin1Char(' ') + holder;
    lines << copyright;

    if (!author.isEmpty())
        lines << (en ? QStringLiteral("Idea and text: ") : QStringLiteral("Idee und Text: ")) + author;
    lines << (en ? QStringLiteral("Illustrations created with AI (Bilvaro)")
                 : QStringLiteral("Illustrationen mit KI erstellt (Bilvaro)"));

    // Blocks after the first are set apart by an empty line.
    const auto block = [&lines](const QStringList& entries) {
        // Returns before the separator is added, so a book without edition, ISBN and printing
        // place does not end in a stray empty line.
        if (entries.isEmpty())
            return;
        lines << QString();
        lines << entries;
    };

    QStringList contacts;
    // The order of this list is the order on the page; the phone follows separately because it
    // needs a translated prefix.
    for (const QString& c : {publisherName, website, email}) {
        if (!c.isEmpty())
            contacts << c;
    }
    if (!phone.isEmpty())
        contacts << (en ? QStringLiteral("Phone") : QStringLiteral("Tel.")) + QStringLiteral(": ") + phone;
    block(contacts);

    QStringList details;
    if (const QString edition = book.edition.trimmed(); !edition.isEmpty())
        details << (en ? QStringLiteral("Edition") : QStringLiteral("Auflage")) + QStringLiteral(": ") + edition;
    if (const QString isbn = book.isbn.trimmed(); !isbn.isEmpty())
        details << QStringLiteral("ISBN: ") + isbn;
    if (const QString printedIn = book.printedIn.trimmed(); !printedIn.isEmpty())
        details << printedIn;
    block(details);
    return lines;
}

QList<PublisherEntry> buildPublisherCatalogue(const QList<Project>& books, const std::optional<QString>& excludeProjectId)
{
    // Pointers spare copying whole projects while sorting. They point into `books`, which must
    // stay unchanged until the entries are built below.
    QList<const Project*> listed;
    for (const Project& b : books) {
        // Without an excluded id the second condition holds for each book, and the listing switch
        // alone decides.
        if (b.listedInPublisher && (!excludeProjectId || b.id != *excludeProjectId))
            listed << &b;
    }
    // Orders 2 "Alpha", 1 "Zebra" and 1 "Bär" come out as Bär, Zebra, Alpha. The sort is stable,
    // so books equal in both order and lower-case title keep their input order.
    std::stable_sort(listed.begin(), listed.end(), [](const Project* a, const Project* b) {
        if (a->publisherOrder != b->publisherOrder)
            return a->publisherOrder < b->publisherOrder;
        return a->title.toLower() < b->title.toLower();
    });

    QList<PublisherEntry> out;
    for (const Project* b : listed) {
        const QString ownLabel = b->publisherFormatLabel.trimmed();
        std::optional<QString> cover;
        // A blank file name counts as no cover; any other name is passed on untrimmed, exactly as
        // the project holds it.
        if (b->coverImageFile && !b->coverImageFile->trimmed().isEmpty())
            cover = b->coverImageFile;
        // Filled by position, so this must follow the field order of PublisherEntry. The project's
        // own format label, when not blank, replaces the label of its book format.
        out << PublisherEntry{b->id,
                              b->author.trimmed(),
                              b->title.trimmed(),
                              ownLabel.isEmpty() ? label(bookFormatFromIndex(b->bookFormat)) : ownLabel,
                              b->publisherYear.trimmed(),
                              cover};
    }
    return out;
}
