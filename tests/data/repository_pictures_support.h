/*
 * Builds small pictures in memory, encodes them as PNG, JPEG or TIFF bytes, and sets up the book,
 * scene and images folder that picture tests start from. The fixture's helpers turn bare file
 * names into paths in that folder and write source files elsewhere in the temporary directory.
 */
#pragma once

#include "data/schema/record_ops.h"
#include "repository_fixture.h"
#include "utils/image_codec.h"

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

/// Encoded test pictures.
namespace testpics {

// A quality of -1 leaves the choice to Qt. If Qt cannot write the format, the result is an empty
// array.
inline QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

/// A picture of one colour; with `alpha` 0 it is fully transparent.
inline QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

/// Random pixels: compresses badly as PNG, so its JPEG is smaller.
inline QImage noise(int w, int h, quint32 seed = 7)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 uses 32 bits per pixel, so a scan line can be filled as quint32 values.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return image;
}

inline QByteArray png(const QImage& image) { return encode(image, "PNG"); }
inline QByteArray jpeg(const QImage& image) { return encode(image, "JPEG", 90); }
inline QByteArray tiff(const QImage& image) { return encode(image, "TIFF"); }

// A missing file and an empty one both give an empty array.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testpics

/// A repository fixture with one book ("b") of one scene.
class PictureFixture : public RepositoryFixture {
protected:
    PictureFixture()
    {
        NewProject args;
        args.title = QStringLiteral("Buch");
        args.drafts = {{QStringLiteral("Eins"), QStringLiteral("Text"), QStringLiteral("Idee")}};
        book = repo.createProject(args);
        scene = repo.loadScenes(book.id).front();
        folder = repo.imagesDirectory(book.id);
    }

    /// A second book with its own scene.
    Project otherBook(const QString& title = QStringLiteral("Anderes"))
    {
        NewProject args;
        args.title = title;
        return repo.createProject(args);
    }

    // Loads the book afresh on each call, so the row must exist.
    DateTime stamp() { return repo.loadProject(book.id)->updatedAt; }
    QString inFolder(const QString& name) const { return folder + QLatin1Char('/') + name; }
    bool exists(const QString& name) const { return QFileInfo::exists(inFolder(name)); }
    QString file(const QString& source, const QByteArray& bytes)
    {
        const QString path = temp.filePath(QStringLiteral("src/") + source);
        writeBytes(path, bytes);
        return path;
    }

    // A test may assign another book here; stamp() then follows it, but `scene` and `folder` still
    // belong to the first one.
    Project book;
    Scene scene;
    QString folder;
};
