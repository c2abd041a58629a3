// The front and back cover: their stored versions and which one is current,
// imports and pastes, and the image jobs that paint them (by prompt, as
// candidates, as drafts, or as one panorama cut into both sides).

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_files.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_cover_rules.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QByteArray>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <vector>

namespace coverrules {

const QString kCoverMatchingLine = QStringLiteral(
    "Eines der beigefügten Bilder ist das Titelbild desselben Buchs: Übernimm daraus Farbpalette, Licht, "
    "Zeichenstil und Umgebung, damit Vorder- und Rückseite zusammenpassen. Wiederhole nicht dasselbe Motiv "
    "und übernimm keine Schrift aus dem Titelbild.");

bool panoramaMeasuresValid(double heightMm, double widthMm, double spineMm)
{
    return std::isfinite(heightMm) && std::isfinite(widthMm) && std::isfinite(spineMm) && heightMm > 0 &&
           widthMm > 0 && spineMm >= 0;
}

QString panoramaSizeText(double heightMm, double widthMm, double spineMm, bool highResolution)
{
    const int width = int(std::lround((2 * widthMm + spineMm) * 10));
    const int height = int(std::lround(heightMm * 10));
    return apiSizeString(width, height, highResolution ? 3840 : 1536);
}

double panoramaSideFraction(double widthMm, double spineMm)
{
    return widthMm / (2 * widthMm + spineMm);
}

QString coverCandidateName(int index)
{
    return QStringLiteral("covervar_") + QString::number(index);
}

} // namespace coverrules

// Current pictures and versions ----------------------------------------------

std::optional<QString> BookEditorProvider::existingImageFile(const std::optional<QString>& name)
{
    const std::optional<QString> path = fileForName(name);
    if (!path || !exists(*path))
        return std::nullopt;
    return path;
}

std::optional<QString> BookEditorProvider::coverImage()
{
    return existingImageFile(m_project.coverImageFile);
}

std::optional<QString> BookEditorProvider::backCoverImage()
{
    return existingImageFile(m_project.backCoverImageFile);
}

QFuture<std::vector<AssetImageVersion>> BookEditorProvider::assetImageVersions(const QString& slot)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id, slot] {
                         return repo.loadAssetImageVersions(bookId, slot);
                     })
        .then(this, [self](std::vector<AssetImageVersion> all) {
            std::vector<AssetImageVersion> kept;
            for (AssetImageVersion& version : all)
                if (self->versionInActiveSet(version.setId))
                    kept.push_back(std::move(version));
            return kept;
        });
}

QFuture<void> BookEditorProvider::activateAssetFile(const QString& slot, const QString& fileName, bool isGenerated,
                                                    const QString& prompt)
{
    if (isBackSlot(slot))
        return writeProject([fileName](Project& p) { p.backCoverImageFile = fileName; });
    return writeProject([fileName, isGenerated, prompt](Project& p) {
        p.coverImageFile = fileName;
        // A book without style reference takes its cover as one.
        if (!p.styleReferenceFile)
            p.styleReferenceFile = fileName;
        if (isGenerated) {
            p.coverPrompt = prompt;
            p.coverStyle = p.stylePrompt;
        }
    });
}

