/*
 * Turns a book held in memory into a ZIP. Pictures and scene texts are streamed in first, because
 * book.json can only be built once the entry names of the pictures are known; it and the plain
 * reading copy therefore come last. The helpers that build JSON map rows to values, while one
 * builder object owns the open ZIP and counts progress. Errors travel as exceptions, and the file
 * variant wraps the device variant so that a half-written archive never replaces the target.
 */
#include "data/book_archive_writer.h"

#include "data/book_archive.h"
#include "data/repository_exception.h"
#include "utils/json.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace bookarchive {

namespace {

Json archiveText(const QString& s) { return Json(s.toStdString()); }

Json archiveTextOrNull(const std::optional<QString>& s) { return s ? archiveText(*s) : Json(nullptr); }

Json archiveRealOrNull(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

/// A stored value of the book row as JSON of the type its key is read as.
Json projectValue(const SqlValue& value, KeyRule rule)
{
    // Null is settled before the rule is looked at, so below a rule only has to deal with values
    // that are set.
    if (isNull(value))
        return Json(nullptr);
    switch (rule) {
    case KeyRule::Title:
    case KeyRule::Text:
    case KeyRule::TextOrNull:
        if (const auto* s = std::get_if<QString>(&value))
            return archiveText(*s);
        break;
    case KeyRule::Integer:
    case KeyRule::IntegerOrNull:
    case KeyRule::CutInteger:
        if (const auto* i = std::get_if<qint64>(&value))
            return Json(*i);
        // The JSON must hold an integer here, since the reader refuses 4.0 under the Integer rule.
        // The cast cuts towards zero: a stored 4.7 is written as 4.
        if (const auto* d = std::get_if<double>(&value))
            return Json(qint64(*d));
        break;
    case KeyRule::Number:
        if (const auto* d = std::get_if<double>(&value))
            return Json(*d);
        if (const auto* i = std::get_if<qint64>(&value))
            return Json(double(*i));
        break;
    case KeyRule::Boolean:
        // Booleans are expected as integers in the row: 0 gives false, any other number true.
        if (const auto* i = std::get_if<qint64>(&value))
            return Json(*i != 0);
        break;
    case KeyRule::ImageEntry: break;
    }
    // Reached when the stored type does not fit the rule, for example a text under Number, and for
    // ImageEntry, which projectObject() fills in itself.
    return Json(nullptr);
}

// Joins two tables by name: projectKeys() says which keys are written and how, the table schema
// says in which column each key's field is stored. The three image arguments are archive entry
// names from addImage(), not the paths in the row.
Json projectObject(const Project& project, const std::optional<QString>& cover,
                   const std::optional<QString>& backCover, const std::optional<QString>& authorPhoto)
{
    QHash<QString, QString> columnOfField;
    for (const ColumnDef& c : tableSchemaOf<Project>().columns)
        columnOfField.insert(QString::fromLatin1(c.fieldName), QString::fromLatin1(c.sqlName));
    // The values are looked up by SQL column name, hence the map from field name to column above.
    const ColumnMap columns = toColumns(project, false);

    Json object = Json::object();
    for (const ProjectKey& k : projectKeys()) {
        if (!k.written)
            continue;
        if (k.rule == KeyRule::ImageEntry) {
            const std::string_view key(k.key);
            // Comparing through string_view compares the characters; two const char* would compare
            // addresses. Whatever is neither "cover" nor "backCover" gets the author photo, so a
            // further written image key needs its own branch here.
            object[k.key] = archiveTextOrNull(key == "cover" ? cover : key == "backCover" ? backCover : authorPhoto);
            continue;
        }
        const SqlValue* value = columns.find(columnOfField.value(QString::fromLatin1(k.key)));
        // A key without a matching column is still written, as null.
        object[k.key] = value ? projectValue(*value, k.rule) : Json(nullptr);
    }
    return object;
}

// `image` is the entry name returned by addImage(), or none, which becomes null. `links` may come
// in any order.
Json sceneObject(const Scene& s, const std::optional<QString>& image, const QStringList& links)
{
    Json o = Json::object();
    o["title"] = archiveText(s.title);
    o["sceneText"] = archiveText(s.sceneText);
    o["illustrationIdea"] = archiveText(s.illustrationIdea);
    o["layout"] = archiveText(s.layout);
    o["pageMode"] = archiveText(s.pageMode);
    o["textAlign"] = archiveText(s.textAlign);
    o["containsText"] = s.containsText;
    o["textContent"] = archiveText(s.textContent);
    o["blankBefore"] = s.blankBefore;
    o["blankAfter"] = s.blankAfter;
    o["imageEffect"] = archiveTextOrNull(s.imageEffect);
    o["textEffect"] = archiveTextOrNull(s.textEffect);
    o["soundEffect"] = archiveTextOrNull(s.soundEffect);
    o["particleEffect"] = archiveTextOrNull(s.particleEffect);
    o["presenterNote"] = archiveText(s.presenterNote);
    o["findLabel"] = archiveText(s.findLabel);
    o["findX"] = archiveRealOrNull(s.findX);
    o["findY"] = archiveRealOrNull(s.findY);
    o["findRadius"] = archiveRealOrNull(s.findRadius);
    o["reviewed"] = s.reviewed;
    o["image"] = archiveTextOrNull(image);
    o["pageType"] = archiveText(s.pageType);
    o["hidden"] = s.hidden;
    // The annotations of the scene, in their stored form.
    o["editorNotes"] = archiveTextOrNull(s.editorNotes);
    o["promptBlocks"] = archiveTextOrNull(s.promptBlocks);
    o["imageAspect"] = archiveTextOrNull(s.imageAspect);
    o["lastImagePrompt"] = archiveTextOrNull(s.lastImagePrompt);
    o["altText"] = archiveTextOrNull(s.altText);
    Json linkList = Json::array();
    // Sorting a copy makes the output independent of the order in which the links were collected.
    QStringList sorted = links;
    sorted.sort();
    for (const QString& link : std::as_const(sorted))
        linkList.push_back(link.toStdString());
    o["links"] = std::move(linkList);
    return o;
}

// Holds the keys that characters, places and elements share; subjectList() adds the ones that
// differ and the image.
template <class Row>
Json subjectHead(const Row& row)
{
    Json o = Json::object();
    // The cover links name subjects by these ids; the reader maps them to the new ones.
    o["id"] = archiveText(row.id);
    o["name"] = archiveText(row.name);
    o["description"] = archiveText(row.description);
    o["aliases"] = archiveText(row.aliases);
    o["note"] = archiveText(row.note);
    o["category"] = archiveText(row.category);
    return o;
}

/// Pictures in these formats are compressed already: deflating them again
/// costs time and gains nothing, so they go in stored.
bool archiveStoresAsIs(const QString& entryName)
{
    // imageEntryName() keeps the case of the extension, so "cover.JPG" must match as well.
    const QString lower = entryName.toLower();
    for (const char* ext : {".jpg", ".jpeg", ".png", ".webp"})
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    return false;
}

/// The ZIP being written into a device, entry by entry: a picture goes from
/// its file into the archive in chunks, so no entry is held whole.
class ArchiveBuilder {
public:
    ArchiveBuilder(QIODevice& out, ArchiveProgress* progress) : m_zip(&out), m_progress(progress)
    {
        m_zip.setUtf8Enabled(true);
        // Without this, closing the ZIP would also close the caller's device, which
        // writeBookArchiveFile() still has to commit.
        m_zip.setAutoClose(false);
        if (!m_zip.open(QuaZip::mdCreate))
            fail(QStringLiteral("Fehlercode %1").arg(m_zip.getZipError()));
    }

    // Writes a whole entry from memory. Only one entry of a ZIP can be open for writing at a time,
    // so it is closed again before returning.
    void add(const QString& name, const QByteArray& content)
    {
        QuaZipFile file(&m_zip);
        open(file, name);
        if (file.write(content) != content.size())
            fail(QStringLiteral("„%1“: %2").arg(name, file.errorString()));
        close(file, name);
        if (m_progress)
            m_progress->add(content.size());
    }

    /// Adds the file under `base` plus its extension; none when it is not on disk.
    std::optional<QString> addImage(const QString& base, const std::optional<QString>& path)
    {
        // A missing picture is no error: the caller gets none and writes null for its key.
        if (!path || !QFileInfo(*path).isFile())
            return std::nullopt;
        QFile source(*path);
        const auto unreadable = [&] {
            throw RepositoryException(
                QStringLiteral("Das Bild „%1“ ließ sich nicht lesen.").arg(QFileInfo(*path).fileName()),
                source.errorString());
        };
        if (!source.open(QIODevice::ReadOnly))
            unreadable();
        const QString name = imageEntryName(base, *path);
        QuaZipFile file(&m_zip);
        open(file, name);
        // The buffer is allocated with the first picture and reused for the later ones.
        if (m_chunk.isEmpty())
            m_chunk.resize(kChunk);
        for (;;) {
            // Checked before each chunk, so a cancel takes effect within one megabyte even in a
            // large picture.
            if (m_progress)
                m_progress->checkCancelled();
            const qint64 n = source.read(m_chunk.data(), kChunk);
            if (n < 0)
                unreadable();
            // End of file. An empty picture file reaches this at once and still gets an entry, of
            // zero bytes.
            if (n == 0)
                break;
            if (file.write(m_chunk.constData(), n) != n)
                fail(QStringLiteral("„%1“: %2").arg(name, file.errorString()));
            if (m_progress)
                m_progress->add(n);
        }
        close(file, name);
        return name;
    }

    // Must be the last call: closing writes the ZIP's central directory, without which readers
    // cannot find the entries.
    void finish()
    {
        m_zip.close();
        if (m_zip.getZipError() != ZIP_OK)
            fail(QStringLiteral("Fehlercode %1").arg(m_zip.getZipError()));
    }

private:
    static constexpr qint64 kChunk = 1024 * 1024;

    void open(QuaZipFile& file, const QString& name)
    {
        const bool stored = archiveStoresAsIs(name);
        // Method 0 stores the bytes unchanged. The null is the password, and without one the 0
        // after it, a checksum, is not used.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, stored ? 0 : Z_DEFLATED,
                       stored ? 0 : Z_DEFAULT_COMPRESSION))
            fail(QStringLiteral("„%1“: Fehlercode %2").arg(name).arg(file.getZipError()));
    }

