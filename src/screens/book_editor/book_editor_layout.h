#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;

/// How many toolbar action buttons fit into the book editor's title bar:
/// floor((width − 540 − 230 with status menus) / 48), within 0 … 5.
int editorToolbarSlots(bool titleHasStatusMenus, double width);

/// The width classes of the book editor window.
struct EditorWidthClass {
    /// Below 600: bottom bar and sheet instead of toolbar buttons and menus.
    bool phone = false;
    /// From 1010 (and not phone): status menus in the title.
    bool statusMenus = false;
    /// Toolbar slots; 0 in the phone layout.
    int toolbarSlots = 0;
};
EditorWidthClass editorWidthClass(double windowWidth);

/// The scene list beside the embedded scene editor from a body width of
/// 1000, or 900 in landscape orientation; below that the list alone.
bool editorShowsSplit(double bodyWidth, bool landscape);

/// The share of the scene list in the split.
inline constexpr double kEditorSplitInitial = 0.36;
inline constexpr double kEditorSplitMin = 0.22;
inline constexpr double kEditorSplitMax = 0.6;

/// The five toolbar actions, in slot priority.
enum class EditorAction { exportHub, cinema, designer, tray, writingAssistant };

/// What the toolbar may offer: an action whose screen is not there (no
/// opener) or whose module is off takes no slot.
struct EditorActionAvailability {
    bool lektorat = false;
    bool exportHub = false;
    bool cinema = false;
    bool designer = false;
    bool tray = false;
    bool writingAssistant = false;
};

/// The shown buttons in priority order (export, cinema, designer, tray,
/// writing assistant), each taking one of `slots` while slots remain.
QList<EditorAction> allocateEditorToolbar(int slotCount, const EditorActionAvailability& available);

/// Whether the floating "Szene hinzufügen" button shows.
bool editorShowsAddSceneButton(bool batchRunning, bool upscaleRunning, bool locked, bool lektorat, bool canEdit);

/// The line of the save status in the title bar.
struct SaveStatusLine {
    enum class Kind { none, saving, unsaved, saved };
    Kind kind = Kind::none;
    QString text;
};
SaveStatusLine saveStatusLine(const AppLocalizations& t, bool saving, bool unsavedChanges, const std::optional<QDateTime>& lastSavedAt);
