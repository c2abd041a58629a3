#pragma once

#include <QObject>
#include <QWidget>

#include <memory>

/// What the AI buttons ask before an action: whether AI may run now (own key
/// or signed in, and not blocked), whether somebody is signed in, whether a
/// cloud account can be used at all, how to open the account screen and how
/// to open the settings at the key field. The composition root implements it
/// once and offers it to its window through an `AiAccessScope`.
class AiAccess {
public:
    virtual ~AiAccess() = default;

    virtual bool aiAvailable() const = 0;
    virtual bool signedIn() const = 0;
    virtual bool cloudConfigured() const = 0;
    /// Opens the account screen; a program without one only closes the hint.
    virtual void showAccountStatus(QWidget* context) const = 0;
    /// Whether "Key eintragen" has a settings screen to open.
    virtual bool offersKeySettings() const = 0;
    virtual void showKeySettings(QWidget* context) const = 0;
};

/// Offers an access to every object below `owner` (its parent), found by
/// `aiAccessOf`: one it keeps, or one that must outlive the scope.
class AiAccessScope : public QObject {
    Q_OBJECT
public:
    AiAccessScope(std::unique_ptr<const AiAccess> access, QObject* owner);
    AiAccessScope(const AiAccess& access, QObject* owner);
    ~AiAccessScope() override;
    const AiAccess& access() const { return m_access; }

private:
    std::unique_ptr<const AiAccess> m_owned;
    const AiAccess& m_access;
};

/// The access of the nearest scope above `context` (or on it); without one,
/// an access that allows nothing and opens nothing.
const AiAccess& aiAccessOf(const QObject* context);

/// An AI image button is enabled unless a signed-in account may not use AI
/// (blocked); nobody signed in keeps it enabled, pressing then explains.
bool aiButtonsEnabled(const AiAccess& access);
bool aiButtonsEnabled(const QObject* context);

/// True when the action may start; otherwise a snack in `context`'s window
/// says what is missing and the caller stops: the OpenAI key, with "Key
/// eintragen" opening the settings at the key field; only where a cloud is
/// configured also signing in, with "Anmelden" opening the account screen.
/// Without `access`, the context's own (`aiAccessOf`).
bool ensureAiAllowed(QWidget* context, const AiAccess* access = nullptr);

/// Enables an AI control when AI may run and `otherwise` holds. While AI is
/// missing the control's tooltip names the reason (the OpenAI key and where
/// it goes); once AI is there its own tooltip returns.
void setAiControlEnabled(QWidget* control, bool aiAvailable, bool otherwise = true);