    // Closing flushes the rest of the compressed data, so a write error may show only here;
    // leaving it to the destructor would lose that error.
    static void close(QuaZipFile& file, const QString& name)
    {
        file.close();
        if (file.getZipError() != ZIP_OK)
            fail(QStringLiteral("„%1“: Fehlercode %2").arg(name).arg(file.getZipError()));
    }

    [[noreturn]] static void fail(const QString& detail)
    {
        throw RepositoryException(QStringLiteral("Das Buch-Archiv ließ sich nicht schreiben."), detail);
    }

    QuaZip m_zip;
    ArchiveProgress* m_progress;
    QByteArray m_chunk;
};

// Copies each row's picture into the ZIP while building the list, so it has to run before
// book.json is added. `extra` writes the keys that belong to one kind of subject only.
template <class Row, class Extra>
Json subjectList(ArchiveBuilder& zip, const char* prefix, const std::vector<WithImage<Row>>& rows, Extra extra)
{
    Json list = Json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The index counts from 0 and includes rows without a picture: if only the third character
        // has one, a PNG, its entry is "refs/char_2.png". This keeps the names unique.
        const auto image = zip.addImage(QStringLiteral("refs/%1_%2").arg(QLatin1String(prefix)).arg(i), rows[i].imageFile);
        Json o = subjectHead(rows[i].row);
        extra(o, rows[i].row);
        o["image"] = archiveTextOrNull(image);
        list.push_back(std::move(o));
    }
    return list;
}

} // namespace

