#pragma once

#include "data/project_repository.h"
#include "providers/book_editor/book_editor_provider.h"
#include "widgets/confirm_dialog.h"

#include <QFuture>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class CollapsingFab;
class FabExtendController;
class LayoutPrefs;
class ProjectListProvider;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TimerSource;

/// The dialogs the versions screen asks through; each answer ends once its
/// dialog closed. Tests hand scripted answers.
class BookVersionsQuestions {
public:
    virtual ~BookVersionsQuestions() = default;
    /// The label for a new saved state (trimmed), none when cancelled.
    virtual QFuture<std::optional<QString>> askLabel(QWidget* parent, const QString& defaultLabel) = 0;
    virtual QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                                  const ConfirmOptions& options) = 0;
    /// A failed save goes to the application's error handling.
    virtual void reportError(std::exception_ptr error) = 0;

    /// The program's dialogs and error handling.
    static std::shared_ptr<BookVersionsQuestions> standard();
};

/// "Versionen": the saved states of the open book, newest first; saves the
/// current state under a label, restores a state as a new book and deletes states.
class BookVersionsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        BookEditorProvider::Ptr book;
        ProjectListProvider* projects = nullptr;
        TimerSource* timers = nullptr;
    };

    /// The id its remembered size is stored under, and its largest size.
    static constexpr const char* kModalId = "bookVersions";
    static constexpr int kMaxWidth = 720;
    static constexpr int kMaxHeight = 820;

    explicit BookVersionsScreen(Deps deps,
                                std::shared_ptr<BookVersionsQuestions> questions = BookVersionsQuestions::standard(),
                                QWidget* parent = nullptr);

    /// Opens the screen as the modal "bookVersions" of `window`, which ends
    /// when the screen closes or a state was restored.
    static BookVersionsScreen* open(QWidget* window, LayoutPrefs* prefs, Deps deps);

    const std::optional<std::vector<BookVersion>>& versions() const { return m_versions; }
    bool isBusy() const { return m_busy; }

    void startSave();
    void startRestore(const BookVersion& version);
    void startDelete(const BookVersion& version);
    /// The tile's title: the label, or "Ohne Bezeichnung".
    static QString tileTitle(const BookVersion& version);
    /// Scene count and local date and time of a version.
    QString tileSubtitle(const BookVersion& version) const;

signals:
    /// The close button was pressed.
    void closeRequested();
    /// A saved state was restored as a new book: the open book is to be left for the shelf.
    void restored();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void placeFab();
    void rebuild();
    void setBusy(bool busy);
    QWidget* buildTile(const BookVersion& version);

    Deps m_deps;
    std::shared_ptr<BookVersionsQuestions> m_questions;
    std::optional<std::vector<BookVersion>> m_versions;
    bool m_busy = false;
    QToolButton* m_saveButton = nullptr;
    CollapsingFab* m_fab = nullptr;
    FabExtendController* m_fabController = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
};
