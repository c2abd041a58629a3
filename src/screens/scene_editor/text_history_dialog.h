#pragma once

#include "data/project_repository.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <functional>
#include <vector>

class BookEditorProvider;
class QLabel;
class QToolButton;
class QVBoxLayout;

/// The note of a version saved by hand, and of the text a restore replaces.
QString manualTextVersionNote();
/// "05.03. 14:07": day, month, hour and minute, without the year.
QString textVersionStamp(const DateTime& when);
/// One entry's title: the text on one line, trimmed; "—" when nothing is left.
QString textVersionTitle(const QString& content);

/// "Versionen": the saved versions of one field ("text" or "idea") of one
/// scene, newest first, to save the current text as a version, restore one
/// or delete one. Restoring and saving are offered only when the book was
/// not locked when the dialog opened; deleting always.
class TextHistoryDialog : public QDialog {
    Q_OBJECT
public:
    /// `currentText` reads the field; `restore` hands a version's text to the editor.
    TextHistoryDialog(BookEditorProvider& book, const QString& sceneId, const QString& field, bool locked,
                      std::function<QString()> currentText, std::function<void(const QString&)> restore,
                      QWidget* parent = nullptr);

    /// "Version speichern": nothing for a blank field.
    QFuture<void> saveCurrent();
    QFuture<void> deleteVersion(const QString& versionId);
    /// Hands the text to the editor, closes and tells "Version wiederhergestellt".
    void restoreVersion(const SceneTextVersion& version);
    QFuture<void> reload();

    bool isLoading() const { return m_loading; }
    const std::vector<SceneTextVersion>& versions() const { return m_versions; }
    QToolButton* saveButton() const { return m_save; }
    QLabel* emptyLabel() const { return m_empty; }
    /// The entry rows, newest first.
    QList<QWidget*> rows() const;

private:
    void rebuild();

    BookEditorProvider& m_book;
    QString m_sceneId;
    QString m_field;
    bool m_locked = false;
    std::function<QString()> m_currentText;
    std::function<void(const QString&)> m_restore;
    std::vector<SceneTextVersion> m_versions;
    bool m_loading = true;

    QToolButton* m_save = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_rows;
};

/// Opens the dialog window-modally over `parent` and returns at once; a
/// restore is reported through `restore` while the dialog is open.
void showTextHistory(QWidget* parent, BookEditorProvider& book, const QString& sceneId, const QString& field,
                     std::function<QString()> currentText, std::function<void(const QString&)> restore);
