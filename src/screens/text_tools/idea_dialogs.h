#pragma once

#include "screens/text_tools/text_tools_env.h"
#include "screens/text_tools/tool_scaffold.h"

#include <QList>
#include <optional>

class BookEditorProvider;
class QLineEdit;

/// "Namen-Ideen": eight names for a character, place or object of the
/// story, each with a short reason; a name can be copied.
class NamesDialog : public ToolScaffold {
    Q_OBJECT
public:
    NamesDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent);
    const QList<NameProposal>& names() const { return m_names; }
    void setKind(const QString& kind) { m_kind = kind; }
    void setWish(const QString& wish);
    void run();

private:
    void redraw();
    QWidget* buildBody();

    BookEditorProvider& m_book;
    TextToolsEnv m_env;
    bool m_busy = false;
    bool m_hasRun = false;
    std::optional<QString> m_error;
    QList<NameProposal> m_names;
    QString m_kind = QStringLiteral("character");
    QString m_wish;
};

/// "Titel-Ideen": eight book titles with optional subtitles; one can be
/// copied or taken over as the book's title and subtitle (while the book
/// may be changed).
class TitlesDialog : public ToolScaffold {
    Q_OBJECT
public:
    TitlesDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent);
    const QList<TitleProposal>& titles() const { return m_titles; }
    bool canChangeBook() const;
    void run();
    /// Writes title and subtitle (an empty subtitle clears the book's), then closes.
    void apply(const TitleProposal& proposal);

private:
    void redraw();
    QWidget* buildBody();

    BookEditorProvider& m_book;
    TextToolsEnv m_env;
    bool m_busy = false;
    bool m_hasRun = false;
    std::optional<QString> m_error;
    QList<TitleProposal> m_titles;
};

/// Puts `text` on the clipboard and says so.
void copyToolText(QWidget* context, const QString& text);

void showNameGeneratorDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env);
void showTitleSuggestionsDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env);
