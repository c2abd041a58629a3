/*
 * Builds the JSON pieces that chat requests are assembled from and digs the text out of the answer
 * that comes back. chatBody joins a system and a user text, with a response format when structured
 * output is wanted; answerContent then takes the text of the first choice, and answerObject parses
 * that text where a JSON object is expected. The functions keep no state, and prompt texts go
 * through s(), which turns them into UTF-8 for Json.
 */
#include "services/openai/story_tools_core.h"

AiAnswerFormatException::AiAnswerFormatException() : UserError(QString::fromUtf8(defaultMessage())) {}

const char* AiAnswerFormatException::defaultMessage()
{
    return "Die Antwort der KI hatte ein unerwartetes Format.";
}

namespace storytools {

QString languageLine(BookLanguage language)
{
    return language == BookLanguage::en ? QStringLiteral("Respond exclusively in English.")
                                        : QStringLiteral("Antworte ausschließlich auf Deutsch.");
}

QString childSafetySentence()
{
    return QStringLiteral(
        "Schreibe durchgehend kinderbuchgerecht und altersgerecht: warmherzig, positiv und ohne ungeeignete oder "
        "verstörende Inhalte. Verwende eine klare, bildhafte Sprache mit angenehmem Sprachrhythmus und gut "
        "sprechbaren Sätzen, sodass Eltern die Geschichte ihren Kindern angenehm vorlesen können.");
}

Json messages(const QString& system, const QString& user)
{
    return Json::array({Json{{"role", "system"}, {"content", s(system)}}, Json{{"role", "user"}, {"content", s(user)}}});
}

Json chatBody(const char* model, const QString& system, const QString& user, const Json& responseFormat)
{
    Json body{{"model", model}, {"messages", messages(system, user)}};
    // A null format leaves the key out altogether, so the model answers in plain text.
    if (!responseFormat.is_null())
        body["response_format"] = responseFormat;
    return body;
}

// JSON mode secures the syntax but no particular keys, and the API demands the word JSON somewhere
// in the messages. A prompt sent with this format therefore has to say JSON and spell out its
// keys.
Json jsonObjectFormat() { return Json{{"type", "json_object"}}; }

Json jsonSchemaFormat(const char* name, Json schema)
{
    return Json{{"type", "json_schema"},
                {"json_schema", Json{{"name", name}, {"strict", true}, {"schema", std::move(schema)}}}};
}

Json objectSchema(std::initializer_list<std::pair<const char*, Json>> properties)
{
    // Starting from explicit containers keeps an empty property list as {} and [] instead of null.
    // Strict schemas want every property listed as required, hence the two entries per name.
    Json props = Json::object();
    Json required = Json::array();
    for (const auto& [name, schema] : properties) {
        props[name] = schema;
        required.push_back(name);
    }
    return Json{{"type", "object"}, {"properties", props}, {"required", required}, {"additionalProperties", false}};
}

Json typeSchema(const char* type) { return Json{{"type", type}}; }

Json arrayOf(Json items) { return Json{{"type", "array"}, {"items", std::move(items)}}; }

Json stringEnum(std::initializer_list<const char*> values)
{
    Json list = Json::array();
    for (const char* v : values)
        list.push_back(v);
    return Json{{"type", "string"}, {"enum", list}};
}

Json nameDescriptionArray()
{
    return arrayOf(objectSchema({{"name", typeSchema("string")}, {"description", typeSchema("string")}}));
}

Json textPart(const QString& text) { return Json{{"type", "text"}, {"text", s(text)}}; }

Json imagePart(const QString& dataUrl, const char* detail)
{
    Json url{{"url", s(dataUrl)}};
    if (detail)
        url["detail"] = detail;
    return Json{{"type", "image_url"}, {"image_url", url}};
}

QString truncated(const QString& text, qsizetype limit)
{
    // The limit counts UTF-16 units and the ellipsis comes on top: with limit 5, "Abenteuer"
    // becomes "Abent …", 7 units long.
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral(" …");
}

QString answerContent(const Json& answer)
{
    if (!answer.is_object())
        throw AiAnswerFormatException();
    const auto choices = answer.find("choices");
    if (choices == answer.end() || !choices->is_array() || choices->empty())
        throw AiAnswerFormatException();
    const Json& first = choices->front();
    if (!first.is_object())
        throw AiAnswerFormatException();
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        throw AiAnswerFormatException();
    const auto content = message->find("content");
    // A null content ends here too, before get could raise the JSON library's own type error. An
    // empty string passes.
    if (content == message->end() || !content->is_string())
        throw AiAnswerFormatException();
    return QString::fromStdString(content->get<std::string>());
}

std::optional<Json> answerObject(const QString& content) { return json::tryParseObject(content); }

} // namespace storytools

