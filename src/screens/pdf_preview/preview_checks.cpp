/*
 * Builds the file names offered for a saved preview and counts pictures too coarse for print. A
 * cover preview joins a base name and the name of the chosen part; other previews take the
 * caller's name first and fall back to the book title. Of these sources, the title alone has
 * forbidden characters replaced. The resolution count asks a callback for each scene's image path
 * and compares the picture's width with the page width. No state is kept between calls.
 */
#include "screens/pdf_preview/preview_checks.h"

#include "records/tables.h"
#include "widgets/widget_texts.h"

#include <QFile>
#include <QImageReader>

namespace previewchecks {

QString fileBaseFromTitle(const QString& title)
{
    QString base = title;
    // Replacing one for one keeps the length: "Who? Me/You" becomes "Who_ Me_You".
    for (const QChar c : QStringLiteral("<>:/\\|?*\""))
        base.replace(c, QLatin1Char('_'));
    base = base.trimmed();
    return base.isEmpty() ? QStringLiteral("Kinderbuch") : base;
}

QString coverPartName(CoverSel selection)
{
    switch (selection) {
    case CoverSel::cover:
        return QStringLiteral("Cover");
    case CoverSel::back:
        return uiTexts(nullptr).pdfPreviewCoverSelBack();
    case CoverSel::both:
        return uiTexts(nullptr).pdfPreviewCoverSelBoth();
    case CoverSel::wrap:
        return QStringLiteral("Gesamtcover");
    }
    return QStringLiteral("Cover");
}

QString withPdfSuffix(const QString& path)
{
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf");
}

QString previewFileName(PreviewMode mode, const std::optional<QString>& fileName, const QString& bookTitle,
                        const std::optional<QString>& coverFileBase, CoverSel selection)
{
    if (mode == PreviewMode::cover) {
        QString base = coverFileBase.value_or(QString()).trimmed();
        if (base.isEmpty())
            base = QStringLiteral("Kinderbuch");
        return base + QStringLiteral(" – ") + coverPartName(selection) + QStringLiteral(".pdf");
    }
    const QString given = fileName.value_or(QString()).trimmed();
    if (!given.isEmpty())
        return withPdfSuffix(given);
    return fileBaseFromTitle(bookTitle) + QStringLiteral(".pdf");
}

bool isLowResolution(int pixelWidth, double trimWidthMm)
{
    // A width of zero would divide by zero below, so an unknown page width counts nothing as low.
    if (trimWidthMm <= 0)
        return false;
    // Pixels per inch, at 25.4 mm to the inch. On a 210 mm page 1240 pixels give 149.98 dpi and
    // count as low, while 1241 give 150.1 and do not.
    const double dpi = std::max(0, pixelWidth) / (trimWidthMm / 25.4);
    return dpi < kPrintDpi;
}

int countLowResolution(const QList<Scene>& scenes,
                       const std::function<std::optional<QString>(const std::optional<QString>&)>& fileForName,
                       double trimWidthMm, const std::function<void(int done, int total)>& onProgress)
{
    int count = 0;
    const int n = int(scenes.size());
    for (int i = 0; i < n; ++i) {
        // Comes before the skips, so scenes without a picture advance the progress too; the last
        // call has i = n - 1.
        if (onProgress)
            onProgress(i, n);
        const Scene& scene = scenes[i];
        if (!scene.imageFile || scene.imageFile->isEmpty() || !fileForName)
            continue;
        const std::optional<QString> path = fileForName(scene.imageFile);
        if (!path || !QFile::exists(*path))
            continue;
        QImageReader reader(*path);
        // The header gives the width without decoding the whole picture; a
        // file no reader understands is skipped.
        QSize size = reader.size();
        // Some formats do not tell their size from the header, so the picture is decoded in full
        // as a fallback.
        if (!size.isValid()) {
            const QImage image = reader.read();
            if (image.isNull())
                continue;
            size = image.size();
        }
        if (isLowResolution(size.width(), trimWidthMm))
            ++count;
    }
    return count;
}

} // namespace previewchecks
