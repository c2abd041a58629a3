#pragma once

// The open book's tray ("Ablage"), the questions about its image sets (what
// a set holds, what a restyle would redraw and cost), its storage totals and
// the clean-up of stored pictures.

#include "providers/book_editor/book_controller_base.h"
#include "data/project_repository.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AiUsageProvider;
class TimerSource;

class BookTrayController : public BookController<BookTrayController> {
public:
    BookTrayController(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                       RepositoryExecutor& executor, TimerSource& timers);
    ~BookTrayController();

    // The tray.
    /// Opens a file with the desktop's program for it: none when it opened, else the message to show.
    using DocumentOpener = std::function<std::optional<QString>(const QString& path)>;
    /// Replaces the desktop opener (the default hands the file to QDesktopServices).
    void setDocumentOpener(DocumentOpener opener) { m_documentOpener = std::move(opener); }
    /// Reads the tray once, on first use; later calls do nothing.
    QFuture<void> ensureAssetsLoaded();
    bool assetsLoaded() const { return m_assetsLoaded; }
    /// The tray, newest additions first.
    std::vector<BookAsset> assets() const { return m_assets; }
    QFuture<void> addAssetDocument(const QString& path);
    /// A TIFF file becomes a PNG unless `convertTiff` is false.
    QFuture<void> addAssetImageFromFile(const QString& path, bool convertTiff = true, const QString& group = {},
                                        const QString& title = {});
    QFuture<void> addAssetImageFromBytes(const QByteArray& bytes, const QString& group = {},
                                         const QString& title = {});
    /// Nothing when both texts are blank; both are stored trimmed.
    QFuture<void> addAssetNote(const QString& note, const QString& title);
    /// The details to change of a tray item; unset values keep the item's.
    struct AssetDetails {
        std::optional<QString> title;
        std::optional<QString> note;
        std::optional<QString> group;
        std::optional<DateTime> createdAt;
    };
    QFuture<void> updateAssetDetails(const BookAsset& asset, const AssetDetails& details);
    QFuture<void> deleteAsset(const BookAsset& asset);
    /// Rewrites a TIFF picture as PNG; notifies also when nothing changed.
    QFuture<void> convertAssetToPng(const BookAsset& asset);
    /// The item's picture when it is on disk (asked anew on every call).
    std::optional<QString> assetImage(const BookAsset& asset) const;
    /// Opens the item's document: none when it opened, else the message to show.
    /// Files that could run code are refused.
    QFuture<std::optional<QString>> openAssetDocument(const BookAsset& asset);
    /// Turns the picture into a colouring page and adds it to the tray.
    QFuture<void> createColoringAssetFromFile(const QString& file);
    /// Appends a scene made from the item; its id, or an empty text on a locked book.
    QFuture<QString> createSceneFromAsset(const BookAsset& asset);

    // Image set queries, counts and cost.
    /// Files of one group of an image set's pictures.
    struct ImageGroup {
        QStringList files;
        QString group;
        bool operator==(const ImageGroup&) const = default;
    };
    /// A subject's picture in another image set, with that set's name.
    struct ReferenceElsewhere {
        ReferenceImage ref;
        QString setName;
    };
    /// None until the membership map was loaded; the standard set also has the pictures without set.
    std::optional<bool> sceneHasImageInSet(const QString& sceneId, const ImageSet& set) const;
    int imageCountForSet(const ImageSet& set) const;
    /// The scene's newest version of the set (no existence test).
    QFuture<std::optional<QString>> sceneImageForSet(const QString& sceneId, const ImageSet& set);
    /// The pictures that carry the set's id, by group.
    QFuture<std::vector<ImageGroup>> imagesForSet(const QString& setId);
    QFuture<std::optional<QString>> imageSetThumbnailFile(const QString& setId);
    /// None for none, an unknown id or a blank name.
    std::optional<QString> imageSetName(const std::optional<QString>& id) const;
    /// Empty when the subject already has a picture in the active set.
    QFuture<std::vector<ReferenceElsewhere>> referenceImagesElsewhere(const QString& ownerId);
    bool activeSetIsVariant() const;
    bool activeSetIsColouringBook() const;
    bool activeSetMissingStyleRefs();
    int restyleableSceneCount() const;
    int restyleSubjectRefCount();
    int restyleStyleRefCount();
    int restyleCoverCount();
    /// Scenes, subject pictures and covers; style references are not counted.
    int restyleJobCount();
    int regenerableSceneCount() const;
    int styleRefRecomputeSourceCount();
    /// US dollars of one picture at the book's resolution.
    double imageApproxCostUsd() const;
    /// "ca. N Bilder (≈ price KI-Kosten)" at the book's resolution.
    QString restyleCostEstimate(const AiUsageProvider* usage);
    /// The pictures the running restyle produced, in order (no existence test).
    QStringList restyledImages() const;
    std::vector<ImageGroup> restyledImageGroups() const;
    /// Empty while no batch runs.
    QString restyleQualityLabel() const;
    std::optional<QString> lastRestyledImage() const;

    // Storage totals and clean-up.
    /// Where a deletable stored image comes from, in the clean-up's order.
    enum class CleanupSource { sceneVersion, coverVersion, backVersion, bookAsset };
    /// One stored image the user may delete to free space.
    struct CleanupImage {
        CleanupSource source = CleanupSource::sceneVersion;
        QString id;
        QString fileName;
        QString file;
        qint64 bytes = 0;
        std::optional<QString> sceneId;
        QString sceneTitle;
        int pageNumber = 0;
        std::optional<ImageVersion> version;
        std::optional<AssetImageVersion> assetVersion;
        std::optional<QString> assetKind;
        std::optional<BookAsset> asset;
        /// The source's name, ":" and the id; selections are kept by it.
        QString key() const;
    };
    /// Bytes of the image files directly in the book's folder.
    QFuture<qint64> totalImageBytes();
    /// Bytes of every file under the book's folder; callers within 30 s share one walk.
    QFuture<qint64> storageBytes();
    /// Older scene, cover and back cover versions and tray pictures; loads the tray first.
    QFuture<std::vector<CleanupImage>> collectCleanupImages();
    /// Deletes the items in order; the file names deleted (none on a locked book).
    /// `deletedSoFar`, when given, collects the names as they go, also when a later deletion fails.
    QFuture<QStringList> deleteCleanupImages(const std::vector<CleanupImage>& items,
                                             std::shared_ptr<QStringList> deletedSoFar = {});

private:
    // The provider re-reads the tray with the book's rows after a pulled change.
    friend class BookEditorProvider;

    /// Puts a stored tray item in place of the one with its id, or in front.
    void placeAsset(const BookAsset& asset);
    /// Style reference names of both book columns and of every image set.
    QSet<QString> styleReferenceNamesAnywhere() const;
    QFuture<void> deleteSlotVersionForCleanup(const CleanupImage& item);

    TimerSource& m_timers;

    std::vector<BookAsset> m_assets;
    bool m_assetsLoaded = false;
    DocumentOpener m_documentOpener;
    /// The storage walk callers share; when it was started.
    struct StorageShare;
    std::shared_ptr<StorageShare> m_storageShare;
    std::optional<QDateTime> m_storageComputedAt;
};
