/*
 * Pure decisions about what the book editor shows, computed from widths and flags without touching
 * a widget. The window width first settles the phone layout, then the status menus, and these in
 * turn the slot count, which allocateEditorToolbar fills with the available actions.
 */
#include "screens/book_editor/book_editor_layout.h"

#include "l10n/app_localizations.h"

#include <algorithm>
#include <cmath>

int editorToolbarSlots(bool titleHasStatusMenus, double width)
{
    // Infinity or NaN must not reach the integer cast below, where the conversion would be
    // undefined.
    if (!std::isfinite(width))
        return 5;
    const double free = width - 540 - (titleHasStatusMenus ? 230 : 0);
    // A width of 700 without menus leaves 160, which gives 3 slots; 1010 with menus leaves 240,
    // exactly 5. Negative space is clamped to 0.
    return std::clamp(static_cast<int>(std::floor(free / 48)), 0, 5);
}

EditorWidthClass editorWidthClass(double windowWidth)
{
    EditorWidthClass c;
    // A width that is no number counts as wide.
    c.phone = std::isfinite(windowWidth) && windowWidth < 600;
    c.statusMenus = !c.phone && (!std::isfinite(windowWidth) || windowWidth >= 1010);
    c.toolbarSlots = c.phone ? 0 : editorToolbarSlots(c.statusMenus, windowWidth);
    return c;
}

bool editorShowsSplit(double bodyWidth, bool landscape)
{
    if (!std::isfinite(bodyWidth))
        return true;
    // A body 950 wide splits in landscape but not in portrait.
    return bodyWidth >= 1000 || (landscape && bodyWidth >= 900);
}

QList<EditorAction> allocateEditorToolbar(int slotCount, const EditorActionAvailability& available)
{
    QList<EditorAction> shown;
    if (available.lektorat)
        return shown;
    const std::pair<EditorAction, bool> order[] = {
        {EditorAction::exportHub, available.exportHub},
        {EditorAction::cinema, available.cinema},
        {EditorAction::designer, available.designer},
        {EditorAction::tray, available.tray},
        {EditorAction::writingAssistant, available.writingAssistant},
    };
    // An unavailable action is skipped without using a slot: with two slots and no export, cinema
    // and designer show if both are available.
    for (const auto& [action, offered] : order) {
        if (static_cast<int>(shown.size()) >= slotCount)
            break;
        if (offered)
            shown.append(action);
    }
    return shown;
}

bool editorShowsAddSceneButton(bool batchRunning, bool upscaleRunning, bool locked, bool lektorat, bool canEdit)
{
    return !batchRunning && !upscaleRunning && !locked && !lektorat && canEdit;
}

SaveStatusLine saveStatusLine(const AppLocalizations& t, bool saving, bool unsavedChanges, const std::optional<QDateTime>& lastSavedAt)
{
    SaveStatusLine line;
    // A running save takes precedence over unsaved changes, and both over the last saved time. If
    // none applies, the line keeps its kind none and empty text.
    if (saving) {
        line.kind = SaveStatusLine::Kind::saving;
        line.text = t.bookFrameSaving();
    } else if (unsavedChanges) {
        line.kind = SaveStatusLine::Kind::unsaved;
        line.text = t.bookFrameUnsaved();
    } else if (lastSavedAt && lastSavedAt->isValid()) {
        line.kind = SaveStatusLine::Kind::saved;
        line.text = t.bookEditorSavedAt(lastSavedAt->toLocalTime().toString(QStringLiteral("HH:mm")));
    }
    return line;
}
