#pragma once

#include "data/project_repository.h"

#include <QDialog>
#include <QFuture>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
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
    /// `source` is the editor's field whose text "Version speichern" saves;
    /// gone or null: nothing to save.
    TextHistoryDialog(BookEditorProvider& book, const QString& sceneId, const QString& field, bool locked,
                      const QPlainTextEdit* source, QWidget* parent = nullptr);

    /// "Version speichern": nothing for a blank field.
    QFuture<void> saveCurrent();
    QFuture<void> deleteVersion(const QString& versionId);
    /// Hands the text to the editor (`restoreRequested`), closes and tells "Version wiederhergestellt".
    void restoreVersion(const SceneTextVersion& version);
    QFuture<void> reload();

    bool isLoading() const { return m_loading; }
    const std::vector<SceneTextVersion>& versions() const { return m_versions; }
    QToolButton* saveButton() const { return m_save; }
    QLabel* emptyLabel() const { return m_empty; }
    /// The entry rows, newest first.
    QList<QWidget*> rows() const;

signals:
    /// A version's text is to replace the field's.
    void restoreRequested(const QString& content);

private:
    void rebuild();

    BookEditorProvider& m_book;
    QString m_sceneId;
    QString m_field;
    bool m_locked = false;
    QPointer<const QPlainTextEdit> m_source;
    std::vector<SceneTextVersion> m_versions;
    bool m_loading = true;

    QToolButton* m_save = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QWidget*> m_rows;
};

/// Opens the dialog window-modally over `parent` and returns it at once, for
/// the caller to connect its restore; it deletes itself once closed.
TextHistoryDialog* showTextHistory(QWidget* parent, BookEditorProvider& book, const QString& sceneId,
                                   const QString& field, const QPlainTextEdit* source);
