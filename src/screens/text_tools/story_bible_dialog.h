#pragma once

#include "models/story_bible.h"
#include "screens/text_tools/text_tools_env.h"
#include "screens/text_tools/tool_scaffold.h"

#include <QStringList>
#include <optional>

class BookEditorProvider;

/// "Konsistenz-Bibel": the fixed facts of a book's story in six sections,
/// collected by the AI, edited by hand, checked against the text, saved
/// into the book, copied into the archive and exported. Unsaved edits are
/// kept until the author confirms that they may go.
class StoryBibleDialog : public ToolScaffold {
    Q_OBJECT
public:
    enum class Section { tone, characters, places, items, timeline, canon };

    StoryBibleDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent);

    const StoryBible& bible() const { return m_bible; }
    bool isDirty() const { return m_dirty; }
    bool isBusy() const { return m_busy; }
    const QStringList& contradictions() const { return m_contradictions; }
    /// The text the AI reads.
    QString text() const;

    /// The key word of a section ("tone", "characters", …).
    static QString sectionWord(Section section);
    bool isSectionOpen(Section section) const;
    void toggleSection(Section section);

    void generate(bool merge);
    void check();
    void save();
    void applyToArchive();
    void exportMarkdown();
    void exportPdf();
    void editTone();
    void editCharacter(std::optional<int> index);
    void editPlace(std::optional<int> index);
    void editItem(std::optional<int> index);
    void editStringEntry(Section section, std::optional<int> index);
    void removeEntry(Section section, int index);

protected:
    /// Unsaved edits go only when the author says so.
    void askBeforeClosing() override;

private:
    void redraw();
    QWidget* buildBody();
    QList<QWidget*> buildActions();
    void setBible(StoryBible bible);
    void fail(std::exception_ptr error);

    BookEditorProvider& m_book;
    TextToolsEnv m_env;
    StoryBible m_bible;
    bool m_dirty = false;
    bool m_busy = false;
    QString m_busyMessage;
    std::optional<QString> m_error;
    QStringList m_contradictions;
};

/// Opens the dialog for `book` and returns when it has closed.
void showStoryBibleDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env);
