/*
 * Installs the book job openers on two contexts, one bare and one with text services, and asks
 * each navigator what it offers. No route is opened.
 */
#include "app/app_context.h"
#include "app/book_jobs_openers.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "utils/timer_source.h"

#include <gtest/gtest.h>

TEST(BookJobsOpeners, EntriesNeedTheirServices)
{
    AppContext bare;
    installBookJobOpeners(bare);
    const Navigator& o = bare.navigator;
    // Without a text or speech service those rows stay hidden.
    EXPECT_FALSE(o.offers<TranslateBookRoute>());
    EXPECT_FALSE(o.offers<NarrateBookRoute>());
    EXPECT_FALSE(o.offers<AltTextsRoute>());
    // The book state does these itself.
    EXPECT_TRUE(o.offers<RestyleAllRoute>() && o.offers<RenderPrintQualityRoute>() && o.offers<UpscaleAllImagesRoute>()
                && o.offers<ConvertPngToJpgRoute>() && o.offers<ShowImageSizeRoute>());

    AppContext withAi;
    // Nothing is sent to this address: the test only needs the services to exist.
    withAi.openAi = std::make_unique<OpenAiClient>(OpenAiClient::HttpFactory{}, QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                   TimerSource::system());
    withAi.storyTools = std::make_unique<StoryToolsService>(*withAi.openAi);
    // The services are put into the context before the openers are installed.
    installBookJobOpeners(withAi);
    EXPECT_TRUE(withAi.navigator.offers<NarrateBookRoute>());
    EXPECT_TRUE(withAi.navigator.offers<AltTextsRoute>());
    // Translating also needs a shelf, so the text services alone do not bring its entry.
    EXPECT_FALSE(withAi.navigator.offers<TranslateBookRoute>()) << "no shelf to put the copy on";
}
