/*
 * Finds the files of a book font and loads them for embedding. load asks for the asset paths of
 * the two cuts, readFontFile turns a path into bytes, and locateAsset decides which file on this
 * machine that path means. A failed step answers none and load passes it on, so the caller gets a
 * complete font or nothing.
 */
#include "services/epub/epub_export_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace epubfonts {

namespace {

/// The asset file names the Debian font packages ship under other names.
struct DebianFontFile {
    const char* assetName;
    const char* path;
};

// Searched by exact file name; an asset without a row here can come only from beside the
// application.
constexpr DebianFontFile kDebianFontFiles[] = {
    {"ComicNeue-Regular.ttf", "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf"},
    {"ComicNeue-Bold.ttf", "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf"},
    {"Andika-Regular.ttf", "/usr/share/fonts/truetype/andika/Andika-Regular.ttf"},
    {"PTSerif-Regular.ttf", "/usr/share/fonts/truetype/paratype/PTF55F.ttf"},
    {"PTSerif-Bold.ttf", "/usr/share/fonts/truetype/paratype/PTF75F.ttf"},
    {"CourierPrime-Regular.ttf", "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf"},
    {"CourierPrime-Bold.ttf", "/usr/share/fonts/opentype/courier-prime/Courier Prime Bold.otf"},
};

std::optional<QByteArray> readFontFile(const QString& assetPath)
{
    const auto path = locateAsset(assetPath);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An empty file counts as unreadable, so a font without data is never embedded.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QString> locateAsset(const QString& assetPath)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(assetPath);
    if (QFileInfo(beside).isFile())
        return beside;
    // Only the file name is compared: "assets/fonts/PTSerif-Bold.ttf" leads to PTF75F.ttf.
    const QString name = QFileInfo(assetPath).fileName();
    for (const DebianFontFile& f : kDebianFontFiles) {
        if (name == QLatin1String(f.assetName)) {
            const QString path = QString::fromUtf8(f.path);
            return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<EpubFont> load(BookFont font)
{
    const QString regularPath = regularAsset(font);
    const QString boldPath = boldAsset(font);
    auto regular = readFontFile(regularPath);
    if (!regular)
        return std::nullopt;
    EpubFont out{*regular, std::nullopt};
    // Equal paths mean the font has no bold cut of its own, and bold stays unset.
    if (boldPath != regularPath) {
        // A font is embedded whole or not at all.
        out.bold = readFontFile(boldPath);
        if (!out.bold)
            return std::nullopt;
    }
    return out;
}

} // namespace epubfonts
