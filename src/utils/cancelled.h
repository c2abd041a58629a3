#pragma once

#include "utils/user_error.h"

#include <QString>

/// Work that stopped because someone asked it to (the user, a closing screen,
/// a cancelled batch or request), not because it failed. Whoever asked for
/// the stop ends quietly; where it does reach the user, its message is German.
class Cancelled : public UserError {
public:
    explicit Cancelled(const QString& message = QStringLiteral("Der Vorgang wurde abgebrochen."))
        : UserError(message)
    {
    }
};
