#pragma once

#include "screens/isbn_admin/isbn_pool_rules.h"
#include "widgets/file_dialogs.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class IsbnPoolProvider;
class LayoutPrefs;
class ProjectListProvider;
class QDialog;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SettingsProvider;

/// What the ISBN pool screen asks of the program: the reading of numbers on
/// a photo, the camera and the published data of a number. The app
/// implements it, tests put a fake in.
class IsbnAdminHost {
public:
    virtual ~IsbnAdminHost() = default;
    /// The AI can read the numbers on a photo; false: the import is not offered.
    virtual bool readsPhotos() const = 0;
    virtual QFuture<QStringList> extractIsbns(const QByteArray& image) = 0;
    virtual bool cameraAvailable() const = 0;
    /// The camera's photo file, none when nothing was taken; ends once the camera screen closes.
    virtual QFuture<std::optional<QString>> capturePhoto(QWidget* parent) = 0;
    /// The published data of a number.
    virtual void showBookInfo(QWidget* parent, const QString& isbn) = 0;
};

/// Answers to the screen's questions given at once instead of by its own
/// dialogs, and a clipboard of its own: a test's script.
class IsbnAdminAnswers {
public:
    virtual ~IsbnAdminAnswers() = default;
    /// Whether one of the screen's dialogs was accepted.
    virtual bool runDialog(QDialog* dialog) = 0;
    /// The photo source: "camera", "file" or none.
    virtual std::optional<QString> chooseSource(QWidget* parent, bool withCamera) = 0;
    /// A book of the shelf by its index, none when dismissed.
    virtual std::optional<int> pickBook(QWidget* parent, const QStringList& titles) = 0;
    virtual void copyText(const QString& text) = 0;
};

/// What the ISBN pool screen reads, writes and opens.
struct IsbnAdminDeps {
    IsbnPoolProvider* pool = nullptr;
    ProjectListProvider* shelf = nullptr;
    SettingsProvider* settings = nullptr;
    LayoutPrefs* prefs = nullptr;
    FileDialogs files = FileDialogs::standard();
    /// Null: neither the import nor the book information is offered.
    std::shared_ptr<IsbnAdminHost> host;
    /// Null: the dialogs open and their closing answers (the photo source in
    /// a small choice dialog, the book in a list dialog); the system clipboard.
    std::shared_ptr<IsbnAdminAnswers> answers;
};

/// The app-wide stock of ISBNs in the groups "Zugeordnet" and "Frei", with
/// manual entry, counting up a block, notes, assignment, copy, deletion and
/// the import from a photo.
class IsbnAdminScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "isbnAdmin";
    static constexpr int kDefaultWidth = 820;
    static constexpr int kDefaultHeight = 720;
    static constexpr const char* kAssignedKey = "isbnAdmin.assignedExpanded";
    static constexpr const char* kFreeKey = "isbnAdmin.freeExpanded";

    explicit IsbnAdminScreen(IsbnAdminDeps deps, QWidget* parent = nullptr);


    const isbnpool::PoolGroups& groups() const { return m_groups; }
    bool assignedExpanded() const { return m_assignedOpen; }
    bool freeExpanded() const { return m_freeOpen; }
    void toggleGroup(bool assigned);
    /// The menu values offered for an entry, in order.
    static QStringList menuValues(bool assigned);
    /// Runs one menu entry ("info", "countup", …) for the entry.
    void runMenuAction(const IsbnPoolData& entry, const QString& value);
    void addManually();
    void countUp(const IsbnPoolData& entry);
    void importFromPhoto();
    void showStructure();
    void refresh();
    /// The body's state: "loading", "empty" or "list".
    QString bodyState() const;

private:
    QWidget* makeHeader(bool assigned, int count);
    QWidget* makeRow(const isbnpool::PoolRow& row);
    /// Runs `dialog`, which goes once answered, and calls `accepted` when it
    /// was accepted while the screen lives.
    void run(QDialog* dialog, std::function<void()> accepted = {});

    IsbnAdminDeps m_deps;
    isbnpool::PoolGroups m_groups;
    bool m_assignedOpen = true;
    bool m_freeOpen = true;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
};

/// Opens the ISBN pool as the modal screen "isbnAdmin".
void showIsbnAdmin(QWidget* context, IsbnAdminDeps deps);
