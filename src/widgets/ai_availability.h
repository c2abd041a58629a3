#pragma once

#include <QWidget>
#include <functional>

/// What the AI buttons ask before an action: whether AI may run now (own key
/// or signed in, and not blocked), whether somebody is signed in, and how to
/// open the account screen. The composition root supplies the program's.
struct AiAccess {
    std::function<bool()> aiAvailable;
    std::function<bool()> signedIn;
    std::function<void(QWidget* context)> showAccountStatus;
};

/// The program's access checks (empty checks count as false).
void setAppAiAccess(AiAccess access);
const AiAccess& appAiAccess();

/// An AI image button is enabled unless a signed-in account may not use AI
/// (blocked); nobody signed in keeps it enabled, pressing then explains.
bool aiButtonsEnabled(const AiAccess& access = appAiAccess());

/// True when the action may start; otherwise a snack in `context`'s window
/// says what is missing ("Anmelden" opens the account screen) and the caller stops.
bool ensureAiAllowed(QWidget* context, const AiAccess& access = appAiAccess());
