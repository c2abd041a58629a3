#pragma once

#include "models/book_setup.h"

#include <QList>
#include <QString>

class AppLocalizations;

/// One ready-made question of the mascot chat: the chip's label and the question sent.
struct MascotQuickQuestion {
    QString label;
    QString question;
};

/// The five quick questions offered while the chat is empty, in order.
QList<MascotQuickQuestion> mascotQuickQuestions(const AppLocalizations& t);

/// The chat's system prompt; the answer language follows the book (English
/// for an English book, German for every other).
QString mascotChatSystemPrompt(BookLanguage language);

/// The chat's user prompt for one question. With `includeContext` the
/// non-blank plot, notes and story (trimmed) go first, each part ending in a
/// line break; then a line break and the question. Earlier messages are never sent.
QString mascotChatUserPrompt(const QString& question, bool includeContext, const QString& plot,
                             const QString& notes, const QString& story);
