/*
 * Checks before an export which named files cannot be found and words a German line for each.
 * Names are resolved through the caller's fileForName and then looked up on disk, scenes first and
 * the book's own pictures after them. Nothing is opened or changed.
 */
#include "services/pdf/export_inventory.h"

#include <QFileInfo>

namespace {

QString inventorySceneName(const Scene& scene, int number)
{
    const QString title = scene.title.trimmed();
    return title.isEmpty() ? QStringLiteral("der Szene %1").arg(number)
                           : QStringLiteral("der Szene %1 „%2“").arg(number).arg(title);
}

} // namespace

QList<MissingExportFile> missingExportFiles(const Project& project, const QList<Scene>& scenes,
                                            const PdfFileForName& fileForName, ExportFileNeeds needs)
{
    QList<MissingExportFile> out;
    const auto missing = [&](const std::optional<QString>& name) {
        // A part without a name was never chosen, so it is not missing.
        if (!name || name->trimmed().isEmpty())
            return false;
        // With an empty fileForName every named file counts as missing. A path to a folder does
        // too, because isFile is asked, not exists.
        const std::optional<QString> path = fileForName ? fileForName(name) : std::nullopt;
        return !path || !QFileInfo(*path).isFile();
    };
    int number = 0;
    for (const Scene& scene : scenes) {
        if (scene.hidden)
            continue;
        // Hidden scenes take no number: with the second of three hidden, the third is reported as
        // scene 2.
        ++number;
        if (needs.pictures && missing(scene.imageFile))
            out << MissingExportFile{*scene.imageFile, QStringLiteral("Bild ") + inventorySceneName(scene, number)};
        if (needs.recordings && missing(scene.audioFile))
            out << MissingExportFile{*scene.audioFile, QStringLiteral("Aufnahme ") + inventorySceneName(scene, number)};
    }
    if (needs.pictures) {
        const std::pair<const std::optional<QString>*, const char*> book[] = {
            {&project.coverImageFile, "Cover"},
            {&project.backCoverImageFile, "Rückseite"},
            {&project.dedicationImageFile, "Bild der Widmung"},
            {&project.authorImageFile, "Foto des Autors"},
            {&project.publisherImageFile, "Bild der Verlagsseite"},
        };
        for (const auto& [name, use] : book)
            if (missing(*name))
                out << MissingExportFile{**name, QString::fromUtf8(use)};
    }
    return out;
}

QString missingExportFileLine(const MissingExportFile& file)
{
    // The two-argument form replaces both places in one pass, so a "%2" inside a scene title stays
    // as it is.
    return QStringLiteral("%1 fehlt: %2").arg(file.use, file.name);
}
