#pragma once

#include "models/book_setup.h"
#include "utils/json.h"
#include "utils/user_error.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>

/// An AI answer had a shape the operation cannot read; `what()` is the German
/// text a screen shows.
class AiAnswerFormatException : public UserError {
public:
    AiAnswerFormatException();
    static const char* defaultMessage();
};

/// Sends one chat-completion body and yields the answer object.
using ChatCall = std::function<QFuture<Json>(const Json& body)>;
/// Turns encoded image bytes into the data URL the provider accepts.
using ImageDataUrl = std::function<QString(const QByteArray& bytes)>;

// Pieces shared by every text, vision and structured-output request.
namespace storytools {

inline std::string s(const QString& text) { return text.toStdString(); }

/// "Respond exclusively in English." for English books, else the German line.
QString languageLine(BookLanguage language);
/// The safety sentence every writing prompt carries.
QString childSafetySentence();

/// [{system}, {user}] with plain text contents.
Json messages(const QString& system, const QString& user);
/// A chat body: model and messages, plus response_format when not null.
Json chatBody(const char* model, const QString& system, const QString& user, const Json& responseFormat = Json());
Json jsonObjectFormat();
Json jsonSchemaFormat(const char* name, Json schema);
/// An object schema whose properties are all required and that forbids others.
Json objectSchema(std::initializer_list<std::pair<const char*, Json>> properties);
Json typeSchema(const char* type);
Json arrayOf(Json items);
Json stringEnum(std::initializer_list<const char*> values);
/// [{name, description}] list schema, built fresh for every use.
Json nameDescriptionArray();
/// A text part and an image part of a vision message.
Json textPart(const QString& text);
Json imagePart(const QString& dataUrl, const char* detail = nullptr);

/// `text` cut to `limit` characters plus " …" when it is longer.
QString truncated(const QString& text, qsizetype limit);

/// choices[0].message.content as a text (not trimmed); throws
/// AiAnswerFormatException when the answer lacks it or it is no text.
QString answerContent(const Json& answer);
/// The content decoded as a JSON object; nullopt when it is none.
std::optional<Json> answerObject(const QString& content);

} // namespace storytools

