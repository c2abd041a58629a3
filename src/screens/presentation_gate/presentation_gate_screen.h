#pragma once

#include "data/project_repository.h"
#include "models/user_profile.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QDialog>
#include <QFuture>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class CloudProvider;
class ImageGenerator;
class LayoutPrefs;
class ProjectListProvider;
class ProjectRepository;
class PromptBuilder;
class QCheckBox;
class QDialogButtonBox;
class QListWidget;
class QPushButton;
class RepositoryExecutor;
class SettingsProvider;
class TimerSource;
struct CinemaScreenOptions;

/// The book and options the presenter chose for the cinema role.
struct PlaySelection {
    QString bookId;
    bool autoPlay = false;
    bool readAloud = false;
    bool operator==(const PlaySelection&) const = default;
};

/// The program's screens the role chooser leads into; the app implements it once.
class PresentationGateHost {
public:
    virtual ~PresentationGateHost() = default;
    /// Shows the book in the cinema and calls `closed` once it has closed.
    virtual void openCinema(QWidget* context, BookEditorProvider& book, const CinemaScreenOptions& options,
                            std::function<void()> closed) = 0;
    /// Whether the admin console is offered at all (to an administrator's profile).
    virtual bool offersAdminConsole() const = 0;
    /// Opens the admin console and calls `closed` once it has closed.
    virtual void openAdminConsole(QWidget* context, std::function<void()> closed) = 0;
};

/// The desktop around the gate as a test answers it: the cinema role's book
/// choice and leaving the application.
class PresentationGateShell {
public:
    virtual ~PresentationGateShell() = default;
    /// The book and options chosen; none when cancelled.
    virtual QFuture<std::optional<PlaySelection>> pickBook(QWidget* parent,
                                                           const std::vector<ProjectSummary>& books) = 0;
    /// Asks the system to leave the application.
    virtual void quitApp() = 0;
};

/// What the presentation gate and its role chooser reach outside themselves.
struct PresentationGateEnv {
    CloudProvider* cloud = nullptr;
    /// "signed_in_before", "role_chooser_at_start", "use_lektorat".
    SettingsProvider* settings = nullptr;
    /// "presentGate.autoPlay", "presentGate.readAloud", "presentGate.lastBook".
    LayoutPrefs* prefs = nullptr;
    ProjectListProvider* projects = nullptr;
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    ImageGenerator* images = nullptr;
    const PromptBuilder* prompts = nullptr;
    TimerSource* timers = nullptr;
    /// The cinema and the admin console; none: openCinemaScreen with the
    /// presentation's defaults, and no admin console.
    std::shared_ptr<PresentationGateHost> host;
    /// None: the PlayBookDialog, and leaving closes the main window.
    std::shared_ptr<PresentationGateShell> shell;
};

/// The roles the chooser offers: the session's allowed roles in their order,
/// without `lektorat` while the proofreading features are switched off.
QList<UserRole> offeredSessionRoles(const QList<UserRole>& allowed, bool useLektorat);

/// The books the cinema role may present: status "In Arbeit" or beyond, in list order.
std::vector<ProjectSummary> presentableBooks(const std::vector<ProjectSummary>& books);

/// The role chooser: one card per role the session may take and "Abmelden".
/// After sign-in it cannot be closed (a back request leaves the app); opened
/// from the shelf it can. The cinema role leads into the book choice and the
/// presentation, and back to the chooser afterwards.
class PresentationGateScreen : public QWidget {
    Q_OBJECT
public:
    PresentationGateScreen(PresentationGateEnv env, bool closable, QWidget* parent = nullptr);
    ~PresentationGateScreen() override;

    bool closable() const { return m_closable; }
    QList<UserRole> offeredRoles() const { return m_roles; }
    /// A role card was tapped.
    void select(UserRole role);
    /// The cinema role's book choice.
    void view();
    /// Loads the book and shows it in the cinema; the book state goes when the cinema closed.
    void openCinema(const PlaySelection& selection);
    /// "Abmelden": starts the sign-out and closes the chooser.
    void signOut();
    /// The back action: closes a closable chooser, else asks to leave the app.
    void back();
    /// Closes the chooser (it deletes itself afterwards).
    void close();
    bool isClosed() const { return m_closed; }

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();

    PresentationGateEnv m_env;
    bool m_closable;
    bool m_closed = false;
    QList<UserRole> m_roles;
};

/// Shows `screen` over the whole window of `host` and keeps it filling the
/// window until it closes.
void presentFullWindow(QWidget* host, QWidget* screen);

/// Opens the role chooser from the shelf (closable) over `context`'s window.
PresentationGateScreen* openRoleChooser(QWidget* context, PresentationGateEnv env);

/// A 44 × 60 cover tile: a book symbol until (and unless) the repository
/// finds the book's cover image, then that image scaled to cover the tile.
class CoverThumb : public QLabel {
    Q_OBJECT
public:
    CoverThumb(const QString& bookId, const std::optional<QString>& coverFile, ProjectRepository* repository,
               RepositoryExecutor* executor, QWidget* parent = nullptr);
    bool showsImage() const { return m_hasImage; }
    /// True once the look-up has ended, found or not. A look-up that was
    /// already done when the tile was built ends inside the constructor,
    /// before anyone could connect to `resolved`.
    bool isResolved() const { return m_resolved; }

signals:
    void resolved();

private:
    void showPlaceholder();
    bool m_hasImage = false;
    bool m_resolved = false;
};

/// "Buch vorführen": the presentable books with a cover, title and page
/// count, and the switches auto-play and reading aloud, which are stored at
/// once. "Abspielen" is enabled only while a book is selected.
class PlayBookDialog : public QDialog {
    Q_OBJECT
public:
    PlayBookDialog(const std::vector<ProjectSummary>& books, LayoutPrefs* prefs, ProjectRepository* repository,
                   RepositoryExecutor* executor, QWidget* parent = nullptr);

    std::optional<QString> selectedBookId() const { return m_selected; }
    bool autoPlay() const { return m_autoPlay; }
    bool readAloud() const { return m_readAloud; }
    /// Selects the book of row `row` and remembers it.
    void selectRow(int row);
    void setAutoPlay(bool on);
    void setReadAloud(bool on);
    /// The answer once "Abspielen" was pressed; none otherwise.
    std::optional<PlaySelection> selection() const;

    QListWidget* list() const { return m_list; }
    QPushButton* playButton() const { return m_play; }

private:
    void refreshRows();

    std::vector<ProjectSummary> m_books;
    LayoutPrefs* m_prefs;
    std::optional<QString> m_selected;
    bool m_autoPlay = false;
    bool m_readAloud = false;
    bool m_played = false;
    QListWidget* m_list = nullptr;
    QCheckBox* m_autoPlayBox = nullptr;
    QCheckBox* m_readAloudBox = nullptr;
    QPushButton* m_play = nullptr;
};
