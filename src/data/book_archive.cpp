/*
 * Reads a book archive in two independent halves. ArchiveReader indexes the ZIP once when it is
 * constructed and then unpacks single entries on request, while readBookJson turns the bytes of
 * book.json into an ImportedBook without touching the archive. The image names found in the JSON
 * are plain strings; usable checks them against the index and copyTo unpacks them. Reads of one
 * ArchiveReader share its device position, the zip's current file and the running total
 * m_unpacked, so they must run one after another. Bad input ends in a RepositoryException with a
 * message in German, and the small helpers at the end build names for entries and image files.
 */
#include "data/book_archive.h"

#include "data/repository_exception.h"
#include "utils/json.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cctype>
#include <cmath>
#include <limits>
#include <quazip/quazip.h>
#include <quazip/quacrc32.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace bookarchive {

namespace {

using R = KeyRule;

// The path names the exact value, for example "scenes[2].title", so a user can find the wrong spot
// in a long book.json.
[[noreturn]] void fail(const QString& path)
{
    throw RepositoryException(QStringLiteral("book.json: Der Wert „%1“ hat den falschen Typ.").arg(path));
}

[[noreturn]] void damaged(const QString& detail)
{
    throw RepositoryException(QStringLiteral("Das Archiv ist beschädigt oder keine ZIP-Datei (%1).").arg(detail));
}

// Treats an absent key and an explicit null alike, which is what lets each caller decide between a
// default and an empty value. The pointer leads into `object` and is valid only as long as that
// object lives unchanged.
const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString text(const Json& v, const QString& path)
{
    if (!v.is_string())
        fail(path);
    return QString::fromStdString(v.get_ref<const std::string&>());
}

// Accepts whole numbers only: 3 passes, 3.0 and "3" fail. The parser keeps non-negative integers
// as unsigned, so a value such as 9223372036854775808 has to be refused here before the cast would
// turn it negative.
qint64 strictInteger(const Json& v, const QString& path)
{
    if (v.is_number_unsigned()) {
        if (v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            fail(path);
        return qint64(v.get<quint64>());
    }
    if (!v.is_number_integer())
        fail(path);
    return v.get<qint64>();
}

double anyNumber(const Json& v, const QString& path)
{
    if (!v.is_number())
        fail(path);
    return v.get<double>();
}

// Accepts fractions and cuts them towards zero: 7.9 becomes 7 and -2.5 becomes -2. Whole numbers
// take the strict path, because a detour through double would lose digits above 2^53.
qint64 cutInteger(const Json& v, const QString& path)
{
    if (v.is_number_integer())
        return strictInteger(v, path);
    const double d = std::trunc(anyNumber(v, path));
    // 2^63 is the first value beyond the range; anything else would not convert.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        fail(path);
    return static_cast<qint64>(d);
}

// Only true and false count; 0 and 1 are a type error.
bool boolean(const Json& v, const QString& path)
{
    if (!v.is_boolean())
        fail(path);
    return v.get<bool>();
}

// Typed readers over one object member: absent or null keeps the target.
struct Reader {
    // A reference, not a copy: a Reader must not outlive the JSON object it reads.
    const Json& object;
    // Ends with its own dot, as in "scenes[2].", so that path() only has to append the key.
    QString prefix;

    QString path(const char* key) const { return prefix + QString::fromLatin1(key); }
    void str(const char* key, QString& out) const
    {
        if (const Json* v = member(object, key))
            out = text(*v, path(key));
    }
    // Unlike str and flag this clears the target first, so an absent or null key ends as "no
    // value" and not as the default the row started with. numOrNull does the same.
    void strOrNull(const char* key, std::optional<QString>& out) const
    {
        out.reset();
        if (const Json* v = member(object, key))
            out = text(*v, path(key));
    }
    void flag(const char* key, bool& out) const
    {
        if (const Json* v = member(object, key))
            out = boolean(*v, path(key));
    }
    void numOrNull(const char* key, std::optional<double>& out) const
    {
        out.reset();
        if (const Json* v = member(object, key))
            out = anyNumber(*v, path(key));
    }
    /// The texts of an array; members of another type are skipped.
    void texts(const char* key, QStringList& out) const
    {
        const Json* v = member(object, key);
        if (!v)
            return;
        if (!v->is_array())
            fail(path(key));
        for (const Json& m : *v) {
            if (m.is_string())
                out << QString::fromStdString(m.get<std::string>());
        }
    }
};

// Finds the column for a key of projectKeys through an index built on first use. The index points
// into the schema's column list, which must therefore stay in place. Each key that is not an
// ImageEntry has to be a field name of Project; the assertion checks that only in debug builds.
const ColumnDef& projectColumn(const char* fieldName)
{
    static const QHash<QString, const ColumnDef*> byField = [] {
        QHash<QString, const ColumnDef*> map;
        for (const ColumnDef& c : tableSchemaOf<Project>().columns)
            map.insert(QString::fromLatin1(c.fieldName), &c);
        return map;
    }();
    const ColumnDef* c = byField.value(QString::fromLatin1(fieldName));
    Q_ASSERT(c);
    return *c;
}

/// The row an import starts from: the column defaults, except that the
/// "text in image" flags are off, since the writer does not carry them.
Project importDefaults()
{
    Project p = Project::withDefaults();
    p.coverTextInImage = false;
    p.backCoverTextInImage = false;
    // No key of projectKeys sets this flag, so an imported book starts unlocked whatever the
    // archive says.
    p.locked = false;
    return p;
}

// Builds the project as a database row first: the defaults fill each column, the keys found in the
// JSON overwrite them, and ProjectsTable maps the result to a Project. The three image names have
// no column in that row and go straight into `book`.
Project readProject(const Json& object, ImportedBook& book)
{
    RowMap row;
    const ColumnMap defaults = toColumns(importDefaults(), false);
    for (const auto& [column, value] : defaults.entries())
        row.insert(column, value);

    const QString prefix = QStringLiteral("project.");
    for (const ProjectKey& k : projectKeys()) {
        const QString path = prefix + QString::fromLatin1(k.key);
        const Json* v = member(object, k.key);
        // Must come before the column lookup, since these keys name entries of the archive and not
        // columns.
        if (k.rule == R::ImageEntry) {
            std::optional<QString> name;
            if (v)
                name = text(*v, path);
            // Whatever is neither "cover" nor "backCover" lands in authorPhoto, so a further
            // ImageEntry key would need a branch of its own here.
            const std::string_view key(k.key);
            (key == "cover" ? book.cover : key == "backCover" ? book.backCover : book.authorPhoto) = name;
            continue;
        }
        const QString column = QString::fromLatin1(projectColumn(k.key).sqlName);
        // A book needs a visible title, so a missing, null or blank one is replaced. One of the
        // wrong type still fails.
        if (k.rule == R::Title) {
            const QString title = v ? text(*v, path).trimmed() : QString();
            row.insert(column, title.isEmpty() ? QStringLiteral("Importiertes Buch") : title);
            continue;
        }
        // For the nullable rules absence means NULL and has to overwrite the default; for the
        // other rules the default already in the row stays.
        if (!v) {
            if (k.rule == R::TextOrNull || k.rule == R::IntegerOrNull)
                row.insert(column, SqlValue{});
            continue;
        }
        switch (k.rule) {
        case R::Text:
        case R::TextOrNull: row.insert(column, text(*v, path)); break;
        case R::Integer:
        case R::IntegerOrNull: row.insert(column, strictInteger(*v, path)); break;
        case R::CutInteger: row.insert(column, cutInteger(*v, path)); break;
        case R::Number: row.insert(column, anyNumber(*v, path)); break;
        // Flags are stored in the row as the integers 1 and 0.
        case R::Boolean: row.insert(column, qint64(boolean(*v, path) ? 1 : 0)); break;
        // Both rules were dealt with above and never get here; they are listed so that the switch
        // names each rule.
        case R::Title:
        case R::ImageEntry: break;
        }
    }
    return ProjectsTable().map(row);
}

// Starts from the scene defaults and overwrites what the JSON carries, so an archive with fewer
// keys still gives a complete scene. Unknown keys are ignored. The image name and the links are
// kept beside the Scene, because they refer to things inside the archive.
ImportedScene readScene(const Json& object, const QString& prefix)
{
    // The prefix ends with a dot, which is cut off for the message: "scenes[2]." is reported as
    // "scenes[2]".
    if (!object.is_object())
        fail(prefix.chopped(1));
    const Reader r{object, prefix};
    ImportedScene s;
    Scene& sc = s.scene;
    sc = Scene::withDefaults();
    r.str("title", sc.title);
    r.str("sceneText", sc.sceneText);
    r.str("illustrationIdea", sc.illustrationIdea);
    r.str("layout", sc.layout);
    r.str("pageMode", sc.pageMode);
    r.str("textAlign", sc.textAlign);
    r.flag("containsText", sc.containsText);
    r.str("textContent", sc.textContent);
    r.flag("blankBefore", sc.blankBefore);
    r.flag("blankAfter", sc.blankAfter);
    r.strOrNull("imageEffect", sc.imageEffect);
    r.strOrNull("textEffect", sc.textEffect);
    r.strOrNull("soundEffect", sc.soundEffect);
    r.strOrNull("particleEffect", sc.particleEffect);
    r.str("presenterNote", sc.presenterNote);
    r.str("findLabel", sc.findLabel);
    r.numOrNull("findX", sc.findX);
    r.numOrNull("findY", sc.findY);
    r.numOrNull("findRadius", sc.findRadius);
    r.flag("reviewed", sc.reviewed);
    r.strOrNull("image", s.image);
    r.str("pageType", sc.pageType);
    r.flag("hidden", sc.hidden);
    r.strOrNull("editorNotes", sc.editorNotes);
    r.strOrNull("promptBlocks", sc.promptBlocks);
    r.strOrNull("imageAspect", sc.imageAspect);
    r.strOrNull("lastImagePrompt", sc.lastImagePrompt);
    r.strOrNull("altText", sc.altText);
    r.texts("links", s.links);
    return s;
}

// Shared by characters, places and elements. Only characters have the protagonist flag and only
// the other two have the text fields; a key of the wrong kind is ignored, not refused.
ImportedSubject readSubject(const Json& object, const QString& prefix, bool isCharacter)
{
    if (!object.is_object())
        fail(prefix.chopped(1));
    const Reader r{object, prefix};
    ImportedSubject s;
    // The id the subject had in the archive, kept so that references to it can be matched after
    // the import. It must be a text; a number is a type error.
    r.strOrNull("id", s.sourceId);
    r.str("name", s.name);
    r.str("description", s.description);
    r.str("aliases", s.aliases);
    r.str("note", s.note);
    r.str("category", s.category);
    if (isCharacter) {
        r.flag("isProtagonist", s.isProtagonist);
    } else {
        r.flag("containsText", s.containsText);
        r.str("textContent", s.textContent);
    }
    r.strOrNull("image", s.image);
    return s;
}

// Reads an optional array of objects: an absent or null key gives an empty list, anything else
// that is no array fails. `readOne` gets each element with its path prefix, such as "places[0].",
// and a failure in one element ends the whole reading, so no list comes back with gaps.
template <class T, class F>
std::vector<T> readList(const Json& root, const char* key, F readOne)
{
    std::vector<T> out;
    const Json* list = member(root, key);
    if (!list)
        return out;
    if (!list->is_array())
        fail(QString::fromLatin1(key));
    out.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i)
        out.push_back(readOne((*list)[i], QStringLiteral("%1[%2].").arg(QString::fromLatin1(key)).arg(i)));
    return out;
}

// Accepts only relative names with forward slashes: a leading slash, a backslash, a colon (as in a
// drive letter) or a control character rules a name out. ".." is compared with whole segments, so
// "bilder/../a.png" is refused while "bilder/a..b.png" passes.
bool isHostileEntryName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return true;
    }
    const auto segments = QStringView(name).split(QLatin1Char('/'));
    for (const QStringView segment : segments) {
        if (segment == QLatin1String(".."))
            return true;
    }
    return false;
}

} // namespace

