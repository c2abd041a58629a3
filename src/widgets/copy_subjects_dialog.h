#pragma once

#include "data/project_repository.h"

#include <QDialog>
#include <QFuture>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class BookEditorProvider;
class ProjectListProvider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// "Aus anderem Buch übernehmen": chosen characters, places and elements of
/// another book are copied, with their pictures, into the open book.
class CopySubjectsDialog : public QDialog {
    Q_OBJECT
public:
    /// Runs the copy: character ids, element ids, place ids, source book id.
    using CopyRun = std::function<QFuture<int>(const QStringList&, const QStringList&, const QStringList&,
                                               const QString&)>;

    CopySubjectsDialog(BookEditorProvider& book, const ProjectListProvider& projects, CopyRun copy = {},
                       QWidget* parent = nullptr);

    /// The offered books: id and shown title, in list order.
    const std::vector<std::pair<QString, QString>>& offeredBooks() const { return m_books; }
    /// Loads the subjects of that book; clears the selection.
    QFuture<void> chooseBook(const QString& bookId);
    const std::optional<std::vector<CopyableSubject>>& subjects() const { return m_subjects; }
    const QSet<QString>& selection() const { return m_selection; }
    void setSelected(const QString& id, bool on);
    /// "Alle an" / "Alle aus" of one kind.
    void toggleKind(const QString& kind);
    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loading; }
    std::optional<int> copiedCount() const { return m_count; }
    /// Copies the selection; the dialog closes with the count.
    void confirm();

    QComboBox* sourceBox() const { return m_source; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

private:
    void rebuildList();
    void refreshButtons();

    BookEditorProvider& m_book;
    CopyRun m_copy;
    std::vector<std::pair<QString, QString>> m_books;
    std::optional<QString> m_sourceId;
    std::optional<std::vector<CopyableSubject>> m_subjects;
    QSet<QString> m_selection;
    bool m_loading = false;
    bool m_busy = false;
    std::optional<int> m_count;
    QComboBox* m_source = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Opens the dialog and returns at once; the future ends once it closes with
/// the number of subjects created, none when closed without copying. The book
/// is held while the dialog is open.
QFuture<std::optional<int>> showCopySubjectsDialog(QWidget* parent, BookEditorProvider& book,
                                                   const ProjectListProvider& projects);
