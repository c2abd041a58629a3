#pragma once

#include "data/schema/tables.h"
#include "models/book_setup.h"
#include "models/imprint_info.h"
#include "utils/date_time.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

/// The font files embedded in an EPUB: the regular cut and, when the font
/// has one, a separate bold cut.
struct EpubFont {
    QByteArray regular;
    std::optional<QByteArray> bold;

    bool operator==(const EpubFont&) const = default;
};

/// The layout the user chose for the EPUB, passed through to the writer.
enum class EpubLayout { reflowable, fixed };

/// Everything the EPUB writer lays out, gathered by the open book.
struct EpubBuildInput {
    Project project;
    EpubLayout layout = EpubLayout::reflowable;
    ImprintInfo imprint;
    QString publisherHeading;
    std::vector<Scene> scenes;
    std::function<std::optional<QString>(const Scene&)> sceneImage;
    std::optional<QString> coverImage;
    std::optional<QString> backCoverImage;
    std::optional<QString> authorPhoto;
    std::optional<QString> dedicationPageImage;
    std::optional<QString> authorPageImage;
    std::optional<QString> publisherPageImage;
    std::optional<EpubFont> bodyFont;
    QString bodyFontFamily;
    std::optional<EpubFont> specialFont;
    /// "" when the special pages use the body font.
    QString specialFontFamily;
    bool blackAndWhite = false;
    QList<PublisherEntry> publisherEntries;
    bool showPublisherCovers = false;
    std::function<std::optional<QString>(const PublisherEntry&)> publisherCover;
    QStringList authorDetailLines;
    QString authorBio;
};

/// One image as the e-book stores it.
struct EpubPreparedImage {
    QByteArray bytes;
    /// ".jpg" or ".png".
    QString extension;
    /// "image/jpeg" or "image/png".
    QString mediaType;
    /// Both 0 when the source could not be decoded.
    int width = 0;
    int height = 0;
};

/// Writes a book as an EPUB 3 e-book (OCF ZIP with everything below
/// `OEBPS/`), reflowable or fixed layout, held in memory. Holds no state
/// between builds, so one object serves every export; it may run on a worker
/// thread. Unreadable files throw; a book without a single page is refused
/// with a UserError.
class EpubExportService {
public:
    /// The clock of the package's modification time; the current UTC time by default.
    using Clock = std::function<DateTime()>;

    explicit EpubExportService(Clock clock = {});
    virtual ~EpubExportService() = default;
    virtual QByteArray build(const EpubBuildInput& input);

    /// Caps the longer side at 1600 pixels (nearest neighbour), greys by
    /// luminance when asked, re-encodes (JPEG q88 for JPEG sources in colour,
    /// PNG otherwise); bytes that do not decode are kept as they are.
    static EpubPreparedImage prepareImage(const QByteArray& source, const QString& extension, bool grayscale);
    /// "2025-03-07T09:05:00Z" of `time` in UTC.
    static QString timestamp(const DateTime& time);

private:
    Clock m_clock;
};

namespace epubfonts {

/// Where the file of a font asset ("assets/fonts/Andika-Regular.ttf") is on
/// this machine: beside the application first, else where the Debian font
/// package puts it; none when neither has it.
std::optional<QString> locateAsset(const QString& assetPath);

/// The font's files; none when one of them cannot be loaded. A bold
/// asset equal to the regular one means no separate bold file.
std::optional<EpubFont> load(BookFont font);

} // namespace epubfonts
