#pragma once

#include <QWidget>
#include <functional>

/// What the AI buttons ask before an action: whether AI may run now (own key
/// or signed in, and not blocked), whether somebody is signed in, whether a
/// cloud account can be used at all, how to open the account screen and how
/// to open the settings at the key field. The composition root supplies the
/// program's.
struct AiAccess {
    std::function<bool()> aiAvailable;
    std::function<bool()> signedIn;
    std::function<void(QWidget* context)> showAccountStatus;
    std::function<bool()> cloudConfigured;
    std::function<void(QWidget* context)> showKeySettings;
};

/// The program's access checks (empty checks count as false).
void setAppAiAccess(AiAccess access);
const AiAccess& appAiAccess();

/// An AI image button is enabled unless a signed-in account may not use AI
/// (blocked); nobody signed in keeps it enabled, pressing then explains.
bool aiButtonsEnabled(const AiAccess& access = appAiAccess());

/// True when the action may start; otherwise a snack in `context`'s window
/// says what is missing and the caller stops: the OpenAI key, with "Key
/// eintragen" opening the settings at the key field; only where a cloud is
/// configured also signing in, with "Anmelden" opening the account screen.
bool ensureAiAllowed(QWidget* context, const AiAccess& access = appAiAccess());

/// Enables an AI control when AI may run and `otherwise` holds. While AI is
/// missing the control's tooltip names the reason (the OpenAI key and where
/// it goes); once AI is there its own tooltip returns.
void setAiControlEnabled(QWidget* control, bool aiAvailable, bool otherwise = true);
