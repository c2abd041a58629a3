#pragma once

// The open book's front and back cover, the pictures of its special pages
// (publisher, author and dedication page, the author photo) and the covers of
// the other books in the publisher programme.

#include "providers/book_editor/book_controller_base.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QByteArray>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookCoversController : public BookController<BookCoversController> {
public:
    using BookController::BookController;

    // Cover, back cover and special page images. The cover slots are "cover"
    // and "back" (any other text means the back cover); every new picture of a
    // slot becomes a stored version in the active image set and at once the
    // slot's current image. One job per side runs at a time; the panorama
    // takes both sides. Cancelling aborts the job's request, frees its sides
    // at once and stores nothing of it.
    std::optional<QString> coverImage();
    std::optional<QString> backCoverImage();
    bool isGeneratingCover() const { return m_coverJob.has_value(); }
    bool isGeneratingBackCover() const { return m_backCoverJob.has_value(); }
    /// The slot's versions that count for the active image set, newest first.
    QFuture<std::vector<AssetImageVersion>> assetImageVersions(const QString& slot);
    QFuture<void> activateAssetVersion(const QString& slot, const AssetImageVersion& version);
    /// When the version was current, the newest remaining one of the slot (any set) takes its place.
    QFuture<void> deleteAssetVersion(const QString& slot, const AssetImageVersion& version);
    QFuture<void> setAssetContentTemplate(const QString& slot, const std::optional<AssetImageVersion>& version);
    /// Files a current picture that no version holds as a version of its own.
    QFuture<void> adoptCurrentAsset(const QString& slot);
    QFuture<void> setCoverFromFile(const QString& path);
    QFuture<void> setCoverFromBytes(const QByteArray& bytes);
    QFuture<void> setBackCoverFromFile(const QString& path);
    QFuture<void> setBackCoverFromBytes(const QByteArray& bytes);
    QFuture<void> setCoverFromCandidate(const QString& file, const QString& prompt);
    /// `excluded`: reference paths the user unticked.
    QFuture<void> generateCover(const QString& prompt, const QSet<QString>& excluded = {});
    QFuture<void> generateBackCover(const QString& prompt, const QSet<QString>& excluded = {});
    /// Without a current picture of the side this generates one instead.
    QFuture<void> editCover(const QString& prompt, const AssetEditOptions& options = {});
    QFuture<void> editBackCover(const QString& prompt, const AssetEditOptions& options = {});
    void cancelCoverGeneration();
    void cancelBackCoverGeneration();
    /// Candidates "covervar_<i>", made one after the other; no versions.
    QFuture<QStringList> generateCoverCandidates(const QString& prompt, int count);
    /// One picture over back, spine and front (millimetres of the front and the
    /// spine), cut into the back cover (left strip) and the front cover (right).
    QFuture<void> generatePanoramaWrap(const QString& prompt, double heightMm, double widthMm, double spineMm);
    /// A quick draft picture of the slot; returned, not stored (but counted).
    QFuture<QByteArray> assetSample(const QString& slot, const QString& prompt,
                                    std::optional<bool> useCover = std::nullopt);
    QFuture<void> adoptAssetSample(const QString& slot, const QByteArray& bytes, const QString& prompt);
    /// The stored file name, or none on any failure.
    QFuture<std::optional<QString>> importBackCoverLogo(const QString& path);

    std::optional<QString> specialPageImage(SpecialPageKind kind);
    std::optional<QString> specialPageStyleRef(SpecialPageKind kind);
    std::optional<QString> authorPhotoImage();
    BookFont specialPageFont() const;
    bool isGeneratingSpecialPage() const { return m_generatingSpecialPage; }
    /// True when a new page image was stored; a failure is kept for takeLastBatchError().
    QFuture<bool> generateSpecialPageImage(SpecialPageKind kind);
    /// Unlinks the page image; the file stays.
    QFuture<void> clearSpecialPageImage(SpecialPageKind kind);
    QFuture<void> setSpecialPageStyleRefFromFile(SpecialPageKind kind, const QString& path);
    QFuture<void> setSpecialPageStyleRefFromBytes(SpecialPageKind kind, const QByteArray& bytes);
    QFuture<void> setSpecialPageUseImage(SpecialPageKind kind, bool use);
    QFuture<void> setAuthorPhotoFromFile(const QString& path);

    // Covers of the other books in the publisher programme.
    /// The stored file of another book's image (by that book's id and file
    /// name); none when there is none or the file is gone.
    QFuture<std::optional<QString>> resolveBookImage(const QString& bookId, const std::optional<QString>& fileName);

private:
    // Cover, back cover and special page jobs.
    struct AssetRequest;
    std::optional<RunningJob>& assetJob(bool back) { return back ? m_backCoverJob : m_coverJob; }
    /// One new job holding the sides and notifies.
    RunningJob beginAssetJob(bool front, bool back);
    bool assetJobRunning(bool back, int jobId) const;
    /// Frees the sides the job still holds and notifies once it has ended,
    /// passing its failure on; a job cancelled meanwhile ends quietly.
    QFuture<void> endAssetJob(QFuture<void> job, int jobId);
    void cancelAssetSide(bool back);
    QFuture<AssetImageVersion> recordAssetVersion(const QString& slot, const QByteArray& bytes, const QString& source,
                                                  const QString& prompt = {});
    QFuture<void> activateAssetFile(const QString& slot, const QString& fileName, bool isGenerated = false,
                                    const QString& prompt = {});
    QFuture<std::optional<QString>> assetTemplateFile(const QString& slot);
    /// Files and prompt of a request for the slot: content template, cover (back
    /// cover matching the front), references.
    QFuture<AssetRequest> assetRequest(const QString& slot, const QString& prompt, const QSet<QString>& excluded,
                                       bool withTemplate, std::optional<bool> useCover);
    /// Edit with the files, or generate from the prompt alone without any.
    QFuture<QByteArray> sendAssetRequest(const AssetRequest& request, const ImageRequestOptions& options = {},
                                         const ImageJobContext& job = {});
    /// Requests candidate `index` and those after it, one after the other, while the job runs.
    QFuture<void> nextCoverCandidate(int index, int count, const QString& prompt, const QStringList& references,
                                     std::shared_ptr<QStringList> files, const RunningJob& job);
    QFuture<void> generateAsset(const QString& slot, const QString& prompt, const QSet<QString>& excluded);
    QFuture<void> editAsset(const QString& slot, const QString& prompt, const AssetEditOptions& options);
    QFuture<void> setAssetFromFile(const QString& slot, const QString& path);
    QFuture<void> setAssetFromBytes(const QString& slot, const QByteArray& bytes);
    /// Evicts the name a worker stored and writes it into the book row.
    QFuture<void> linkStoredImage(QFuture<QString> stored, std::function<void(Project&, const QString&)> link);

    std::optional<RunningJob> m_coverJob;
    std::optional<RunningJob> m_backCoverJob;
    bool m_generatingSpecialPage = false;
};
