#pragma once

#include "models/book_setup.h"
#include "services/openai/story_tools_types.h"
#include "utils/user_error.h"

#include <QDialog>
#include <QFuture>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class BookEditorProvider;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

/// What the subject detection borrows from the AI layer; an empty `extract`
/// makes the detection say AI is missing.
struct SubjectDetectionEnv {
    std::function<QFuture<ExtractedSubjects>(BookLanguage language, const QString& story)> extract;
};

namespace subjectdetection {

/// The names of every character, place and element of the book, trimmed
/// and lower-cased; aliases are not names.
QSet<QString> existingNames(const BookEditorProvider& book);
/// The suggestions whose lower-cased name is not known, per kind in the
/// service's order.
ExtractedSubjects newSubjects(const ExtractedSubjects& found, const QSet<QString>& existingLower);
/// "character:", "place:" or "element:" and the name as received.
QString selectionKey(const QString& kindWord, const QString& name);
/// Every key of the suggestions.
QSet<QString> allKeys(const ExtractedSubjects& subjects);
/// The suggestions whose key is selected, in their order.
ExtractedSubjects chosen(const ExtractedSubjects& subjects, const QSet<QString>& selection);

/// Raised when creating the chosen entries stopped; `created` entries were
/// made before it.
class CreationStopped : public UserError {
public:
    CreationStopped(const QString& message, int created) : UserError(message), m_created(created) {}
    int created() const { return m_created; }

private:
    int m_created;
};

/// Creates the characters, then the places, then the elements, one after
/// the other; answers how many were made, or fails with CreationStopped.
QFuture<int> createSubjects(BookEditorProvider& book, const ExtractedSubjects& subjects);

} // namespace subjectdetection

/// "Aus der Geschichte erkennen": one AI request over the story, the new
/// subjects offered as check rows, all ticked. Closes with the ticked ones
/// (accepted) or nothing; an answer that arrives after closing is dropped.
class SubjectDetectionDialog : public QDialog {
    Q_OBJECT
public:
    SubjectDetectionDialog(const SubjectDetectionEnv& env, const QString& story, QSet<QString> existingNames,
                           BookLanguage language, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<ExtractedSubjects>& result() const { return m_result; }
    const QSet<QString>& selection() const { return m_selection; }
    void setSelected(const QString& key, bool on);
    /// The ticked suggestions once accepted.
    const ExtractedSubjects& answer() const { return m_answer; }
    QPushButton* createButton() const { return m_create; }

    /// Starts or repeats the request.
    void run();

private:
    void confirm();
    void rebuild();
    QWidget* buildContent();
    void addGroup(QVBoxLayout* layout, const QString& title, const QString& symbol, const QString& kindWord,
                  const QList<SubjectSuggestion>& suggestions);
    void refreshCreate();

    SubjectDetectionEnv m_env;
    QString m_story;
    QSet<QString> m_existing;
    BookLanguage m_language;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<ExtractedSubjects> m_result;
    QSet<QString> m_selection;
    ExtractedSubjects m_answer;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    /// Counts the requests, so an older answer never overwrites a newer one.
    int m_runId = 0;
};

/// The subject manager's "Figuren, Orte & Gegenstände aus der Geschichte
/// erkennen": opens the dialog over `parent` and returns at once; confirmed
/// suggestions become subjects of the book one by one, then "{n}
/// Eintrag/Einträge angelegt." (or the failure with the count so far).
/// Nothing happens once `parent` is gone.
void showSubjectDetectionDialog(QWidget* parent, BookEditorProvider& book, const SubjectDetectionEnv& env);
