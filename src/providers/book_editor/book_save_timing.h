#pragma once

// How the open book's debounced saving is timed. Its own header, so that the
// views and tests that wait for a save need not see the session that does it.

namespace booksaving {
/// Debounce of the scene text edits.
inline constexpr int kSaveDelayMs = 500;
/// Latest write of a scene text edit, counted from the first unsaved one.
inline constexpr int kMaxSaveWaitMs = 2000;
/// The manual save shows its saving state at least this long.
inline constexpr int kMinSavingMs = 1000;
} // namespace booksaving