// The table that drives readProject: the JSON key, which is also the field name of the column,
// then the rule its value is read by, then whether this program's writer puts it into an archive.
// The choice of rule decides what an absent key means, so changing TextOrNull to Text turns a NULL
// into the column default.
const std::vector<ProjectKey>& projectKeys()
{
    static const std::vector<ProjectKey> keys = {
        {"title", R::Title, true}, {"subtitle", R::Text, true}, {"author", R::Text, true},
        {"stylePrompt", R::Text, true}, {"summary", R::Text, true}, {"setting", R::Text, true},
        {"sourceStory", R::Text, true}, {"plot", R::Text, true}, {"bookFormat", R::Integer, true},
        {"textStatus", R::Integer, true}, {"plotStructure", R::TextOrNull, true}, {"colorMode", R::Text, true},
        {"fontFamily", R::Text, true}, {"specialPageFontFamily", R::Text, true},
        {"activeImageSetId", R::TextOrNull, true}, {"lineHeight", R::Number, true}, {"dropCap", R::Boolean, true},
        {"showPageNumbers", R::Boolean, true}, {"bleedMarginActive", R::Boolean, true},
        {"bleedMarginMm", R::Number, true}, {"coverBleedMarginMm", R::Number, true},
        {"imageAspect", R::Text, true}, {"imageResolution", R::Text, true}, {"coverShowTitle", R::Boolean, true},
        {"coverShowAuthor", R::Boolean, true}, {"coverShowPublisher", R::Boolean, true},
        {"coverColor", R::Text, true}, {"backCoverShowAuthor", R::Boolean, true},
        {"backCoverShowPublisher", R::Boolean, true}, {"backCoverShowSummary", R::Boolean, true},
        {"backCoverText", R::Text, true}, {"isbn", R::Text, true}, {"dedicationText", R::Text, true},
        {"dedicationSymbol", R::Text, true}, {"showDedication", R::Boolean, true},
        {"publisherUseImage", R::Boolean, true}, {"publisherStyleRefFile", R::TextOrNull, true},
        {"publisherImageFile", R::TextOrNull, true}, {"authorUseImage", R::Boolean, true},
        {"authorStyleRefFile", R::TextOrNull, true}, {"authorImageFile", R::TextOrNull, true},
        {"dedicationUseImage", R::Boolean, true}, {"dedicationStyleRefFile", R::TextOrNull, true},
        {"dedicationImageFile", R::TextOrNull, true}, {"publisherPrompt", R::Text, true},
        {"authorGender", R::Text, true}, {"edition", R::Text, true}, {"printedIn", R::Text, true},
        {"showImprint", R::Boolean, true}, {"coverTitlePosition", R::Text, true},
        {"coverTitleAlign", R::Text, true}, {"coverTitleCell", R::CutInteger, true},
        {"coverAuthorCell", R::CutInteger, true}, {"coverPublisherCell", R::CutInteger, true},
        {"coverIsbnCell", R::CutInteger, true}, {"coverFit", R::Text, true}, {"coverScrim", R::Number, true},
        {"backCoverLayout", R::Text, true}, {"backCoverTextAlign", R::Text, true},
        {"backCoverFit", R::Text, true}, {"backCoverShowMeta", R::Boolean, true},
        {"backCoverShowIsbnBarcode", R::Boolean, true}, {"pageFormat", R::Text, true},
        {"customWidthMm", R::IntegerOrNull, true}, {"customHeightMm", R::IntegerOrNull, true},
        {"coverPageWidthMm", R::IntegerOrNull, true}, {"coverPageHeightMm", R::IntegerOrNull, true},
        {"spineWidthMm", R::IntegerOrNull, true}, {"maxPages", R::IntegerOrNull, true},
        {"minWords", R::IntegerOrNull, true}, {"maxWords", R::IntegerOrNull, true},
        {"generatedImageCount", R::Integer, true}, {"generatedDraftCount", R::Integer, true},
        {"generatedStandardCount", R::Integer, true}, {"generatedHighCount", R::Integer, true},
        {"coverPrompt", R::Text, true}, {"coverStyle", R::Text, true}, {"status", R::Text, true},
        {"cinemaSettings", R::TextOrNull, true}, {"showAuthorPage", R::Boolean, true},
        {"authorBio", R::Text, true}, {"authorBioAlign", R::Text, true}, {"authorPhotoPosition", R::Text, true},
        {"language", R::Text, true}, {"podSku", R::Text, true}, {"coverRefs", R::Text, true},
        {"backRefs", R::Text, true}, {"spineShowTitle", R::Boolean, true}, {"spineShowAuthor", R::Boolean, true},
        {"spineShowPublisher", R::Boolean, true}, {"spineTitleAlign", R::Text, true},
        {"spineAuthorAlign", R::Text, true}, {"spinePublisherAlign", R::Text, true},
        {"spineTextColor", R::Text, true}, {"spineFontFamily", R::Text, true}, {"cover", R::ImageEntry, true},
        {"backCover", R::ImageEntry, true}, {"authorPhoto", R::ImageEntry, true},
        // Read but not written by this program's writer.
        {"coverSubtitleCell", R::CutInteger, false}, {"coverTemplate", R::Text, false},
        {"coverLettering", R::Text, false}, {"coverTextColor", R::Text, false},
        {"coverTextShadow", R::Boolean, false}, {"coverTitleFont", R::Text, false},
        {"coverSceneChoices", R::Text, false}, {"backCoverUseCover", R::Boolean, false},
        {"backCoverBlurb", R::Text, false}, {"backCoverTextColor", R::Text, false},
        {"backCoverTextShadow", R::Boolean, false}, {"backCoverTextFont", R::Text, false},
        {"backCoverSceneChoices", R::Text, false}, {"backCoverAgeText", R::Text, false},
        {"backCoverAgeCell", R::CutInteger, false}, {"backCoverQrUrl", R::Text, false},
        {"backCoverQrCell", R::CutInteger, false}, {"backCoverLogoCell", R::CutInteger, false},
        {"backCoverSeriesText", R::Text, false}, {"backCoverSeriesCell", R::CutInteger, false},
        {"backCoverQuoteText", R::Text, false}, {"backCoverQuoteCell", R::CutInteger, false},
        {"backCoverPriceAddon", R::Text, false}, {"backCoverLogoFile", R::TextOrNull, false},
        {"backCoverLettering", R::Text, false}, {"coverTextInImage", R::Boolean, false},
        {"backCoverBlurbCell", R::CutInteger, false}, {"backCoverAuthorCell", R::CutInteger, false},
        {"backCoverPublisherCell", R::CutInteger, false}, {"backCoverIsbnCell", R::CutInteger, false},
        {"backCoverUrlCell", R::CutInteger, false}, {"backCoverBarcodeCell", R::CutInteger, false},
        {"backCoverTitleCell", R::CutInteger, false}, {"backCoverTemplate", R::Text, false},
        {"backCoverTextInImage", R::Boolean, false}, {"dedicationPageSide", R::Text, false},
        {"showPublisherPage", R::Boolean, false}, {"listedInPublisher", R::Boolean, false},
        {"publisherOrder", R::CutInteger, false}, {"publisherFormatLabel", R::Text, false},
        {"publisherYear", R::Text, false}, {"backCoverScrim", R::Number, false},
    };
    return keys;
}

