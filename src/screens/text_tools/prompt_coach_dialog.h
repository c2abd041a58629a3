#pragma once

#include "records/tables.h"
#include "screens/text_tools/text_tools_env.h"
#include "screens/text_tools/tool_scaffold.h"

#include <QStringList>
#include <optional>

class BookEditorProvider;
class QPlainTextEdit;

/// "Prompt-Coach": turns the rough image idea of one scene into a concrete
/// prompt for the image generator, with tips on what it improved; the
/// prompt can be taken over as the scene's image idea. The coach always
/// answers in German, the language of the user interface.
class PromptCoachDialog : public ToolScaffold {
    Q_OBJECT
public:
    PromptCoachDialog(BookEditorProvider& book, Scene scene, TextToolsEnv env, QWidget* parent);
    QString draft() const;
    void setDraft(const QString& text);
    QString prompt() const { return m_prompt; }
    const QStringList& tips() const { return m_tips; }
    bool canChangeScene() const;
    void run();
    /// Takes the prompt over as the scene's image idea and closes.
    void apply();

private:
    void redraw();

    BookEditorProvider& m_book;
    Scene m_scene;
    TextToolsEnv m_env;
    bool m_busy = false;
    bool m_hasRun = false;
    std::optional<QString> m_error;
    QString m_prompt;
    QStringList m_tips;
    QString m_draft;
};

void showPromptCoachDialog(QWidget* context, BookEditorProvider& book, const Scene& scene, TextToolsEnv env);
