#pragma once

#include "models/book_setup.h"
#include "models/cinema_settings.h"
#include "records/tables.h"

#include <QFuture>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class BookEditorProvider;
class QToolButton;
class QWidget;

/// One setting given to every page at once, with an undo that puts each
/// scene's former value back one by one.
namespace designer {

/// The entries of the batch menu, in menu order.
enum class BatchKey { layout, align, split, effects, sound, particle };
/// "layout", "align", "split", "effects", "sound", "particle"; none for any other text.
std::optional<BatchKey> batchKeyFromName(const QString& name);
QString batchKeyName(BatchKey key);

/// The value of one batch run: an enum index, or the pair of intro effects.
struct BatchValue {
    int value = 0;
    IntroEffect image = IntroEffect::none;
    IntroEffect text = IntroEffect::none;
    bool operator==(const BatchValue&) const = default;
};

/// The former values of one run, scene by scene in book order. Stored names
/// that match no value come back as the enum's fallback.
struct BatchUndoRecord {
    BatchKey key = BatchKey::layout;
    std::vector<std::pair<QString, BatchValue>> entries;
};

SceneSound soundOf(const std::optional<QString>& name);
SceneParticle particleOf(const std::optional<QString>& name);
BatchUndoRecord undoRecordFor(BatchKey key, const std::vector<Scene>& scenes);

/// Stores the value on every scene with the book's whole-book operation.
QFuture<void> applyBatch(BookEditorProvider& book, BatchKey key, const BatchValue& value);
/// Restores the record's scenes one after the other; the first failing store
/// ends it and fails the future (already restored scenes keep their value).
QFuture<void> undoBatch(BookEditorProvider& book, const BatchUndoRecord& record);

/// The effects a drop-down offers: never `typewriter`; the text-only ones only for text.
QList<IntroEffect> offeredIntroEffects(bool forText);
/// The value a drop-down shows for `current`: itself when offered, else `none`.
IntroEffect shownIntroEffect(IntroEffect current, bool forText);

using EffectPair = std::pair<IntroEffect, IntroEffect>;

/// The simple choice dialog: one option per value, in order; none when
/// dismissed. Window-modal; the future ends once it closes, and is
/// cancelled when `parent` goes first.
QFuture<std::optional<int>> pickEnum(QWidget* parent, const QString& title, const QList<int>& values,
                                     const QStringList& labels, const QList<QIcon>& icons);
/// "Einblendeffekte für alle Seiten": the image and the text effect, or none;
/// answers as `pickEnum` does.
QFuture<std::optional<EffectPair>> pickEffects(QWidget* parent);

/// The choice dialogs of a batch run: the two above unless a test answers
/// them without showing anything.
class BatchDialogs {
public:
    virtual ~BatchDialogs() = default;
    /// Title, the values (enum indices), their labels and icons (may be empty); the index chosen or none.
    virtual QFuture<std::optional<int>> pickEnum(QWidget* parent, const QString& title, const QList<int>& values,
                                                 const QStringList& labels, const QList<QIcon>& icons) const;
    virtual QFuture<std::optional<EffectPair>> pickEffects(QWidget* parent) const;

    /// The dialogs above.
    static const BatchDialogs& standard();
};

/// A labelled drop-down of the intro effects; `onChange` gets the chosen value.
QWidget* introEffectDropdown(QWidget* parent, const QString& label, IntroEffect current,
                             std::function<void(IntroEffect)> onChange, bool forText = false);

/// Asks for the value of `key`, stores it on every page, then offers
/// "Rückgängig" for 6 s while `context` lives. A failing store shows its
/// error with the same undo. The future ends when the stores have ended.
QFuture<void> runBatch(QWidget* context, BookEditorProvider& book, const QString& key,
                       const BatchDialogs& dialogs = BatchDialogs::standard());

/// Gives every page `layout` and offers "Rückgängig" while `context` lives
/// ("Layout auf alle Seiten übertragen" of a page row).
QFuture<void> runLayoutToAll(QWidget* context, BookEditorProvider& book, SceneLayout layout);

/// The title bar's menu button (tooltip "Auf alle Seiten anwenden").
QToolButton* buildBatchMenu(QWidget* parent, BookEditorProvider& book);

/// Runs `steps` one after the other; the first failure ends the chain and fails the future.
QFuture<void> runStepsInOrder(std::vector<std::function<QFuture<void>()>> steps);

} // namespace designer
