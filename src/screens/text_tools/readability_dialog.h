#pragma once

#include <QFuture>

#include "models/ai_records.h"
#include "screens/text_tools/text_tools_env.h"
#include "screens/text_tools/tool_scaffold.h"

#include <optional>

class BookEditorProvider;
class QComboBox;

/// "Lesbarkeit & Alter": offline figures of the book's text at once and, on
/// request, the AI's assessment (reading age, notes per page, difficult
/// words, tips, a verdict on a chosen target age). The last assessment of
/// each book is kept in the UI preferences. Simplifying and replacing words
/// change the story text, so they are off while the book cannot be edited.
class ReadabilityDialog : public ToolScaffold {
    Q_OBJECT
public:
    ReadabilityDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent);

    QString prefsKey() const;
    QString text() const;
    bool isGerman() const;
    bool hasResult() const { return m_hasResult; }
    const ReadabilityReport& report() const { return m_report; }
    QString targetAge() const { return m_targetAge; }
    void setTargetAge(const QString& age);
    QString ageBefore() const { return m_ageBefore; }
    /// Simplify and replace write the book; off while it is locked or read-only.
    bool canChangeText() const;

    void run();
    void simplify();
    void simplerWord(const QString& word);
    void exportReport();

private:
    void redraw();
    /// Ends the busy view of an AI request; its trimmed answer, or none after
    /// a failure (then shown as an error message).
    std::optional<QString> takeAnswer(QFuture<QString>& done);
    QWidget* buildBody();
    QWidget* metricsCard(QWidget* parent);

    BookEditorProvider& m_book;
    TextToolsEnv m_env;
    bool m_busy = false;
    QString m_busyMessage;
    std::optional<QString> m_error;
    bool m_hasResult = false;
    ReadabilityReport m_report;
    QString m_targetAge;
    QString m_ageBefore;
};

/// Opens the dialog for `book` and returns when it has closed.
void showReadabilityDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env);
