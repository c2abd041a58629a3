#pragma once

#include "models/book_setup.h"
#include "models/marketing_kit.h"
#include "services/openai/story_tools_types.h"

// Requests and readers of the marketing texts: pure functions.
namespace storytools {

/// What the marketing prompts know of a book.
struct MarketingBook {
    QString characters;
    QString story;
    QString summary;
    QString title;
    QString ageInfo;
    QString author;
    QString subtitle;
};

/// The user prompt describing the book; empty when every input is blank.
QString marketingContext(const QString& characters, const QString& story, const QString& summary,
                         const QString& title, const QString& ageInfo = {}, const QString& author = {},
                         const QString& subtitle = {});
QString marketingPlatformPhrase(MarketingPlatform platform);

Json marketingKitRequest(const MarketingBook& book, bool kdp, BookLanguage language, MarketingPlatform platform,
                         MarketingTone tone);
/// How the social posts are written for the platform (also in the whole-kit prompt).
QString marketingPlatformPhrase(MarketingPlatform platform);
/// The empty kit for a malformed answer.
MarketingKit readMarketingKit(const QString& content);
Json marketingItemsRequest(const QString& characters, const QString& instruction, BookLanguage language,
                           const QString& story, const QString& summary, const QString& title);
QStringList readMarketingItems(const QString& content);
PromptPair marketingTextPrompt(const QString& author, const QString& characters, const QString& instruction,
                               BookLanguage language, const QString& story, const QString& summary,
                               const QString& title);

} // namespace storytools
