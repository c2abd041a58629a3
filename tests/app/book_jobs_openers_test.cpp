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
    const BookEditorOpeners& o = bare.bookEditorOpeners;
    // Without a text or speech service those rows stay hidden.
    EXPECT_FALSE(o.translateBook);
    EXPECT_FALSE(o.narrateBook);
    EXPECT_FALSE(o.altTexts);
    // The book state does these itself.
    EXPECT_TRUE(o.regenerateAllInStyle && o.renderPrintQuality && o.upscaleAllImages && o.convertPngToJpg
                && o.showImageSize);

    AppContext withAi;
    withAi.openAi = std::make_unique<OpenAiClient>(OpenAiClient::HttpFactory{}, QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                   TimerSource::system());
    withAi.storyTools = std::make_unique<StoryToolsService>(*withAi.openAi);
    installBookJobOpeners(withAi);
    EXPECT_TRUE(withAi.bookEditorOpeners.narrateBook);
    EXPECT_TRUE(withAi.bookEditorOpeners.altTexts);
    EXPECT_FALSE(withAi.bookEditorOpeners.translateBook) << "no shelf to put the copy on";
}