// What readDirectory remembers of an entry, enough to return to it later and to judge its size
// without searching the directory again.
struct ArchiveReader::Entry {
    unz64_file_pos position{};
    // The size the directory claims. It allows an early refusal but proves nothing about the bytes
    // that really follow.
    qint64 declaredSize = 0;
    /// Stored as is (pictures): copied straight from the file.
    bool stored = false;
    // Compared by hand for stored entries only; for the others the unzip library does the check.
    quint32 crc = 0;
};

// The buffer reads from the member m_bytes and not from the argument, so m_bytes has to be
// declared before m_device in the class: members are initialised in the order of their
// declaration.
ArchiveReader::ArchiveReader(const QByteArray& zipBytes, const ArchiveLimits& limits)
    : m_bytes(zipBytes), m_limits(limits), m_device(std::make_unique<QBuffer>(&m_bytes))
{
    m_device->open(QIODevice::ReadOnly);
    readDirectory();
}

// The message shows the bare file name; the full path and the system's error text travel in the
// second argument.
ArchiveReader::ArchiveReader(const QString& path, const ArchiveLimits& limits)
    : m_limits(limits), m_device(std::make_unique<QFile>(path))
{
    if (!m_device->open(QIODevice::ReadOnly))
        throw RepositoryException(
            QStringLiteral("Die Datei „%1“ ließ sich nicht öffnen.").arg(QFileInfo(path).fileName()),
            path + QStringLiteral(": ") + m_device->errorString());
    readDirectory();
}

