#pragma once

#include <QString>
#include <stdexcept>

/// A failure the user is told about: `userMessage()` is German and shown as
/// it stands (snack or dialog); `detail()` is the technical account for the
/// log (SQLite text, path, row id) and is never shown. UI actions catch it
/// and show the message; what nothing catches is only logged.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& userMessage, const QString& detail = {})
        : std::runtime_error((detail.isEmpty() ? userMessage : userMessage + QStringLiteral(" (") + detail + QLatin1Char(')'))
                                 .toStdString()),
          m_userMessage(userMessage), m_detail(detail)
    {
    }
    const QString& userMessage() const { return m_userMessage; }
    const QString& detail() const { return m_detail; }

private:
    QString m_userMessage;
    QString m_detail;
};
