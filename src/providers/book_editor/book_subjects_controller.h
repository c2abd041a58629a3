#pragma once

// The open book's characters, places and elements, the links of the covers
// to them and the story bible digest the prompts carry.

#include "providers/book_editor/book_controller_base.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class BookSubjectsController : public BookController<BookSubjectsController> {
public:
    using BookController::BookController;

    // Subjects, cover links and the story bible digest.
    // Subject changes are written at once and work on a locked book too.
    QFuture<void> addCharacter(const CharacterDraft& draft);
    /// Omitted values keep the row's; the description is always replaced.
    QFuture<void> updateCharacterInfo(const Character& character, const QString& description,
                                      std::optional<QString> name = {}, std::optional<QString> aliases = {},
                                      std::optional<QString> note = {}, std::optional<QString> category = {});
    QFuture<void> setProtagonist(const QString& characterId);
    /// The copy is named "<name> (Kopie)" and gets copies of the reference images.
    QFuture<QString> duplicateCharacter(const Character& character);
    QFuture<void> deleteCharacter(const Character& character);
    QFuture<void> addEntity(EntityKind kind, const QString& description, const QString& name,
                            const EntityOptions& options = {});
    struct EntityInfo {
        std::optional<QString> name;
        std::optional<bool> containsText;
        std::optional<QString> textContent;
        std::optional<QString> aliases;
        std::optional<QString> note;
        std::optional<QString> category;
    };
    QFuture<void> updateEntityInfo(const StoryEntity& entity, const QString& description, const EntityInfo& info = {});
    QFuture<QString> duplicateEntity(const StoryEntity& entity);
    QFuture<void> deleteEntity(const StoryEntity& entity);
    std::vector<StoryEntity> entitiesOf(EntityKind kind) const;
    /// "" when no subject has the id; any kind other than "character" looks among places and elements.
    QString subjectName(const QString& kind, const QString& id) const;
    /// The main reference image when it is set and on disk (checked on every call).
    std::optional<QString> characterImage(const Character& character) const;
    std::optional<QString> entityImage(const StoryEntity& entity) const;
    /// Linked scenes that have a picture, in book order.
    std::vector<Scene> scenesUsingSubject(const QString& kind, const QString& id) const;
    /// 1-based positions of the linked scenes.
    QList<int> scenesIncludingSubject(const QString& kind, const QString& id) const;
    std::optional<Character> characterById(const QString& id) const;
    std::optional<StoryEntity> entityById(const QString& id) const;

    /// Cover links of "cover" or "back" (any other text means the back cover);
    /// no links means every subject counts. Nothing happens on a locked book.
    QFuture<void> toggleAssetRef(const QString& asset, const QString& kind, const QString& id);
    QSet<QString> assetRefs(const QString& asset) const;
    std::vector<Character> charactersForAsset(const QString& asset) const;
    std::vector<StoryEntity> entitiesForAsset(const QString& asset, EntityKind kind) const;
    QString assetCharacterContext(const QString& asset) const;
    QString assetPlacesContext(const QString& asset) const;
    QString assetElementsContext(const QString& asset) const;
    /// Appearances, objects and fixed facts of the story bible, one a line.
    QString bibleContext() const;
};
