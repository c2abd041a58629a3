#pragma once

// What part of an open book changed, so that each view redraws only for the
// state it shows instead of on every change of the book.

#include <QFlags>
#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

enum class BookChange : unsigned {
    /// Scene rows: the list, its order and any field of a scene (a reload of
    /// the rows may change their texts too).
    Scenes = 1u << 0,
    /// Only texts: scene texts written through, annotations, stored text and
    /// story versions.
    Texts = 1u << 1,
    /// Picture files and their versions: a file replaced or removed, version counts.
    Pictures = 1u << 2,
    /// Covers and special pages: their pictures, versions and templates.
    Covers = 1u << 3,
    /// Running work: batches and their progress, scene, cover, special page,
    /// reference and style reference jobs, retries after a time-out.
    Jobs = 1u << 4,
    /// Subjects, story entities, scene links, reference images and style references.
    References = 1u << 5,
    /// Image sets, scene membership, restyle state.
    ImageSets = 1u << 6,
    /// The tray's assets.
    Tray = 1u << 7,
    /// The book row: title, status, bible, plot, settings and every other field.
    Details = 1u << 8,
    /// Unsaved edits and the save in progress.
    Status = 1u << 9,
    /// The image service's own settings.
    Settings = 1u << 10,
    /// The print render run, its report, the resolution scan and upscaling.
    Print = 1u << 11,
    /// The lock: every view that edits shows it, so every listener hears it.
    Lock = 1u << 12,
};
Q_DECLARE_FLAGS(BookChanges, BookChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(BookChanges)

namespace bookchanges {
/// Every flag: rows read again from the store, the active image set switched.
inline constexpr BookChanges all()
{
    return BookChanges::fromInt((BookChanges::Int(BookChange::Lock) << 1) - 1);
}
/// Every flag except `left`: for views that show nearly all of the book.
inline constexpr BookChanges allBut(BookChanges left)
{
    return all() & ~left;
}
/// Whether a listener showing `shown` hears a change of `what`.
inline constexpr bool concerns(BookChanges shown, BookChanges what)
{
    return bool(what & (shown | BookChange::Lock));
}
} // namespace bookchanges

/// Calls `slot` (a member of `guard` or a callable) when the book changes in
/// any of `shown`; the connection ends with `guard`.
template <class Provider, class Guard, class Slot>
QMetaObject::Connection onBookChanged(Provider* provider, Guard* guard, BookChanges shown, Slot slot)
{
    return QObject::connect(provider, &Provider::changed, guard,
                            [guard, shown, slot = std::move(slot)](BookChanges what) mutable {
                                if (!bookchanges::concerns(shown, what))
                                    return;
                                if constexpr (std::is_invocable_v<Slot&, Guard*>)
                                    std::invoke(slot, guard);
                                else
                                    slot();
                            });
}
