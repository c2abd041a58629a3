#pragma once

#include "models/book_setup.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>

class StoryToolsService;

/// One streamed AI answer as the assistant reads it: fragments in arrival
/// order, then exactly one of finished() or failed(). cancel() stops reading;
/// nothing is emitted after it.
class AssistantTextStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void cancel() = 0;

signals:
    void fragment(const QString& text);
    void finished();
    /// `message` is the German text for the author.
    void failed(const QString& message);
};

/// The AI requests of the writing assistant. The program's implementation
/// runs them through the story tools; tests script them.
class StoryAssistantAi {
public:
    virtual ~StoryAssistantAi() = default;
    virtual std::unique_ptr<AssistantTextStream> streamText(const QString& system, const QString& user) = 0;
    virtual QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) = 0;
    virtual QFuture<QString> rhymeText(BookLanguage language, const QString& text, bool playful) = 0;
    virtual QFuture<QString> simplerWord(const QString& context, BookLanguage language, const QString& word) = 0;
};

/// The assistant's requests over the app's story tools (which must outlive it).
std::unique_ptr<StoryAssistantAi> storyToolsAssistantAi(StoryToolsService& tools);