QString imageEntryName(const QString& base, const QString& filePath)
{
    // Only the file name is searched, so a dot in a folder name is not taken for an extension.
    // "foto.klein.JPG" gives ".JPG".
    const QString fileName = QFileInfo(filePath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? base : base + fileName.mid(dot);
}

namespace {

qint64 archiveFileBytes(const std::optional<QString>& path)
{
    return path ? qMax<qint64>(0, QFileInfo(*path).size()) : 0;
}

/// The bytes the writer will copy: the pictures and the scene texts (the
/// JSON is small beside them and left out of the count).
qint64 archivePlannedBytes(const ArchiveSource& source)
{
    qint64 total = archiveFileBytes(source.coverFile) + archiveFileBytes(source.backCoverFile)
                   + archiveFileBytes(source.authorPhotoFile);
    // Text length counts UTF-16 units here, while add() reports UTF-8 bytes, so the total is an
    // estimate.
    for (const auto& s : source.scenes)
        total += archiveFileBytes(s.imageFile) + s.row.sceneText.size();
    for (const auto& c : source.characters)
        total += archiveFileBytes(c.imageFile);
    for (const auto& e : source.places)
        total += archiveFileBytes(e.imageFile);
    for (const auto& e : source.elements)
        total += archiveFileBytes(e.imageFile);
    return total;
}

} // namespace

void writeBookArchiveFile(const ArchiveSource& source, const QString& path, ArchiveProgress* progress)
{
    // Written beside the target and moved over it only when complete, so a
    // failure or a cancel leaves an earlier file of that name as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw RepositoryException(QStringLiteral("Das Buch-Archiv ließ sich nicht schreiben: %1").arg(out.errorString()),
                                  path);
    writeBookArchive(source, out, progress);
    // The builder looks for a cancel only while copying pictures. This check catches one raised
    // later, or in a book without pictures, before the earlier file is replaced.
    if (progress)
        progress->checkCancelled();
    if (!out.commit())
        throw RepositoryException(QStringLiteral("Das Buch-Archiv ließ sich nicht schreiben: %1").arg(out.errorString()),
                                  path);
}

