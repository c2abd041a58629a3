#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "widgets/scene_card.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>


/// Whether a scene stays in the list under a search text and the
/// only-missing filter: the lower-cased title or page text holds the
/// (trimmed, lower-cased) query; only-missing keeps scenes without a stored
/// image name (whether the file exists does not matter).
bool sceneMatchesListFilter(const Scene& scene, const QString& query, bool onlyMissing);

/// The rows of the scene list: one per shown scene, keyed by the scene id,
/// each with its index in the whole book. Rows are built from the book
/// state; a change of one scene refreshes that row alone (dataChanged), a
/// change of the order or of the shown set resets the rows.
class SceneListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SceneIdRole = Qt::UserRole + 1, BookIndexRole };
    /// The per-tile flags and state the list adds to a scene.
    using CardDecorator = std::function<void(SceneCardData&)>;

    /// Empty until the first refresh: its owner sets the filter and the
    /// decorator first, so the tiles are built once.
    explicit SceneListModel(BookEditorProvider& book, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    /// The mime type of a dragged tile (its scene id as UTF-8).
    static QString sceneMimeType();

    /// Takes effect with the next refresh.
    void setFilter(const QString& query, bool onlyMissing);
    bool isFiltered() const;
    /// Scenes left out whatever the filter (a deletion waiting for its undo).
    void setWithheld(const QSet<QString>& ids);
    void setDecorator(CardDecorator decorator);
    void setDragEnabled(bool enabled);

    /// Rebuilds every row's data from the book state; signals only what changed.
    void refresh();
    /// Rebuilds one scene's row.
    void refreshScene(const QString& sceneId);

    const SceneCardData& card(int row) const { return m_rows.at(std::size_t(row)); }
    QString sceneIdAt(int row) const;
    int bookIndexAt(int row) const;
    /// -1 when the scene is not shown.
    int rowOf(const QString& sceneId) const;
    QStringList shownIds() const;

signals:
    /// A row changed its data (not emitted for resets).
    void rowRefreshed(int row);

private:
    /// The book's subjects, read once per build and shared by its tiles.
    struct SubjectLists {
        std::vector<Character> characters;
        std::vector<StoryEntity> places;
        std::vector<StoryEntity> elements;
    };
    SubjectLists subjectLists() const;
    SceneCardData buildCard(const Scene& scene, int bookIndex, const SubjectLists& subjects) const;
    void takeRow(int row, SceneCardData card);

    BookEditorProvider& m_book;
    QString m_query;
    bool m_onlyMissing = false;
    bool m_dragEnabled = false;
    QSet<QString> m_withheld;
    CardDecorator m_decorator;
    std::vector<SceneCardData> m_rows;
    QHash<QString, int> m_rowOfId;
};
