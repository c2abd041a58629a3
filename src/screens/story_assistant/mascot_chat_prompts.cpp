/*
 * Supplies the chat's texts: ready-made questions from the localized strings, a system prompt with
 * the role and answer language, and a user prompt that puts optional story context ahead of the
 * question. The functions keep no state, so a prompt depends on the arguments alone.
 */
#include "screens/story_assistant/mascot_chat_prompts.h"

#include "l10n/app_localizations.h"
#include "services/openai/story_tools_core.h"

QList<MascotQuickQuestion> mascotQuickQuestions(const AppLocalizations& t)
{
    return {
        {t.mascotChatQuickStartLabel(), t.mascotChatQuickStart()},
        {t.mascotChatQuickNextLabel(), t.mascotChatQuickNext()},
        {t.mascotChatQuickNamesLabel(), t.mascotChatQuickNames()},
        {t.mascotChatQuickConflictLabel(), t.mascotChatQuickConflict()},
        {t.mascotChatQuickTitlesLabel(), t.mascotChatQuickTitles()},
    };
}

QString mascotChatSystemPrompt(BookLanguage language)
{
    // The literal ends in a space because the language line is appended directly to it.
    return QStringLiteral("Du bist der Pummelwicht, ein hilfsbereiter Kinderbuch-Coach. Der Autor entwickelt eine "
                          "Kinderbuchgeschichte und stellt dir Fragen dazu. Antworte kurz, konkret und ermutigend. ") +
           storytools::languageLine(language);
}

QString mascotChatUserPrompt(const QString& question, bool includeContext, const QString& plot,
                             const QString& notes, const QString& story)
{
    QString prompt;
    // Blank parts leave out their heading too. Plot " Maus ", blank notes and story, and the
    // question "Wer?" give "Plot: Maus\n\nFrage des Autors: Wer?\n"; without context the prompt
    // starts with the line break.
    if (includeContext) {
        if (!plot.trimmed().isEmpty())
            prompt += QStringLiteral("Plot: ") + plot.trimmed() + QLatin1Char('\n');
        if (!notes.trimmed().isEmpty())
            prompt += QStringLiteral("Notizen: ") + notes.trimmed() + QLatin1Char('\n');
        if (!story.trimmed().isEmpty())
            prompt += QStringLiteral("Bisherige Geschichte:\n") + story.trimmed() + QLatin1Char('\n');
    }
    prompt += QStringLiteral("\nFrage des Autors: ") + question + QLatin1Char('\n');
    return prompt;
}
