/*
 * Builds the JSON for a speech request and posts it through the shared client, which answers the
 * audio bytes as a future. requestBody and speak use the same builder, so the body one returns has
 * the same content as the one the other posts. The two instruction helpers only produce German
 * text, which a caller passes on as `instructions`.
 */
#include "services/openai/tts_service.h"

#include "services/openai/openai_client.h"
#include "utils/json.h"

#include <algorithm>

namespace {

Json ttsBody(const QString& text, const QString& voice, double speed, const QString& instructions)
{
    Json body = Json::object();
    body["model"] = "gpt-4o-mini-tts";
    body["voice"] = voice.toStdString();
    body["input"] = text.toStdString();
    body["response_format"] = "mp3";
    // Exactly 1.0 leaves the key out; other values are limited, so 5.0 is sent as 4.0 and 0.1 as
    // 0.25.
    if (speed != 1.0)
        body["speed"] = std::clamp(speed, 0.25, 4.0);
    // Instructions of blanks alone count as none, and the key is then left out.
    const QString trimmed = instructions.trimmed();
    if (!trimmed.isEmpty())
        body["instructions"] = trimmed.toStdString();
    return body;
}

} // namespace

QByteArray TtsService::requestBody(const QString& text, const QString& voice, double speed, const QString& instructions)
{
    return QByteArray::fromStdString(ttsBody(text, voice, speed, instructions).dump());
}

QFuture<QByteArray> TtsService::speak(const QString& text, const QString& voice, double speed,
                                      const QString& instructions)
{
    return m_client.postBytes(QStringLiteral("/v1/audio/speech"), ttsBody(text, voice, speed, instructions));
}

QString TtsService::composeInstructions(const QString& base, bool characterVoices)
{
    if (!characterVoices)
        return base;
    // The added text starts with a space to part it from `base`; if `base` is empty, the trim in
    // ttsBody removes that space.
    return base
        + QStringLiteral(" Wenn eine Figur in der Geschichte etwas sagt (wörtliche Rede), gib ihr eine leicht "
                         "unterschiedliche Stimme, aber übertreibe sie nicht. Die Erzählstimme bleibt ruhig, "
                         "freundlich und beruhigend. Mache nach jedem Absatz eine kurze Pause.");
}

QString TtsService::standardInstruction()
{
    return QStringLiteral(
        "Lies den Text wie ein liebevolles Kinderbuch beim Vorlesen vor dem Schlafengehen vor: warmherzig, ruhig und "
        "entspannt, mit einer sanften, freundlichen Stimme und einem gemächlichen, angenehmen Vorlese-Tempo (nicht "
        "hetzen). Sprich klar und deutlich, mit lebendiger, aber weicher Betonung. Achte auf einen natürlichen "
        "Sprachrhythmus und mache an Satzzeichen echte, natürliche Atempausen – kurze Pausen bei Kommas, etwas "
        "längere am Satzende und deutliche Pausen an Absätzen. Betone wörtliche Rede lebendig, aber bleibe insgesamt "
        "beruhigend und geborgen. Kindgerecht und einladend.");
}
