/*
 * Answers the routes of an OpenAI-style HTTP API with made-up data, so that a client can be run
 * from request to parsed answer on one machine. The loopback server passes each complete request
 * to serve(), which picks the kind of answer by path. Chat requests go on to chatContent(), which
 * chooses between an answer set by the test, a story split, a filled-in schema and a fixed
 * sentence; serve() then wraps the result as one JSON reply or as an event stream. Set answers,
 * delay and colour are read while a request is served, so a test sets them before the request
 * arrives.
 */
#pragma once

#include "support/loopback_http.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

/// A stand-in for the AI provider's HTTP API on 127.0.0.1: chat completions
/// (plain and streamed), image generations and edits, speech and the model
/// list. Structured answers are filled from the request's own JSON schema, so
/// every tool of the program gets an answer of the shape it asked for; the
/// story split cuts the story at its paragraphs.
class LoopbackOpenAi {
public:
    using Json = nlohmann::json;

    LoopbackOpenAi()
    {
        // The server already listens here, but connections are taken only once the event loop
        // runs, so no request can come in before the handler is set.
        m_http.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) { serve(request, socket); });
    }

    QUrl baseUrl() const { return m_http.baseUrl(); }
    const QList<RecordedHttpRequest>& requests() const { return m_http.requests(); }
    // Matches anywhere in the path, so "/v1/images/" counts generations and edits together.
    // Requests answered with an error count too.
    int count(const QByteArray& pathPart) const
    {
        int n = 0;
        for (const RecordedHttpRequest& r : m_http.requests())
            n += r.path.contains(pathPart) ? 1 : 0;
        return n;
    }
    /// A fixed structured answer for one schema name (instead of the filled-in schema).
    void setAnswer(const QString& schemaName, Json answer) { m_answers[schemaName] = std::move(answer); }
    /// How long plain (not streamed) chat answers wait from now on, so that a
    /// journey sees what the program shows while the AI thinks.
    void setChatDelay(int milliseconds) { m_chatDelayMs = milliseconds; }
    /// The colour of every picture made from now on.
    void setPictureColor(QColor color) { m_color = color; }

    /// A value of the shape `schema` asks for, with German sample texts.
    static Json fill(const Json& schema, const std::string& name = {})
    {
        // A missing type is read as an object. A list of types, such as ["string", "null"], is not
        // a string itself and is treated as plain text.
        const std::string type = schema.value("type", Json("object")).is_string()
            ? schema.value("type", std::string("object"))
            : std::string("string");
        // Checked before the type, because a listed value is the only kind that fits; an empty
        // list falls through to the type.
        if (schema.contains("enum") && schema["enum"].is_array() && !schema["enum"].empty())
            return schema["enum"][0];
        if (type == "object") {
            Json out = Json::object();
            // Properties are filled whether or not the schema requires them. The key goes down as
            // the name, so that sample texts show which field they stand in.
            if (schema.contains("properties"))
                for (auto it = schema["properties"].begin(); it != schema["properties"].end(); ++it)
                    out[it.key()] = fill(it.value(), it.key());
            return out;
        }
        if (type == "array") {
            Json out = Json::array();
            const Json item = schema.value("items", Json::object());
            // Two items let the program show a list as a list: an array of integers becomes [1,
            // 1]. Without "items" each entry is an empty object.
            for (int i = 0; i < 2; ++i)
                out.push_back(fill(item, name));
            return out;
        }
        if (type == "integer")
            return 1;
        if (type == "number")
            return 1.0;
        if (type == "boolean")
            return false;
        // Takes strings and whatever type is left over; a field "title" gets "Ein Beispiel für
        // title". The text must be UTF-8, since dump() throws on other bytes.
        return "Ein Beispiel für " + (name.empty() ? std::string("die Antwort") : name);
    }

    /// The story split: one scene for every paragraph, word for word.
    static Json splitStory(const QString& story)
    {
        Json scenes = Json::array();
        // Only a blank line, which may hold spaces, separates paragraphs; a single line break
        // stays inside one. "A\nB\n\nC" gives the scenes "A\nB" and "C", and an empty story gives
        // an empty list.
        const QStringList paragraphs = story.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts);
        for (const QString& p : paragraphs)
            scenes.push_back({{"text", p.trimmed().toStdString()},
                              {"illustration_idea", "Ein Bild zu: " + p.trimmed().left(40).toStdString()}});
        return Json{{"scenes", scenes}};
    }

