#pragma once

// The open book's image sets: the standard set, names, creating, renaming,
// deleting and switching (which brings the chosen set's pictures into the
// scenes, covers, subjects and style references), which scenes have a
// picture in which set, and restyling: redrawing the book into a new set or
// filling the active set with the machinery.

#include "providers/book_editor/book_controller_base.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QByteArray>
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

class BookImageSetsController : public BookController<BookImageSetsController> {
public:
    using BookController::BookController;

    // Reading.
    std::vector<ImageSet> imageSets() const { return m_imageSets; }
    std::optional<ImageSet> activeImageSet() const;
    bool versionInActiveSet(const std::optional<QString>& setId) const;

    /// Reloads which scenes have pictures in which image set, then notifies;
    /// a failed read keeps the old map.
    QFuture<void> refreshSetImageCounts();
    /// Scene ids with a picture per image set id (none: pictures without set); none until loaded.
    const std::optional<std::map<std::optional<QString>, QSet<QString>>>& setSceneIds() const { return m_setSceneIds; }

    /// The book has at most this many image sets, the standard set included.
    static constexpr int kMaxImageSets = 10;
    static bool isStandardSet(const ImageSet& set);
    std::optional<QString> activeImageSetId() const { return m_project.activeImageSetId; }
    /// The standard set's id; creates the set when missing and files the
    /// current pictures without set into it on every call. No notification.
    QFuture<std::optional<QString>> ensureStandardSet();
    /// A new empty set (after the standard set); none on a locked or full book.
    QFuture<std::optional<ImageSet>> createImageSet(ColorMode colorMode, const QString& name,
                                                    const QString& styleLabel, const QString& stylePrompt);
    /// The name to store for a wished name: trimmed, then " (2)" … " (99)" when taken.
    QString uniqueImageSetName(const QString& name, const std::optional<QString>& exceptId = std::nullopt) const;
    bool imageSetNameExists(const QString& name) const;
    QFuture<void> renameImageSet(const QString& id, const QString& name);
    /// Deletes a set other than the standard set, with its scene pictures.
    QFuture<void> deleteImageSet(const QString& id);
    /// Makes the set (or no set, for none) active and brings its pictures in;
    /// one book write and one notification.
    QFuture<void> switchImageSet(const std::optional<QString>& id);

    // Restyling a book into a new image set and within the active set.
    /// The tier of a running restyle, for views; requests never read it.
    std::optional<ImageResolution> restyleResolution() const { return m_restyleResolution; }
    /// Redraws the book's style references, subject pictures, covers and
    /// pages into a new set (edit mode, or anew from a description when
    /// `regenerate`), then makes the set active, also after a cancel. None when
    /// nothing was started (locked, a batch runs, regenerate without
    /// describer, ten sets). The describer must outlive the run.
    QFuture<std::optional<ImageSet>> createImageSetByRestyle(ColorMode colorMode, bool includeCovers,
                                                             bool includeSubjects, bool keepComposition,
                                                             const QString& name, ImageResolution quality,
                                                             bool regenerate, const QString& styleLabel,
                                                             const QString& stylePrompt,
                                                             const ImageDescriber* describer);
    /// Redraws, one by one, the pages without a picture in the active variant set; the count drawn.
    QFuture<int> restyleMissingScenesInActiveSet();
    /// Redraws the standard set's style references into the active variant set; the count made.
    QFuture<int> restyleStyleRefsForActiveSet(const ImageDescriber* describer, bool force = false);
    /// Redraws a subject picture of another set in the active set's style and makes it the subject's picture.
    QFuture<bool> restyleReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                                const ReferenceImage& reference, const ImageDescriber* describer);
    /// Copies a subject picture of another set unchanged into the active set.
    QFuture<void> adoptReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                              const ReferenceImage& reference);
    /// Draws every scene with a text or an illustration idea anew in the current
    /// style, as one batch in scene order; the number of scenes that got a picture.
    QFuture<int> regenerateAllInStyle();
    /// One redrawn sample with the given settings; nothing is stored. None when refused or failed.
    QFuture<std::optional<QByteArray>> restyleTestImage(ColorMode colorMode, bool preferStyleRef,
                                                        bool keepComposition, ImageResolution quality,
                                                        bool regenerate, const QString& stylePrompt,
                                                        const ImageDescriber* describer);
    /// "Entwurf", "Standard" or "Druckqualität": the running restyle's tier, else the book's.
    QString restyleTierLabel() const;
    QString restyleStyleLabel() const { return m_restyleStyleLabel; }
    QString restyleStatus() const { return m_restyleStatus; }
    QString restyleStage() const { return m_restyleStage; }
    std::optional<QString> lastRestyleSummary() const { return m_lastRestyleSummary; }
    /// Pictures made by the last restyle, in order of completion, with their group names.
    QStringList restyledFiles() const { return m_restyledFiles; }
    QHash<QString, QString> restyledFileGroups() const { return m_restyledFileGroups; }
    std::optional<QString> lastRestyledFile() const { return m_lastRestyledFile; }

