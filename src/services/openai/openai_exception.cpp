/*
 * Gives the AI request failures their German user texts, which they hand to UserError for display.
 */
#include "services/openai/openai_exception.h"

OpenAiException::OpenAiException(std::optional<int> statusCode, const QString& message, bool isTimeout)
    : UserError(message), m_statusCode(statusCode), m_isTimeout(isTimeout)
{
}

OpenAiException OpenAiException::timeout()
{
    // A time-out has no HTTP status to carry, so the true flag is what sets it apart from other
    // failures without one.
    return OpenAiException(std::nullopt, QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."), true);
}

QString NoApiKeyException::text()
{
    return QStringLiteral("Kein OpenAI API-Key hinterlegt. Bitte in den Einstellungen eintragen.");
}

OpenAiConnectionException::OpenAiConnectionException(const QString& detail)
    : UserError(QStringLiteral("Keine Verbindung zu OpenAI: %1").arg(detail))
{
}
