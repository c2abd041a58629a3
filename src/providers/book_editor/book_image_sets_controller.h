#pragma once

// The open book's image sets: the standard set, names, creating, renaming,
// deleting and switching (which brings the chosen set's pictures into the
// scenes, covers, subjects and style references), and which scenes have a
// picture in which set.

#include "providers/book_editor/book_editor_provider.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BookImageSetsController {
public:
    BookImageSetsController(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                            RepositoryExecutor& executor);
    BookImageSetsController(const BookImageSetsController&) = delete;
    BookImageSetsController& operator=(const BookImageSetsController&) = delete;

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

private:
    // The style reference writes keep the active set's row in step.
    friend class BookEditorProvider;
    friend class BookReferencesController;

    /// This controller, keeping the open book alive while queued work runs.
    std::shared_ptr<BookImageSetsController> keepAlive();

    /// Switches sets; scenes whose picture is one of `deletedFiles` are cleared.
    QFuture<void> switchImageSetClearing(const std::optional<QString>& id, const QSet<QString>& deletedFiles);
    /// Puts a stored set row into the list: replaced by id, else first or last.
    void placeImageSet(const ImageSet& set, bool first);
    std::optional<ImageSet> heldImageSet(const std::optional<QString>& id) const;
    std::optional<ImageSet> lastStandardSet() const;

    BookEditorProvider& m_book;
    BookSession& m_session;
    ProjectRepository& m_repository;
    RepositoryExecutor& m_executor;
    /// The rows, held by the session.
    Project& m_project;
    std::vector<Scene>& m_scenes;
    std::vector<ImageSet>& m_imageSets;
    std::vector<Character>& m_characters;
    std::vector<StoryEntity>& m_entities;
    QHash<QString, std::vector<ReferenceImage>>& m_referenceImages;

    std::optional<std::map<std::optional<QString>, QSet<QString>>> m_setSceneIds;
};