private:
    // The style reference writes keep the active set's row in step.
    friend class BookEditorProvider;
    friend class BookReferencesController;

    /// Switches sets; scenes whose picture is one of `deletedFiles` are cleared.
    QFuture<void> switchImageSetClearing(const std::optional<QString>& id, const QSet<QString>& deletedFiles);
    /// Puts a stored set row into the list: replaced by id, else first or last.
    void placeImageSet(const ImageSet& set, bool first);
    std::optional<ImageSet> heldImageSet(const std::optional<QString>& id) const;
    std::optional<ImageSet> lastStandardSet() const;

    // Restyling into a new image set and within the active set.
    /// One restyle job's request context and drawing mode.
    struct RestyleJob {
        ImageJobContext context;
        bool regenerate = false;
        bool keepComposition = true;
        const ImageDescriber* describer = nullptr;
        bool redraws() const { return regenerate && describer; }
    };
    struct RestylePlan;
    bool restyleRefused() const;
    QString restyleTierLabelOf(const RestyleJob& job) const;
    void setRestyleStatus(const QString& text);
    void setRestyleStage(const QString& text);
    void markRestyled(const QString& fileName, const QString& group);
    /// Counts as a running batch of `total` items from now; notifies.
    void startRestyleBatch(int total);
    /// Back to idle: batch counters, view fields; notifies.
    void endRestyleRun();
    QFuture<QString> describeContent(const QString& source, bool detailed, const RestyleJob& job);
    QFuture<QByteArray> produceRestyled(const QString& source, const ImageSet& set, const RestyleJob& job,
                                        bool detailedContent = false, const QStringList& extraRefs = {});
    /// The prompt a restyled picture is stored with.
    QString restyleStoredPrompt(const ImageSet& set, const RestyleJob& job) const;
    QFuture<std::optional<QString>> restyleStyleRef(const QString& source, const ImageSet& set,
                                                    const RestyleJob& job);
    QFuture<std::optional<QString>> restyleReference(const QString& kind, const QString& ownerId,
                                                     const QString& source, const ImageSet& set,
                                                     const RestyleJob& job);
    QFuture<std::optional<QString>> restyleAsset(const QString& slot, const QString& source, const ImageSet& set,
                                                 const RestyleJob& job);
    QFuture<std::optional<QString>> restyleOneInBatch(const Scene& scene, const ImageSet& set,
                                                      const QStringList& refs,
                                                      const std::optional<QString>& sourceOverride,
                                                      const RestyleJob& job);
    /// Stores a restyled picture on the worker; its file name.
    using RestyleStore = std::function<QString(ProjectRepository&, const QByteArray&)>;
    /// One item: nothing once cancelled; drawn, scaled for print, stored, recorded under `group`.
    QFuture<std::optional<QString>> restyleItem(const QString& source, const ImageSet& set, const RestyleJob& job,
                                                bool detailedContent, const QStringList& extraRefs, bool showStages,
                                                const QString& group, RestyleStore store);
    ImageVersionOptions restyleVersionOptions(const ImageSet& set, const RestyleJob& job) const;
    /// An item's failure becomes the batch's error (a cancel refusal none) and the item's result none.
    QFuture<std::optional<QString>> keepRestyleItemError(QFuture<std::optional<QString>> item);
    /// "Seite n[: title]" of a scene; `fallback` when it left the list.
    QString restylePageStatus(const Scene& scene, const QString& fallback) const;
    /// Paths of the linked subjects' pictures named in `ownerFiles` that exist: characters, places, objects; at most 4.
    QStringList restylePageRefs(const QString& sceneId, const QHash<QString, QString>& ownerFiles);
    QFuture<std::optional<ImageSet>> runRestyleInto(const ImageSet& set, const RestyleJob& job,
                                                    std::shared_ptr<RestylePlan> plan);
    QFuture<void> pointSubjectTo(const QString& kind, const QString& ownerId, const QString& fileName);

    std::optional<std::map<std::optional<QString>, QSet<QString>>> m_setSceneIds;

    // Restyling.
    /// Views read a running restyle's tier here; requests carry their own context.
    std::optional<ImageResolution> m_restyleResolution;
    /// From a restyle's start to its end, the preparing steps included.
    bool m_restyleRunning = false;
    QString m_restyleStyleLabel;
    QString m_restyleStatus;
    QString m_restyleStage;
    std::optional<QString> m_lastRestyleSummary;
    /// File names of the pictures the running restyle produced, their groups, the newest one.
    QStringList m_restyledFiles;
    QHash<QString, QString> m_restyledFileGroups;
    std::optional<QString> m_lastRestyledFile;
};
