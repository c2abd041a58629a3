#pragma once

#include "data/schema/tables.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

/// The optional values of a new scene or slot image version.
struct ImageVersionOptions {
    /// With its dot; JPEG bytes always get ".jpg".
    QString extension = QStringLiteral(".png");
    /// Re-encode non-JPEG bytes as JPEG (quality 90, transparency onto white).
    bool lossy = false;
    QString prompt;
    std::optional<QString> setId;
    QString style;
};

/// One (scene, image set) combination that a book's image versions use.
struct SceneSetMembership {
    QString sceneId;
    std::optional<QString> setId;

    bool operator==(const SceneSetMembership&) const = default;
};

/// A book's pictures: the image versions of its scenes, its stored image
/// files, its image sets, and the tray with the image versions of the
/// book-level slots.
class ImageStore {
public:
    virtual ~ImageStore() = default;

    // Scene image versions and book image files. Files are written before
    // their rows and deleted after them.
    virtual ImageVersion addImageVersion(const QString& bookId, const QString& sceneId, const QByteArray& bytes,
                                         const QString& source, const ImageVersionOptions& options = {}) = 0;
    virtual ImageVersion addImageVersionFromFile(const QString& bookId, const QString& sceneId,
                                                 const QString& path, const QString& source) = 0;
    /// Oldest first.
    virtual std::vector<ImageVersion> loadImageVersions(const QString& sceneId) = 0;
    /// Recompresses the version's file as JPEG; none when nothing changed.
    /// The style reference lists of the book and its image sets follow the
    /// new file name in the same transaction.
    virtual std::optional<ImageVersion> convertImageVersionToJpg(const QString& bookId, const ImageVersion& version,
                                                                 bool printQuality) = 0;
    virtual void deleteImageVersion(const QString& bookId, const ImageVersion& version) = 0;
    /// Stores `<baseName><ext>`, keeping the replaced file as `<baseName>_prev<ext>`; returns the name.
    virtual QString saveImageBytes(const QString& bookId, const QString& baseName, const QByteArray& bytes,
                                   bool lossy = false) = 0;
    virtual QString importImageFile(const QString& bookId, const QString& baseName, const QString& sourcePath) = 0;
    /// The path of an existing stored file, none otherwise.
    virtual std::optional<QString> resolveImage(const QString& bookId, const std::optional<QString>& fileName) = 0;

    // Image sets.
    virtual std::vector<ImageSet> loadImageSets(const QString& bookId) = 0;
    virtual ImageSet upsertImageSet(const ImageSet& set) = 0;
    virtual void deleteImageSet(const QString& bookId, const QString& setId) = 0;
    virtual void setImageVersionSet(const QString& versionId, const std::optional<QString>& setId) = 0;
    virtual std::vector<SceneSetMembership> loadSceneSetMembership(const QString& bookId) = 0;

    // Tray items and the image versions of book-level slots.
    /// Newest first.
    virtual std::vector<BookAsset> loadAssets(const QString& bookId) = 0;
    virtual BookAsset addNoteAsset(const QString& bookId, const QString& note, const QString& title) = 0;
    virtual BookAsset addDocumentAsset(const QString& bookId, const QString& sourcePath, const QString& title) = 0;
    virtual BookAsset addImageAssetFromFile(const QString& bookId, const QString& sourcePath, bool convertTiff,
                                            const QString& group, const QString& title) = 0;
    virtual BookAsset addImageAssetFromBytes(const QString& bookId, const QByteArray& bytes, const QString& group,
                                             const QString& title) = 0;
    virtual BookAsset updateAsset(const BookAsset& asset) = 0;
    virtual void deleteAsset(const BookAsset& asset) = 0;
    /// Rewrites a TIFF picture as PNG; the given item when nothing was done.
    virtual BookAsset convertAssetToPng(const BookAsset& asset) = 0;
    /// The document's path (not checked for existence); none without a document.
    virtual std::optional<QString> assetDocumentFile(const BookAsset& asset) = 0;
    virtual AssetImageVersion addAssetImageVersion(const QString& bookId, const QString& slot,
                                                   const QByteArray& bytes, const QString& source,
                                                   const ImageVersionOptions& options = {}) = 0;
    virtual AssetImageVersion addAssetImageVersionFromFile(const QString& bookId, const QString& slot,
                                                           const QString& path, const QString& source) = 0;
    /// Newest first.
    virtual std::vector<AssetImageVersion> loadAssetImageVersions(const QString& bookId, const QString& slot) = 0;
    virtual void setAssetImageVersionSet(const QString& versionId, const std::optional<QString>& setId) = 0;
    virtual void deleteAssetImageVersion(const QString& bookId, const AssetImageVersion& version) = 0;
};
