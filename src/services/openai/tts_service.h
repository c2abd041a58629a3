#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

class OpenAiClient;

/// Reads a text aloud through the provider's speech endpoint; answers MP3
/// bytes. Holds only the shared client, nothing is cached.
class TtsService {
public:
    explicit TtsService(OpenAiClient& client) : m_client(client) {}

    /// The request body: speed only when not 1.0 (limited to 0.25 … 4.0),
    /// instructions only when not blank (trimmed).
    static QByteArray requestBody(const QString& text, const QString& voice, double speed,
                                  const QString& instructions);
    QFuture<QByteArray> speak(const QString& text, const QString& voice, double speed, const QString& instructions);

    /// `base`, plus the sentence on distinct character voices when asked for.
    static QString composeInstructions(const QString& base, bool characterVoices);
    /// The reading instruction for voices without their own.
    static QString standardInstruction();

private:
    OpenAiClient& m_client;
};
