#include "services/openai/openai_exception.h"

OpenAiException::OpenAiException(std::optional<int> statusCode, QString message, bool isTimeout)
    : m_statusCode(statusCode), m_message(std::move(message)), m_isTimeout(isTimeout), m_utf8(m_message.toUtf8())
{
}

OpenAiException OpenAiException::timeout()
{
    return OpenAiException(std::nullopt, QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."), true);
}

QString NoApiKeyException::text()
{
    return QStringLiteral("Kein OpenAI API-Key hinterlegt. Bitte in den Einstellungen eintragen.");
}

const char* NoApiKeyException::what() const noexcept
{
    static const QByteArray utf8 = text().toUtf8();
    return utf8.constData();
}

OpenAiConnectionException::OpenAiConnectionException(const QString& detail)
    : m_message(QStringLiteral("Keine Verbindung zu OpenAI: %1").arg(detail)), m_utf8(m_message.toUtf8())
{
}