// Walks the directory once and fills m_entries and m_names. No content is unpacked here, so
// opening a large archive stays cheap.
void ArchiveReader::readDirectory()
{
    m_zip = std::make_unique<QuaZip>(m_device.get());
    // Closing the zip must not close the device: it belongs to m_device, and inflate also reads
    // from it directly.
    m_zip->setAutoClose(false);
    // Entry names may contain umlauts (slug keeps them) and must match the names in book.json
    // character by character.
    m_zip->setFileNameCodec("UTF-8");
    if (!m_zip->open(QuaZip::mdUnzip))
        damaged(QStringLiteral("Fehlercode %1").arg(m_zip->getZipError()));

    const auto tooMany = [&] {
        throw RepositoryException(
            QStringLiteral("Das Archiv enthält zu viele Einträge (höchstens %1 erlaubt).").arg(m_limits.maxEntries));
    };
    // The declared count allows a refusal before the first entry is read. The loop counts again,
    // because the entries found need not agree with it.
    const int declaredEntries = m_zip->getEntriesCount();
    if (declaredEntries < 0 || declaredEntries > m_limits.maxEntries)
        tooMany();
    int seen = 0;
    for (bool more = m_zip->goToFirstFile(); more; more = m_zip->goToNextFile()) {
        if (++seen > m_limits.maxEntries)
            tooMany();
        QuaZipFileInfo64 info;
        if (!m_zip->getCurrentFileInfo(&info))
            damaged(QStringLiteral("Eintrag %1 unlesbar").arg(seen));
        const QString name = info.name;
        if (isHostileEntryName(name)) {
            // Harmless as long as nothing refers to it: only a named entry is
            // ever written, so a stray one is left out instead of failing all.
            qWarning().noquote() << "Archiv: ungültiger Eintragsname übersprungen:" << name.left(200);
            // Remembered so that usable can refuse the name if book.json refers to it. Skipped
            // entries still count towards maxEntries.
            if (!m_hostileNames.contains(name))
                m_hostileNames.append(name);
            continue;
        }
        // A trailing slash marks a folder, which has no content to read.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        auto entry = std::make_shared<Entry>();
        if (unzGetFilePos64(m_zip->getUnzFile(), &entry->position) != UNZ_OK)
            damaged(QStringLiteral("Eintrag %1 unlesbar").arg(seen));
        // Capped instead of cast: a size beyond the signed range would become negative and slip
        // under the size limits in inflate.
        entry->declaredSize = info.uncompressedSize > quint64(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : qint64(info.uncompressedSize);
        // Not encrypted (flag bit 0), and as large packed as unpacked.
        entry->stored = info.method == 0 && (info.flags & 1) == 0 && info.compressedSize == info.uncompressedSize;
        entry->crc = info.crc;
        // When a name occurs twice, it is listed once and the later entry replaces the earlier
        // one.
        if (!m_entries.contains(name))
            m_names.append(name);
        m_entries.insert(name, entry);
    }
    // The loop also ends when moving to the next entry fails; only the error code tells that from
    // the regular end of the directory.
    if (m_zip->getZipError() != UNZ_OK)
        damaged(QStringLiteral("Fehlercode %1").arg(m_zip->getZipError()));
}

// Runs before the members are destroyed, so the zip is closed while its device still exists.
ArchiveReader::~ArchiveReader()
{
    if (m_zip)
        m_zip->close();
}

bool ArchiveReader::contains(const QString& name) const { return m_entries.contains(name); }

// Has three outcomes: false for no name or one the archive lacks, true for a readable entry, and
// an exception for a forbidden name. That one throws even if no such entry exists, so it is not
// mistaken for a missing picture.
bool ArchiveReader::usable(const std::optional<QString>& name) const
{
    if (!name)
        return false;
    if (m_hostileNames.contains(*name) || isHostileEntryName(*name))
        throw RepositoryException(
            QStringLiteral("Das Archiv enthält einen ungültigen Eintragsnamen: „%1“.").arg(name->left(200)));
    return m_entries.contains(*name);
}

// Gives 0 for an unknown name, so sizes can be added up without asking contains first.
qint64 ArchiveReader::declaredSize(const QString& name) const
{
    const auto it = m_entries.constFind(name);
    return it == m_entries.constEnd() ? 0 : (*it)->declaredSize;
}

QString ArchiveReader::tooLargeMessage() const
{
    return QStringLiteral("Das Archiv ist zu groß: entpackt mehr als %1 MB.").arg(m_limits.maxTotalBytes / (1024 * 1024));
}

// Unpacks one entry in chunks and hands each to `sink`. Two limits apply: maxBytes for this entry,
// reported with the caller's text `tooLarge`, and maxTotalBytes for all reads of this reader
// together. The checksum is known only after the last chunk, so a sink may already have received
// data when this throws, and the caller must then discard it.
template <class Sink>
void ArchiveReader::inflate(const QString& name, qint64 maxBytes, const QString& tooLarge, Sink&& sink)
{
    // Called only for its exception on a forbidden name; a missing entry is reported just below.
    usable(name);
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        throw RepositoryException(QStringLiteral("Der Eintrag „%1“ fehlt im Archiv.").arg(name.left(200)));
    const Entry& entry = **it;
    // What earlier reads left over. With a limit of 100 MB and 70 MB unpacked, an entry of 40 MB
    // is refused. Reading the same entry twice counts twice.
    const qint64 budget = m_limits.maxTotalBytes - m_unpacked;
    // Refused on the declared size before anything is inflated ...
    if (entry.declaredSize > budget)
        throw RepositoryException(tooLargeMessage());
    if (entry.declaredSize > maxBytes)
        throw RepositoryException(tooLarge);
    // QuaZip only opens "the current file"; it becomes current through
    // goToFirstFile, and the position then moves it to the wanted entry.
    unz64_file_pos position = entry.position;
    if (!m_zip->goToFirstFile() || unzGoToFilePos64(m_zip->getUnzFile(), &position) != UNZ_OK)
        damaged(QStringLiteral("„%1“ lässt sich nicht finden").arg(name.left(200)));

    QuaZipFile file(m_zip.get());
    if (!file.open(QIODevice::ReadOnly))
        damaged(QStringLiteral("„%1“ lässt sich nicht öffnen").arg(name.left(200)));
    // ... and again on what is really inflated, since the declared size may lie.
    qint64 size = 0;
    // One chunk on the heap: large enough that the copy costs little more
    // than the inflating, small enough that no picture is held whole.
    constexpr qint64 kChunk = 512 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    char* chunk = buffer.get();
    // Counts and checks before passing the chunk on, so the sink never receives bytes beyond
    // either limit.
    const auto take = [&](qint64 n) {
        size += n;
        m_unpacked += n;
        if (m_unpacked > m_limits.maxTotalBytes)
            throw RepositoryException(tooLargeMessage());
        if (size > maxBytes)
            throw RepositoryException(tooLarge);
        sink(chunk, n);
    };
    if (entry.stored) {
        // A stored entry's bytes lie whole in the file after its local
        // header. The unzip library would copy them through a 16 KB buffer
        // with a seek for each; reading them in large chunks is most of an
        // import's time saved. The checksum is checked all the same.
        const ZPOS64_T start = unzGetCurrentFileZStreamPos64(m_zip->getUnzFile());
        // The start had to be asked for while the entry was open. Closing comes before the seek,
        // because the library and the direct read share the position of m_device.
        file.close();
        if (start == 0 || !m_device->seek(qint64(start)))
            damaged(QStringLiteral("„%1“ unlesbar").arg(name.left(200)));
        QuaCrc32 crc;
        // For a stored entry the declared size is also its length in the file. 1300 KB are read as
        // 512, 512 and 276 KB; a device may return less at a time, so `left` drops by what really
        // came.
        for (qint64 left = entry.declaredSize; left > 0;) {
            const qint64 n = m_device->read(chunk, std::min(left, kChunk));
            // Zero bytes with some still due means that the file ends too early.
            if (n <= 0)
                damaged(QStringLiteral("„%1“ unlesbar").arg(name.left(200)));
            // Wraps the chunk without copying it; n is at most kChunk, so it fits into an int.
            crc.update(QByteArray::fromRawData(chunk, int(n)));
            left -= n;
            take(n);
        }
        if (crc.value() != entry.crc)
            damaged(QStringLiteral("Prüfsumme von „%1“ falsch").arg(name.left(200)));
        return;
    }
    for (;;) {
        const qint64 n = file.read(chunk, kChunk);
        if (n < 0)
            damaged(QStringLiteral("„%1“ unlesbar").arg(name.left(200)));
        if (n == 0)
            break;
        take(n);
    }
    // The library compares the checksum on closing, so the error code must be asked for after
    // close and not before.
    file.close();
    if (file.getZipError() != UNZ_OK)
        damaged(QStringLiteral("Prüfsumme von „%1“ falsch").arg(name.left(200)));
}

// Holds the whole entry in memory, so `maxBytes` should fit what the caller expects; copyTo is the
// way for large pictures.
QByteArray ArchiveReader::read(const QString& name, qint64 maxBytes, const QString& tooLarge)
{
    QByteArray content;
    inflate(name, maxBytes, tooLarge, [&](const char* data, qint64 n) { content.append(data, n); });
    return content;
}

QByteArray ArchiveReader::read(const QString& name)
{
    return read(name, std::numeric_limits<qint64>::max(), tooLargeMessage());
}

// Needs no more memory than one chunk, whatever the size of the entry. On a cancel or a failed
// write `out` keeps what was written so far, and removing it is up to the caller.
void ArchiveReader::copyTo(const QString& name, QIODevice& out, ArchiveProgress* progress)
{
    inflate(name, std::numeric_limits<qint64>::max(), tooLargeMessage(), [&](const char* data, qint64 n) {
        if (progress) {
            // Asked once per chunk, so a cancel takes effect after at most 512 KB more.
            progress->checkCancelled();
            progress->add(n);
        }
        // A short write, as on a full disk, counts as a failure too.
        if (out.write(data, n) != n)
            throw RepositoryException(
                QStringLiteral("Das Bild „%1“ konnte nicht geschrieben werden: %2").arg(name.left(200), out.errorString()));
    });
}

// Rewrites a JSON array of subject ids to the ids the subjects got on import. With a→x known and b
// unknown, ["a","b"] becomes ["x"]: ids without a counterpart are dropped, the order stays. Text
// that is blank or no JSON array is returned unchanged.
QString remapSubjectLinks(const QString& links, const QHash<QString, QString>& newIds)
{
    const auto parsed = json::tryParse(links);
    if (links.trimmed().isEmpty() || !parsed || !parsed->is_array())
        return links;
    Json out = Json::array();
    for (const Json& member : *parsed) {
        if (!member.is_string())
            continue;
        const auto it = newIds.constFind(QString::fromStdString(member.get<std::string>()));
        if (it != newIds.constEnd())
            out.push_back(it->toStdString());
    }
    return json::dump(out);
}

// Checks the outer shape first and then reads the parts. "project" is required, the four lists are
// optional. Any value of the wrong type ends the reading with an exception, so a returned book is
// complete.
ImportedBook readBookJson(const QByteArray& utf8)
{
    // Anything but an object is refused before the parser builds a tree of it.
    qsizetype first = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0; // the parser accepts a byte order mark
    while (first < utf8.size() && std::isspace(static_cast<unsigned char>(utf8[first])))
        ++first;
    if (first == utf8.size())
        throw RepositoryException(QStringLiteral("book.json ist kein gültiges JSON."));
    if (utf8[first] != '{')
        throw RepositoryException(QStringLiteral("book.json enthält kein JSON-Objekt."));
    Json root;
    try {
        // Text after the closing brace is a parse error as well. The library's exception is
        // translated, so callers meet only RepositoryException for bad JSON.
        root = Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Json::exception&) {
        throw RepositoryException(QStringLiteral("book.json ist kein gültiges JSON."));
    }
    if (!root.is_object())
        throw RepositoryException(QStringLiteral("book.json enthält kein JSON-Objekt."));
    const auto project = root.find("project");
    if (project == root.end() || !project->is_object())
        throw RepositoryException(QStringLiteral("book.json enthält kein Objekt „project“."));

    ImportedBook book;
    // Also fills in the cover, back cover and author photo names of `book`.
    book.project = readProject(*project, book);
    book.scenes = readList<ImportedScene>(root, "scenes", readScene);
    book.characters = readList<ImportedSubject>(
        root, "characters", [](const Json& o, const QString& p) { return readSubject(o, p, true); });
    const auto entity = [](const Json& o, const QString& p) { return readSubject(o, p, false); };
    book.places = readList<ImportedSubject>(root, "places", entity);
    book.elements = readList<ImportedSubject>(root, "elements", entity);
    return book;
}

// Gives the extension, with its dot, for the image file made from an entry: "bilder/a.tar.gz"
// gives ".gz" and ".JPG" keeps its case. A name without a dot, or with only a leading one, counts
// as ".png". Anything but one to ten ASCII letters or digits is refused, so "bild." throws.
QString imageExtension(const QString& entryName)
{
    const QString base = entryName.section(QLatin1Char('/'), -1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QStringLiteral(".png");
    const QString ext = base.mid(dot);
    static const QRegularExpression plain(QStringLiteral("^\\.[A-Za-z0-9]{1,10}$"));
    if (!plain.match(ext).hasMatch())
        throw RepositoryException(
            QStringLiteral("Das Bild „%1“ im Archiv hat eine ungültige Dateiendung.").arg(entryName.left(200)));
    return ext;
}

// Makes a title fit for an entry name. Unwanted characters go first and runs of spaces are joined
// after that, so the gap left by "&" closes: "Der Bär & ich!" becomes "Der_Bär_ich". Tabs and line
// breaks inside the text are removed in the first step and leave no underscore. A text with
// nothing left becomes "ohne_titel".
QString slug(const QString& text)
{
    static const QRegularExpression unwanted(QStringLiteral("[^A-Za-z0-9_äöüÄÖÜß \\-]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = text.trimmed();
    s.remove(unwanted);
    s.replace(spaces, QStringLiteral("_"));
    return s.isEmpty() ? QStringLiteral("ohne_titel") : s;
}

// Gives the entry name without an extension: position 3 with "Im Wald" gives
// "szenen/seite_03_Im_Wald", position 120 simply grows to three digits. A blank title adds
// nothing, while "!!!" ends as "seite_03_ohne_titel". The position keeps scenes with the same
// title apart.
QString sceneEntryBase(int position, const QString& title)
{
    QString base = QStringLiteral("szenen/seite_") + QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
    if (!title.trimmed().isEmpty())
        base += QLatin1Char('_') + slug(title);
    return base;
}

} // namespace bookarchive
