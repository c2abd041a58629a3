#pragma once

#include "widgets/ai_availability.h"

/// Fixed answers for the AI checks; counts the screens it was asked to open.
/// Without `keySettings` there is no "Key eintragen" button.
struct FakeAiAccess final : AiAccess {
    FakeAiAccess(bool available = true, bool signedInNow = false, bool cloud = false, bool keySettings = false)
        : available(available)
        , signedInNow(signedInNow)
        , cloud(cloud)
        , keySettings(keySettings)
    {
    }

    bool aiAvailable() const override { return available; }
    bool signedIn() const override { return signedInNow; }
    bool cloudConfigured() const override { return cloud; }
    void showAccountStatus(QWidget*) const override { ++accountOpened; }
    bool offersKeySettings() const override { return keySettings; }
    void showKeySettings(QWidget*) const override { ++keySettingsOpened; }

    bool available;
    bool signedInNow;
    bool cloud;
    bool keySettings;
    mutable int accountOpened = 0;
    mutable int keySettingsOpened = 0;
};
