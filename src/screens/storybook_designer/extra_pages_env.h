#pragma once

#include "models/cinema_settings.h"
#include "widgets/extra_page_image_controls.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AuthorListProvider;
class BookDesignPeers;
class BookEditorProvider;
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

/// The presentation's views that the designer's page extras and special
/// pages show without owning them; the app provides them once.
class DesignerCinemaPeers {
public:
    virtual ~DesignerCinemaPeers() = default;
    /// The cinema in recording mode for the scene; returns when it is closed.
    virtual void recordNarration(QWidget* parent, BookEditorProvider& book, const QString& sceneId) = 0;
    /// The intro effect playing in a small dialog (on the sample text when
    /// given); returns at once.
    virtual void showIntroEffectPreview(QWidget* parent, IntroEffect effect, bool asText,
                                        const QString& sampleText) = 0;
    /// A running particle effect that fills its box.
    virtual QWidget* particleLayer(SceneParticle particle, QWidget* parent) = 0;
    /// The special pages as the presentation draws them, for a page of any
    /// size (the designer's hover previews); null: the designer keeps its
    /// own miniature of that page.
    virtual QWidget* dedicationPage(BookEditorProvider& book, QWidget* parent) = 0;
    virtual QWidget* imprintPage(BookEditorProvider& book, QWidget* parent) = 0;
    virtual QWidget* authorPage(BookEditorProvider& book, QWidget* parent) = 0;
};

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
    /// File dialog, clipboard, tray and error dialog of the image controls; none: the program's own.
    SpecialPageImageDialogs* image = nullptr;
    /// The presentation's views: recording, effect previews and the special
    /// pages as it draws them; none: their buttons are left out.
    DesignerCinemaPeers* cinema = nullptr;
    /// The cover dialogs and the publisher programme; none: their menu
    /// entries and clicks are left out.
    BookDesignPeers* bookDesign = nullptr;

    std::unique_ptr<PagePlayer> newPlayer() const;

    /// The set without any of the program's services (views made without one).
    static const SpecialPagesEnv& none();
};
