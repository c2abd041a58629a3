#pragma once

#include "data/project_repository.h"
#include "screens/author_manager/author_edit_dialog.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AuthorListProvider;
class LayoutPrefs;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

/// What the author manager works with; tests replace the dialogs.
struct AuthorManagerDeps {
    AuthorEditDeps edit;
    /// The delete question, answered through `answered` (true: delete);
    /// default the shared confirmation dialog.
    std::function<void(QWidget* parent, const QString& message, std::function<void(bool)> answered)> confirmDelete;
};

/// The app-wide list of author records with a search, the edit dialog for
/// new and existing records and the deletion after a question.
class AuthorManagerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "authorManager";
    static constexpr int kDefaultWidth = 720;
    static constexpr int kDefaultHeight = 780;

    explicit AuthorManagerScreen(AuthorManagerDeps deps, QWidget* parent = nullptr);


    QLineEdit* searchField() const { return m_search; }
    /// The text shown instead of the list ("Noch keine Autoren …"), empty while the list shows.
    QString emptyText() const;
    bool showsProgress() const;
    /// The authors listed now, in order.
    const std::vector<Author>& shownAuthors() const { return m_shown; }
    /// The list rows, one per shown author.
    QList<QWidget*> rows() const;
    /// The hover card shown now, or null.
    QWidget* hoverCard() const { return m_card; }

    /// The modal edit dialog for the author (none: a new author).
    void openEditor(const std::optional<Author>& author);
    /// Asks, then deletes; a failure is shown as an error message.
    void deleteAuthor(const Author& author);
    void showHoverCard(QWidget* avatar, const Author& author);
    void hideHoverCard();
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeRow(const Author& author);

    AuthorManagerDeps m_deps;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QPointer<QWidget> m_card;
    std::vector<Author> m_shown;
};

/// Opens the author manager as the modal screen "authorManager".
void showAuthorManager(QWidget* context, AuthorManagerDeps deps, LayoutPrefs* prefs);