void writeBookArchive(const ArchiveSource& source, QIODevice& out, ArchiveProgress* progress)
{
    if (progress)
        progress->total = archivePlannedBytes(source);
    const Project& p = source.project;
    // The lines of the reading copy, joined at the end. A book without an author keeps an empty
    // line in that place.
    QStringList reading{p.title,
                        p.author.isEmpty() ? QString() : QStringLiteral("von ") + p.author,
                        QString(),
                        QStringLiteral("Exportiert mit Fablora"),
                        QStringLiteral("Szenen: %1").arg(source.scenes.size()),
                        QString(40, QLatin1Char('=')),
                        QString()};

    ArchiveBuilder zip(out, progress);
    const auto cover = zip.addImage(QStringLiteral("00_cover"), source.coverFile);
    const auto backCover = zip.addImage(QStringLiteral("99_rueckseite"), source.backCoverFile);
    const auto authorPhoto = zip.addImage(QStringLiteral("00_autorenfoto"), source.authorPhotoFile);

    Json scenes = Json::array();
    for (size_t i = 0; i < source.scenes.size(); ++i) {
        const Scene& scene = source.scenes[i].row;
        const int position = int(i) + 1;
        // Text and picture share this base and differ in the extension. The position keeps bases
        // apart when two scenes have the same title.
        const QString base = sceneEntryBase(position, scene.title);
        zip.add(base + QStringLiteral(".txt"), scene.sceneText.toUtf8());
        const auto image = zip.addImage(base, source.scenes[i].imageFile);
        // A scene with no entry in sceneLinks gets an empty list.
        scenes.push_back(sceneObject(scene, image, source.sceneLinks.value(scene.id)));
        // Padded to two digits: 3 gives "Seite 03", 12 "Seite 12" and 100 "Seite 100". Hidden
        // scenes are counted too.
        QString heading = QStringLiteral("Seite %1").arg(position, 2, 10, QLatin1Char('0'));
        if (!scene.title.trimmed().isEmpty())
            heading += QStringLiteral(": ") + scene.title;
        reading << heading << scene.sceneText.trimmed() << QString();
    }

    Json root = Json::object();
    root["version"] = 1;
    root["project"] = projectObject(p, cover, backCover, authorPhoto);
    root["scenes"] = std::move(scenes);
    root["characters"] = subjectList(zip, "char", source.characters,
                                     [](Json& o, const Character& c) { o["isProtagonist"] = c.isProtagonist; });
    const auto entityExtra = [](Json& o, const StoryEntity& e) {
        o["containsText"] = e.containsText;
        o["textContent"] = archiveText(e.textContent);
    };
    root["places"] = subjectList(zip, "place", source.places, entityExtra);
    root["elements"] = subjectList(zip, "element", source.elements, entityExtra);

    // Comes after every addImage() call, since the JSON names the entries those calls created.
    zip.add(QStringLiteral("book.json"), QByteArray::fromStdString(root.dump(2)));
    zip.add(QStringLiteral("buch.txt"), reading.join(QLatin1Char('\n')).toUtf8());
    zip.finish();
}

} // namespace bookarchive
