#pragma once

#include "widgets/extra_page_image_controls.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AuthorListProvider;
class LayoutPrefs;
class QWidget;
class SettingsProvider;

/// A player of one narration recording, owned by the view that shows its
/// play button and released with it.
class PagePlayer {
public:
    virtual ~PagePlayer() = default;
    /// May throw; the views ignore failures of playback.
    virtual void playFile(const QString& path) = 0;
    virtual void stop() = 0;
    /// Set by the owning view; called each time a track has played to its end.
    std::function<void()> onComplete;
};

/// A player over the program's sound back end.
std::unique_ptr<PagePlayer> makeAppPagePlayer();

/// What the designer's special pages, appearance dialog and page extras use
/// of the rest of the program. The app makes one and hands it to the designer
/// and the presentation; tests hand their own. Null providers count as "not
/// there": the switches of a missing settings holder read as on, a missing
/// author list links nobody.
struct SpecialPagesEnv {
    SettingsProvider* settings = nullptr;
    LayoutPrefs* prefs = nullptr;
    AuthorListProvider* authors = nullptr;
    /// Makes the player of a recorder row or play button; empty: the sound back end.
    std::function<std::unique_ptr<PagePlayer>()> makePlayer;
    /// File dialog, clipboard, tray and error dialog of the image controls.
    SpecialPageImageEnv image;

    std::unique_ptr<PagePlayer> newPlayer() const;

    /// The set without any of the program's services (views made without one).
    static const SpecialPagesEnv& none();
};
