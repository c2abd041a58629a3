#pragma once

#include "models/ai_records.h"
#include "models/book_setup.h"
#include "models/story_bible.h"
#include "services/openai/story_tools_types.h"
#include "widgets/file_dialogs.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class LayoutPrefs;
class QWidget;

/// What the AI text tools ask of the app: the AI requests, the story bible's
/// document and whether the signed-in role may change the book. A request
/// the app cannot serve fails with a German message.
class TextToolsHost {
public:
    virtual ~TextToolsHost() = default;

    virtual QFuture<StoryBible> generateBible(const QString& characters, BookLanguage language,
                                              const QString& text) = 0;
    virtual QFuture<QStringList> checkBible(const StoryBible& bible, BookLanguage language, const QString& text) = 0;
    virtual QFuture<ReadabilityReport> analyzeReadability(BookLanguage language, const QList<ReadabilityPage>& pages,
                                                          const QString& wholeText, const QString& targetAge) = 0;
    virtual QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) = 0;
    virtual QFuture<QString> simplerWord(const QString& context, BookLanguage language, const QString& word) = 0;
    virtual QFuture<QList<NameProposal>> generateNames(const QString& context, const QString& wish,
                                                       const QString& kind, BookLanguage language) = 0;
    virtual QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage language,
                                                        const QString& story, const QString& summary) = 0;
    virtual QFuture<PromptCoaching> coachImagePrompt(const QString& bibleContext, const QString& characters,
                                                     const QString& idea, BookLanguage language,
                                                     const QString& sceneText) = 0;
    /// The story bible as a PDF document.
    virtual QFuture<QByteArray> biblePdf(const StoryBible& bible, const QString& title) = 0;
    /// False while the signed-in role may not change the book.
    virtual bool canEdit() const = 0;
};

/// The small questions of the text tools, answered at once; tests hand their
/// own, the program opens its dialogs when none is given.
class TextToolsQuestions {
public:
    virtual ~TextToolsQuestions() = default;

    /// A small text prompt; none on "Abbrechen".
    virtual std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& initial,
                                              bool multiline) = 0;
    /// The character editor; none on "Abbrechen".
    virtual std::optional<BibleCharacter> editCharacter(QWidget* parent, const BibleCharacter& character) = 0;
    /// A question with a confirming and a cancelling button; true for the confirming one.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
                     const QString& no) = 0;
};

/// What the AI text tools borrow from the app; the host and the questions
/// must outlive every tool opened with them.
struct TextToolsEnv {
    /// None: every request fails with a German message and the book may be changed.
    TextToolsHost* host = nullptr;
    LayoutPrefs* prefs = nullptr;
    FileDialogs files = FileDialogs::standard();
    /// None: the program's own dialogs.
    TextToolsQuestions* questions = nullptr;

    /// The role may change the book (true without a host).
    bool canEdit() const { return !host || host->canEdit(); }
};