private:
    static QByteArray png(QSize size, QColor color)
    {
        // With an alpha channel, as real answers may come: a see-through
        // band along the top over an opaque picture.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QColor veil(255, 255, 255, 90);
        // An eighth of the height, so 128 rows of 1024; the minimum of 1 keeps the band in
        // pictures less than 8 pixels high. setPixelColor() replaces the pixel instead of
        // blending, which is what brings the alpha into the picture.
        for (int y = 0; y < std::max(1, size.height() / 8); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, veil);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Made at the first request and then served from memory. If ffmpeg yields no file, the result
    // is empty and the next request tries again. The call waits for ffmpeg, so the event loop
    // stands still meanwhile.
    QByteArray speech()
    {
        if (m_mp3.isEmpty()) {
            // One second of a quiet tone, encoded by the same ffmpeg the exports use.
            const QString out = m_scratch.filePath(QStringLiteral("speech.mp3"));
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"),
                               QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-b:a"), QStringLiteral("32k"), out});
            QFile file(out);
            if (file.open(QIODevice::ReadOnly))
                m_mp3 = file.readAll();
        }
        return m_mp3;
    }

    // Returns a JSON string for plain text and an object or other value for structured answers;
    // serve() tells the two apart by that.
    Json chatContent(const Json& body) const
    {
        // Each user message overwrites the one before, so the latest wins. In a message made of
        // parts, the last text part counts and others, such as pictures, are skipped.
        QString lastUser;
        if (body.contains("messages"))
            for (const Json& m : body["messages"]) {
                if (m.value("role", std::string()) != "user")
                    continue;
                if (m["content"].is_string())
                    lastUser = QString::fromStdString(m["content"].get<std::string>());
                else if (m["content"].is_array())
                    for (const Json& part : m["content"])
                        if (part.value("type", std::string()) == "text")
                            lastUser = QString::fromStdString(part.value("text", std::string()));
            }
        if (body.contains("response_format") && body["response_format"].contains("json_schema")) {
            const Json& format = body["response_format"]["json_schema"];
            const QString name = QString::fromStdString(format.value("name", std::string()));
            // Looked up before the story split, so a test can replace that answer as well.
            if (m_answers.contains(name))
                return m_answers.value(name);
            if (name == QLatin1String("story_scenes"))
                return splitStory(lastUser);
            return fill(format.value("schema", Json::object()));
        }
        // JSON mode without a schema names no fields to fill, so an empty object is the smallest
        // answer that still parses.
        if (body.contains("response_format") && body["response_format"].value("type", std::string()) == "json_object")
            return Json::object();
        return "Eine kurze Antwort der KI.";
    }

    // Paths are compared by their beginning, so a query string behind them does no harm, and the
    // HTTP method plays no part. Each branch returns after its answer; what matches none gets the
    // 404 at the end.
    void serve(const RecordedHttpRequest& request, QTcpSocket* socket)
    {
        const QByteArray path = request.path;
        if (path.startsWith("/v1/models")) {
            LoopbackHttpServer::answer(socket, 200, R"({"data":[{"id":"gpt-image-1"},{"id":"gpt-4o-mini"}]})");
            return;
        }
        if (path.startsWith("/v1/audio/speech")) {
            LoopbackHttpServer::answer(socket, 200, speech(), "audio/mpeg");
            return;
        }
        if (path.startsWith("/v1/images/")) {
            QSize size(1024, 1024);
            // With exceptions off, a body that isn't JSON, such as a multipart form, gives a
            // discarded value, and the picture keeps 1024 x 1024. "1536x1024" splits into two
            // positive numbers and is used; "auto" has no second part and is not.
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_discarded() && body.contains("size") && body["size"].is_string()) {
                const QStringList wh = QString::fromStdString(body["size"].get<std::string>()).split(u'x');
                if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
                    size = QSize(wh[0].toInt(), wh[1].toInt());
            }
            const Json answer{{"created", 1},
                              {"data", Json::array({Json{{"b64_json", png(size, m_color).toBase64().toStdString()}}})},
                              {"usage", {{"input_tokens", 10}, {"output_tokens", 100}, {"total_tokens", 110}}}};
            LoopbackHttpServer::answer(socket, 200, QByteArray::fromStdString(answer.dump()));
            return;
        }
        if (path.startsWith("/v1/chat/completions")) {
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (body.is_discarded()) {
                LoopbackHttpServer::answer(socket, 400, R"({"error":{"message":"bad json"}})");
                return;
            }
            const Json content = chatContent(body);
            // Message content is text on the wire. A plain string goes in as it is, since dump()
            // would add quotes, while structured content is serialized and has to be parsed a
            // second time by the client.
            const std::string text = content.is_string() ? content.get<std::string>() : content.dump();
            if (body.value("stream", false)) {
                // No length is given, so the end of the stream is marked by closing the connection
                // below.
                QByteArray out = LoopbackHttpServer::head(200, "text/event-stream", std::nullopt);
                // Two pieces, so the reader puts a stream together.
                const std::string first = text.substr(0, text.size() / 2);
                const std::string rest = text.substr(text.size() / 2);
                for (const std::string& piece : {first, rest}) {
                    const Json chunk{{"choices", Json::array({Json{{"delta", {{"content", piece}}}}})}};
                    out += "data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n";
                }
                // The usage event has an empty choices list, so a reader must not count on a first
                // choice in every event. The closing [DONE] isn't JSON and has to be recognized
                // before parsing.
                out += R"(data: {"choices":[],"usage":{"prompt_tokens":5,"completion_tokens":5,"total_tokens":10}})"
                       "\n\ndata: [DONE]\n\n";
                socket->write(out);
                socket->flush();
                // Closes after the bytes still waiting have been written, so the stream isn't cut
                // short.
                socket->disconnectFromHost();
                return;
            }
            const Json answer{
                {"id", "chatcmpl-loopback"},
                {"choices", Json::array({Json{{"index", 0},
                                              {"message", {{"role", "assistant"}, {"content", text}}},
                                              {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 5}, {"completion_tokens", 5}, {"total_tokens", 10}}}};
            if (m_chatDelayMs > 0) {
                QPointer<QTcpSocket> later = socket;
                // The socket is the timer's context, so the answer is dropped if the client's
                // connection is gone by then. The payload is built now; later changes to the
                // settings don't reach an answer already waiting.
                QTimer::singleShot(m_chatDelayMs, socket, [later, payload = QByteArray::fromStdString(answer.dump())] {
                    if (later)
                        LoopbackHttpServer::answer(later, 200, payload);
                });
                return;
            }
            LoopbackHttpServer::answer(socket, 200, QByteArray::fromStdString(answer.dump()));
            return;
        }
        LoopbackHttpServer::answer(socket, 404, R"({"error":{"message":"not found"}})");
    }

    LoopbackHttpServer m_http;
    // Keyed by the schema's name in the request; an entry serves every later request with that
    // name until it is replaced.
    QMap<QString, Json> m_answers;
    QColor m_color{QColor(0x7a, 0xb8, 0xe6)};
    // At 0 the answer is written at once, without a timer.
    int m_chatDelayMs = 0;
    // Holds the generated sound file and is deleted together with this object.
    QTemporaryDir m_scratch;
    QByteArray m_mp3;
};
