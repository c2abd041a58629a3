#pragma once

#include "models/cinema_settings.h"
#include "models/drafts.h"
#include "models/imprint_info.h"
#include "records/tables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// Resolves a file name stored in the book to a file of the book's image
/// folder; none for none or for a name that is no plain file name.
using PdfFileForName = std::function<std::optional<QString>(const std::optional<QString>&)>;
/// Finds the cover image file of a book of the publisher programme by its id.
using PdfCoverResolver = std::function<std::optional<QString>(const QString& projectId)>;
using PdfProgressCallback = std::function<void(const PdfBuildProgress&)>;

/// A scene page whose text does not fit its box: the print ends the text at
/// the last whole line that fits and leaves the rest out.
struct PdfTextCut {
    /// The page of the document, from 1.
    int pdfPage = 0;
    /// The number printed on the page (0: none).
    int pageNumber = 0;
    /// The scene's index in the build's scenes.
    int sceneIndex = -1;
    QString sceneId;
    int shownChars = 0;
    int totalChars = 0;
    int leftOutChars() const { return totalChars - shownChars; }
    bool operator==(const PdfTextCut&) const = default;
};
using PdfTextCutsCallback = std::function<void(const QList<PdfTextCut>&)>;
/// "Seite 12: 532 von 1.006 Zeichen passen nicht auf die Seite." (the
/// printed number, else the document page).
QString pdfTextCutMessage(const PdfTextCut& cut);

/// The book and its presentation settings an interior build starts from.
struct PdfBuildArgs {
    /// Biography for the author page; blank takes the book's own.
    QString authorBio;
    /// Detail lines of the author, shown joined with " · ".
    QStringList authorDetails;
    /// Percent of the content given to the image in two-part layouts (clamped to 50 … 85).
    int combinedImageShare = 60;
    bool eggColorful = false;
    FlourishStyle flourish = FlourishStyle::classic;
    ImprintInfo imprint;
    Project project{};
    PdfFileForName fileForName;
    /// The book's scenes in book order.
    QList<Scene> scenes;
    /// Ornaments above and below whole text pages.
    bool showFlourish = true;
};

/// The optional settings of an interior build with their defaults.
struct PdfBuildOptions {
    bool backCoverAtStart = false;
    double bleedMm = 0;
    bool coverAtEnd = false;
    /// Drawn only with a bleed above 0.
    bool cropMarks = false;
    bool forceBackCover = false;
    double imageDpi = 300;
    bool includeBackCover = true;
    bool includeCover = true;
    /// Below 95 every PNG also becomes an opaque JPEG.
    int jpegQuality = 95;
    /// Called on the thread that started the build, in build order.
    PdfProgressCallback onProgress;
    /// Called once, on the thread that started the build, before the build
    /// finishes: every scene page whose text does not fit (none: empty).
    PdfTextCutsCallback onTextCuts;
    int padToPages = 0;
    /// A page format name used instead of the book's own.
    std::optional<QString> pageFormat;
    /// Below 1 counts as 1.
    int pageMultiple = 1;
    QList<PublisherEntry> publisherCatalogue;
    /// Blank takes the default heading.
    QString publisherHeading;
    bool publisherShowCovers = false;
    PdfCoverResolver resolvePublisherCover;
    bool showPageNumbers = true;
    std::optional<double> trimHeightMm;
    std::optional<double> trimWidthMm;
};

/// The settings of a single-page cover document.
struct PdfCoverOptions {
    /// A coloured frame of `frameMm` around the page content.
    bool bleed = false;
    bool includeBack = true;
    bool includeCover = true;
    std::optional<int> pageHeightMm;
    std::optional<int> pageWidthMm;
    double frameMm = 0;
    Project project{};
    QString publisherName;
    PdfFileForName fileForName;
};

/// The settings of a wrap cover (back, spine and front on one sheet).
struct PdfWrapCoverOptions {
    int pageCount = 0;
    Project project{};
    QString publisherName;
    PdfFileForName fileForName;
    std::optional<double> spineWidthMm;
    double bleedMm = 0;
    double caliperMm = 0.12;
    std::optional<double> trimWidthMm;
    std::optional<double> trimHeightMm;
};
