#pragma once

#include "data/app_database.h"
#include "models/prompt_choices.h"
#include "screens/subject_manager/subject_cards.h"

#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class BookEditorProvider;
class LayoutPrefs;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QStackedWidget;
struct ConfirmOptions;

/// The rules of the subject lists that need no widget.
namespace subjectlists {

/// The orders of a list, in menu order.
enum class SubjectSort { nameAsc, newest, usage };

/// What a list reads of one character, place or object.
struct SubjectRow {
    QString kindWord; ///< "character", "place" or "element"
    QString id;
    QString name;
    QString description;
    QString aliases;
    QString category;
    std::optional<QString> referenceImageFile;
    std::optional<DateTime> createdAt;
    bool isProtagonist = false;
};

SubjectRow rowOf(const Character& character);
SubjectRow rowOf(const StoryEntity& entity);

/// The query trimmed and lower-cased.
QString normalizedQuery(const QString& query);
/// Whether the normalised query is empty or occurs in the lower-cased name,
/// description, aliases or category (the note is never searched).
bool matches(const SubjectRow& row, const QString& normalizedQuery);
/// Names lower-cased and compared by UTF-16 code units, no collation (an
/// umlaut sorts after z).
bool nameLess(const SubjectRow& a, const SubjectRow& b);
/// The filtered rows in `sort` order; `usage` counts the scenes linking a row.
std::vector<SubjectRow> visibleRows(std::vector<SubjectRow> rows, const QString& query, SubjectSort sort,
                                    const std::function<int(const SubjectRow&)>& usage);
/// Rows of all entries without a main reference image file name.
int missingReferenceCount(const std::vector<SubjectRow>& rows);
/// "{n} Einträge" and, only above 0 missing, "{n} ohne Referenzbild".
std::pair<QString, QString> statusTexts(int total, int missing);
/// The card's title and description with their stand-ins for empty texts.
QString cardTitle(const QString& name);
QString cardDescription(const QString& description);

} // namespace subjectlists

/// What the lists need besides the book.
struct SubjectListEnv {
    LayoutPrefs* prefs = nullptr;
    /// What the cards, galleries and the lightbox borrow (AI actions, file and
    /// tray pickers); its dialogs also ask before a delete.
    SubjectViewHooks hooks;
    const SettingsProvider* settings = nullptr;
};

/// The list of one tab: characters ("character") or the places or objects
/// of a kind, with search, sort, status line and one card per entry.
class SubjectList : public QWidget {
    Q_OBJECT
public:
    /// `kindWord` "character", "place" or "element".
    SubjectList(BookEditorProvider& book, const QString& kindWord, SubjectListEnv env, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    QString query() const { return m_query; }
    void setSort(subjectlists::SubjectSort sort);
    subjectlists::SubjectSort sort() const { return m_sort; }
    /// Whether the empty-state panel is shown instead of the list.
    bool showsEmptyState() const;
    /// Ids of the cards shown, in order.
    QStringList shownIds() const;
    SubjectCard* card(const QString& id) const;
    /// What the cards, their galleries and the lightbox work on.
    const SubjectViewContext& viewContext() const { return m_view; }
    QString statusText() const;
    QString noMatchText() const;
    bool showsNoMatch() const;
    QLineEdit* searchField() const { return m_search; }

    // The card actions (also reachable through the cards).
    void deleteSubject(const QString& id);
    void duplicateSubject(const QString& id);
    void makeProtagonist(const QString& id);
    /// "Bild erzeugen" of a card: the prompt dialog, the picture, the sheet and the offer.
    void generateReference(const QString& id);
    /// "Turnaround-Blatt erzeugen" of a card.
    void generateTurnaround(const QString& id);

signals:
    /// A card's edit action on a character; the manager opens its dialog.
    void editCharacterRequested(const Character& character);
    /// A card's edit action on a place or an object.
    void editEntityRequested(EntityKind kind, const StoryEntity& entity);

private:
    void rebuild();
    std::vector<subjectlists::SubjectRow> allRows() const;
    std::optional<EntityKind> entityKind() const;
    bool hasMainImageOnDisk(const QString& id) const;
    void reportFailure(QFuture<void> job);
    /// A new card's actions run on the entry `id`.
    void connectCard(SubjectCard* card, const QString& id);

    BookEditorProvider& m_book;
    QString m_kind;
    SubjectListEnv m_env;
    QString m_query;
    subjectlists::SubjectSort m_sort = subjectlists::SubjectSort::nameAsc;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_sortButton = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_missing = nullptr;
    QLabel* m_noMatch = nullptr;
    QWidget* m_cardsHost = nullptr;
    QWidget* m_scroll = nullptr;
    QVBoxLayout* m_cards = nullptr;
    SubjectViewContext m_view;
    std::vector<SubjectCard*> m_cardViews;
};
