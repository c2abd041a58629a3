#pragma once

#include "utils/user_error.h"

#include <QDebug>
#include <QString>
#include <exception>

/// What the user reads of `error`: a UserError's German message, and for any
/// other exception `fallback`. Such an exception's own text is technical and
/// often English, so it goes to the log instead.
inline QString userErrorText(const std::exception& error, const QString& fallback)
{
    if (const auto* user = dynamic_cast<const UserError*>(&error))
        return user->userMessage();
    qWarning().noquote() << QStringLiteral("Fehler ohne Nutzertext:") << QString::fromUtf8(error.what());
    return fallback;
}

/// The same for a caught failure; empty for no error.
inline QString userErrorText(const std::exception_ptr& error, const QString& fallback)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userErrorText(e, fallback);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Fehler ohne Nutzertext: unbekannte Ausnahme");
    }
    return fallback;
}
