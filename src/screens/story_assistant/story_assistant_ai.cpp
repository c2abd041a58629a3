/*
 * Connects the assistant's AI interface to the story tools service. Text requests that return a
 * future are passed straight on, while a streamed answer is wrapped in an adapter that owns the
 * client's stream and re-emits its signals.
 */
#include "screens/story_assistant/story_assistant_ai.h"

#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"

namespace {

/// Forwards one chat stream of the AI client.
class ChatStreamAdapter final : public AssistantTextStream {
public:
    // Takes over the stream, which lives as long as the adapter. Fragments and the finish are
    // forwarded signal to signal; a failure needs a lambda because its text has to be fetched from
    // the stream.
    explicit ChatStreamAdapter(std::unique_ptr<OpenAiChatStream> stream) : m_stream(std::move(stream))
    {
        OpenAiChatStream* s = m_stream.get();
        connect(s, &OpenAiChatStream::fragment, this, &AssistantTextStream::fragment);
        connect(s, &OpenAiChatStream::finished, this, &AssistantTextStream::finished);
        connect(s, &OpenAiChatStream::failed, this, [this] { emit failed(m_stream->errorMessage()); });
    }
    void cancel() override
    {
        // Cutting the connections before cancelling keeps the promise that nothing is emitted
        // afterwards, even if the stream signals while it stops.
        m_stream->disconnect(this);
        m_stream->cancel();
    }

private:
    std::unique_ptr<OpenAiChatStream> m_stream;
};

class ToolsAssistantAi final : public StoryAssistantAi {
public:
    explicit ToolsAssistantAi(StoryToolsService& tools) : m_tools(tools) {}
    std::unique_ptr<AssistantTextStream> streamText(const QString& system, const QString& user) override
    {
        // The caller owns the adapter and through it the running stream; destroying the adapter
        // destroys both.
        return std::make_unique<ChatStreamAdapter>(m_tools.streamText(system, user));
    }
    QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) override
    {
        return m_tools.reviseText(instruction, language, text);
    }
    QFuture<QString> rhymeText(BookLanguage language, const QString& text, bool playful) override
    {
        return m_tools.rhymeText(language, text, playful);
    }
    QFuture<QString> simplerWord(const QString& context, BookLanguage language, const QString& word) override
    {
        return m_tools.simplerWord(context, language, word);
    }

private:
    StoryToolsService& m_tools;
};

} // namespace

std::unique_ptr<StoryAssistantAi> storyToolsAssistantAi(StoryToolsService& tools)
{
    return std::make_unique<ToolsAssistantAi>(tools);
}

#include "moc_story_assistant_ai.cpp"
