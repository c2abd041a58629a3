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
#include <functional>
#include <optional>

class LayoutPrefs;
class QWidget;
class StoryToolsService;

/// What the AI text tools borrow from the app: the AI requests, the UI
/// preferences, the file choosers and the small questions (replaceable in
/// tests). An unset request fails with a German message.
struct TextToolsEnv {
    std::function<QFuture<StoryBible>(const QString& characters, BookLanguage language, const QString& text)>
        generateBible;
    std::function<QFuture<QStringList>(const StoryBible& bible, BookLanguage language, const QString& text)>
        checkBible;
    std::function<QFuture<ReadabilityReport>(BookLanguage language, const QList<ReadabilityPage>& pages,
                                             const QString& wholeText, const QString& targetAge)>
        analyzeReadability;
    std::function<QFuture<QString>(const QString& instruction, BookLanguage language, const QString& text)>
        reviseText;
    std::function<QFuture<QString>(const QString& context, BookLanguage language, const QString& word)> simplerWord;
    std::function<QFuture<QList<NameProposal>>(const QString& context, const QString& wish, const QString& kind,
                                               BookLanguage language)>
        generateNames;
    std::function<QFuture<QList<TitleProposal>>(const QString& characters, BookLanguage language,
                                                const QString& story, const QString& summary)>
        suggestTitles;
    std::function<QFuture<PromptCoaching>(const QString& bibleContext, const QString& characters,
                                          const QString& idea, BookLanguage language, const QString& sceneText)>
        coachImagePrompt;
    /// The story bible as a PDF document.
    std::function<QFuture<QByteArray>(const StoryBible& bible, const QString& title)> biblePdf;

    LayoutPrefs* prefs = nullptr;
    FileDialogs files = FileDialogs::standard();
    /// False while the signed-in role may not change the book.
    std::function<bool()> canEdit;

    /// A small text prompt; none on "Abbrechen".
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& initial,
                                         bool multiline)>
        promptText;
    /// The character editor; none on "Abbrechen".
    std::function<std::optional<BibleCharacter>(QWidget* parent, const BibleCharacter& character)> editCharacter;
    /// A question with a confirming and a cancelling button; true for the confirming one.
    std::function<bool(QWidget* parent, const QString& title, const QString& text, const QString& yes,
                       const QString& no)>
        ask;

    /// The tools' requests over the app's story tools (which must outlive the env).
    static TextToolsEnv over(StoryToolsService& tools);
};