QFuture<AssetImageVersion> BookEditorProvider::recordAssetVersion(const QString& slot, const QByteArray& bytes,
                                                                  const QString& source, const QString& prompt)
{
    const bool generated = source == QLatin1String("generate") || source == QLatin1String("edit");
    ImageVersionOptions options;
    options.prompt = prompt;
    options.style = m_project.stylePrompt;
    // Imported and pasted pictures keep their format.
    options.lossy = generated && enumFromName<ImageResolution>(m_project.imageResolution) != ImageResolution::high;
    options.setId = m_project.activeImageSetId;
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, bytes, source, options] {
            return repo.addAssetImageVersion(bookId, slot, bytes, source, options);
        })
        .then(this,
              [self, slot, generated, prompt](const AssetImageVersion& version) {
                  self->evict(version.fileName);
                  return self->activateAssetFile(slot, version.fileName, generated, prompt).then([version] {
                      return version;
                  });
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::activateAssetVersion(const QString& slot, const AssetImageVersion& version)
{
    if (isLocked())
        return readyVoid();
    evict(version.fileName);
    return activateAssetFile(slot, version.fileName);
}

QFuture<void> BookEditorProvider::deleteAssetVersion(const QString& slot, const AssetImageVersion& version)
{
    if (isLocked())
        return readyVoid();
    const std::optional<QString>& current = isBackSlot(slot) ? m_project.backCoverImageFile : m_project.coverImageFile;
    const bool wasCurrent = current == version.fileName;
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, version] {
            repo.deleteAssetImageVersion(bookId, version);
            return repo.loadAssetImageVersions(bookId, slot);
        })
        .then(this,
              [self, slot, version, wasCurrent](const std::vector<AssetImageVersion>& remaining) {
                  self->evict(version.fileName);
                  if (!wasCurrent) {
                      emit self->changed();
                      return readyVoid();
                  }
                  // Newest first, over every image set.
                  if (!remaining.empty())
                      return self->activateAssetFile(slot, remaining.front().fileName);
                  const bool back = self->isBackSlot(slot);
                  return self->writeProject([back](Project& p) {
                      (back ? p.backCoverImageFile : p.coverImageFile) = std::nullopt;
                  });
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::setAssetContentTemplate(const QString& slot,
                                                          const std::optional<AssetImageVersion>& version)
{
    if (isLocked())
        return readyVoid();
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    const bool back = isBackSlot(slot);
    return writeProject([back, id](Project& p) { (back ? p.backTemplateVersionId : p.coverTemplateVersionId) = id; });
}

QFuture<std::optional<QString>> BookEditorProvider::assetTemplateFile(const QString& slot)
{
    const std::optional<QString> id = isBackSlot(slot) ? m_project.backTemplateVersionId
                                                       : m_project.coverTemplateVersionId;
    if (!id)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id, slot] {
                         return repo.loadAssetImageVersions(bookId, slot);
                     })
        .then(this, [self, id](const std::vector<AssetImageVersion>& versions) {
            for (const AssetImageVersion& version : versions)
                if (version.id == *id)
                    return self->fileForName(version.fileName);
            return std::optional<QString>();
        });
}

QFuture<void> BookEditorProvider::adoptCurrentAsset(const QString& slot)
{
    if (isLocked())
        return readyVoid();
    const std::optional<QString> name = isBackSlot(slot) ? m_project.backCoverImageFile : m_project.coverImageFile;
    const std::optional<QString> path = fileForName(name);
    if (!name || name->isEmpty() || !path)
        return readyVoid();
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, name = *name, path = *path] {
            for (const AssetImageVersion& version : repo.loadAssetImageVersions(bookId, slot))
                if (version.fileName == name)
                    return std::optional<QByteArray>();
            if (!QFileInfo::exists(path))
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(repofiles::readFile(path));
        })
        .then(this,
              [self, slot](const std::optional<QByteArray>& bytes) {
                  if (!bytes)
                      return readyVoid();
                  // A copy under a new version name becomes current.
                  return self->recordAssetVersion(slot, *bytes, QStringLiteral("import")).then([](AssetImageVersion) {
                  });
              })
        .unwrap();
}

// Imports and pastes ---------------------------------------------------------

QFuture<void> BookEditorProvider::setAssetFromFile(const QString& slot, const QString& path)
{
    if (isLocked())
        return readyVoid();
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, path, setId = m_project.activeImageSetId] {
            AssetImageVersion version = repo.addAssetImageVersionFromFile(bookId, slot, path, QStringLiteral("import"));
            if (setId) {
                repo.setAssetImageVersionSet(version.id, setId);
                version.setId = setId;
            }
            return version;
        })
        .then(this,
              [self, slot](const AssetImageVersion& version) {
                  self->evict(version.fileName);
                  return self->activateAssetFile(slot, version.fileName);
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::setAssetFromBytes(const QString& slot, const QByteArray& bytes)
{
    if (isLocked())
        return readyVoid();
    return recordAssetVersion(slot, bytes, QStringLiteral("paste")).then([](AssetImageVersion) {});
}

QFuture<void> BookEditorProvider::setCoverFromFile(const QString& path)
{
    return setAssetFromFile(QStringLiteral("cover"), path);
}

QFuture<void> BookEditorProvider::setCoverFromBytes(const QByteArray& bytes)
{
    return setAssetFromBytes(QStringLiteral("cover"), bytes);
}

QFuture<void> BookEditorProvider::setBackCoverFromFile(const QString& path)
{
    return setAssetFromFile(QStringLiteral("back"), path);
}

QFuture<void> BookEditorProvider::setBackCoverFromBytes(const QByteArray& bytes)
{
    return setAssetFromBytes(QStringLiteral("back"), bytes);
}

QFuture<void> BookEditorProvider::setCoverFromCandidate(const QString& file, const QString& prompt)
{
    if (isLocked())
        return readyVoid();
    auto self = shared_from_this();
    return setCoverFromFile(file)
        .then(this,
              [self, prompt] {
                  if (prompt.trimmed().isEmpty())
                      return readyVoid();
                  return self->writeProject([prompt](Project& p) {
                      p.coverPrompt = prompt;
                      p.coverStyle = p.stylePrompt;
                  });
              })
        .unwrap();
}

QFuture<std::optional<QString>> BookEditorProvider::importBackCoverLogo(const QString& path)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, path] {
            return repo.importImageFile(bookId, QStringLiteral("back_logo"), path);
        })
        .then(this, [self](QFuture<QString> stored) {
            if (bookeditor::failureOf(stored))
                return std::optional<QString>();
            const QString name = stored.result();
            self->evict(name);
            return std::optional<QString>(name);
        });
}

// Job flags ------------------------------------------------------------------

void BookEditorProvider::cancelCoverGeneration()
{
    if (!m_generatingCover)
        return;
    m_coverCancelRequested = true;
    emit changed();
}

void BookEditorProvider::cancelBackCoverGeneration()
{
    if (!m_generatingBackCover)
        return;
    m_backCoverCancelRequested = true;
    emit changed();
}
