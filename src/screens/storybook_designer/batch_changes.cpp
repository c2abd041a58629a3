/*
 * Applies one page setting to all scenes of a book and offers to take it back. A menu entry passes
 * its key name to runBatch(), which snapshots the scenes, asks for the value in a dialog, stores
 * it through the book's page settings and shows a snack bar with an undo action. The undo record
 * is made from the snapshot and is written back scene by scene, each write waiting for the one
 * before. Everything runs through futures on the application's event loop, so the handlers keep
 * the book alive with a shared pointer and watch the widget with a QPointer.
 */
#include "screens/storybook_designer/batch_changes.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "screens/storybook_designer/designer_screen.h"
#include "theme/material_icons.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace designer {

namespace {

// One row ties a key to its name. Both lookups below read this table, so a new key added here
// works in either direction; a key missing from it can be neither parsed nor named.
struct DesignerBatchKeyRow {
    BatchKey key;
    const char* name;
};
constexpr DesignerBatchKeyRow kDesignerBatchKeys[] = {
    {BatchKey::layout, "layout"}, {BatchKey::align, "align"},       {BatchKey::split, "split"},
    {BatchKey::effects, "effects"}, {BatchKey::sound, "sound"},     {BatchKey::particle, "particle"},
};

IntroEffect batchIntroEffectOf(const std::optional<QString>& name)
{
    return enumFromName<IntroEffect>(name.value_or(QString()));
}

// Runs step `i` and, once its future is done, calls itself for the next, so two steps never
// overlap. The first failure ends the chain: if the second of three steps fails, the first stays
// done, the third never starts, and the promise carries the exception. Running past the last step
// finishes the promise, which also covers an empty list.
void runBatchStep(const std::shared_ptr<std::vector<std::function<QFuture<void>()>>>& steps, std::size_t i,
                  const std::shared_ptr<QPromise<void>>& promise)
{
    if (i >= steps->size()) {
        promise->finish();
        return;
    }
    QFuture<void> step;
    // A step may throw before it returns a future. Caught here, that failure reaches the promise
    // in the same way as one stored in the future.
    try {
        step = (*steps)[i]();
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
        return;
    }
    // The handler takes the future itself and not just its result, because Qt would skip a handler
    // without that parameter after an exception. With qApp as context it runs in the application's
    // thread.
    step.then(qApp, [steps, i, promise](QFuture<void> done) {
        try {
            // The future is already finished, so this does not block; it rethrows a stored
            // exception.
            done.waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        runBatchStep(steps, i + 1, promise);
    });
}

// The labels come out in the order of `values`, which pickEnum() relies on when it pairs both
// lists by position.
template <class E>
QStringList batchEnumLabels(const QList<int>& values, QString (*labelOf)(E, const AppLocalizations&),
                       const AppLocalizations& t)
{
    QStringList out;
    for (int v : values)
        out << labelOf(static_cast<E>(v), t);
    return out;
}

template <class E>
QList<int> batchEnumIndices()
{
    QList<int> out;
    for (E e : enumValues<E>())
        out << enumIndex(e);
    return out;
}

} // namespace

// An unknown name gives no key, and runBatch() then ends without asking or changing anything.
std::optional<BatchKey> batchKeyFromName(const QString& name)
{
    for (const DesignerBatchKeyRow& row : kDesignerBatchKeys)
        if (name == QLatin1String(row.name))
            return row.key;
    return std::nullopt;
}

QString batchKeyName(BatchKey key)
{
    for (const DesignerBatchKeyRow& row : kDesignerBatchKeys)
        if (row.key == key)
            return QString::fromLatin1(row.name);
    return {};
}

SceneSound soundOf(const std::optional<QString>& name)
{
    return enumFromName<SceneSound>(name.value_or(QString()));
}

SceneParticle particleOf(const std::optional<QString>& name)
{
    return enumFromName<SceneParticle>(name.value_or(QString()));
}

// Notes for each scene the value it has now, in scene order, reading only the setting that `key`
// names. Enum settings are kept as an index: a layout with index 2 is stored as 2, and undoBatch()
// casts it back to the same layout. Effects need two values and use `image` and `text` instead of
// `value`.
BatchUndoRecord undoRecordFor(BatchKey key, const std::vector<Scene>& scenes)
{
    BatchUndoRecord record;
    record.key = key;
    for (const Scene& s : scenes) {
        BatchValue v;
        switch (key) {
        case BatchKey::layout: v.value = enumIndex(enumFromName<SceneLayout>(s.layout)); break;
        case BatchKey::align: v.value = enumIndex(enumFromName<SceneTextAlign>(s.textAlign)); break;
        case BatchKey::split: v.value = enumIndex(enumFromName<ScenePageMode>(s.pageMode)); break;
        case BatchKey::effects:
            v.image = batchIntroEffectOf(s.imageEffect);
            v.text = batchIntroEffectOf(s.textEffect);
            break;
        case BatchKey::sound: v.value = enumIndex(soundOf(s.soundEffect)); break;
        case BatchKey::particle: v.value = enumIndex(particleOf(s.particleEffect)); break;
        }
        record.entries.emplace_back(s.id, v);
    }
    return record;
}

// `v` must have been made for the same key, since `value` is cast to that key's enum without a
// check. For effects `value` is ignored and the pair counts.
QFuture<void> applyBatch(BookEditorProvider& book, BatchKey key, const BatchValue& v)
{
    switch (key) {
    case BatchKey::layout: return book.pageSettings().setAllSceneLayouts(static_cast<SceneLayout>(v.value));
    case BatchKey::align: return book.pageSettings().setAllSceneTextAligns(static_cast<SceneTextAlign>(v.value));
    case BatchKey::split: return book.pageSettings().setAllScenePageModes(static_cast<ScenePageMode>(v.value));
    case BatchKey::effects: return book.pageSettings().setAllSceneEffects(v.image, v.text);
    case BatchKey::sound: return book.pageSettings().setAllSceneSounds(static_cast<SceneSound>(v.value));
    case BatchKey::particle: return book.pageSettings().setAllSceneParticles(static_cast<SceneParticle>(v.value));
    }
    // Reached only if `key` holds none of the listed values; a finished future lets callers go on
    // as usual.
    return QtFuture::makeReadyFuture();
}

// The steps move into shared storage, because the chain goes on after this function has returned.
// The returned future finishes after the last step, or with the exception of the first one that
// failed.
QFuture<void> runStepsInOrder(std::vector<std::function<QFuture<void>()>> steps)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    runBatchStep(std::make_shared<std::vector<std::function<QFuture<void>()>>>(std::move(steps)), 0, promise);
    return out;
}

QFuture<void> undoBatch(BookEditorProvider& book, const BatchUndoRecord& record)
{
    // The shared holder outlives the chain: each step runs after the previous one returned.
    std::shared_ptr<BookEditorProvider> keep = book.shared_from_this();
    std::vector<std::function<QFuture<void>()>> steps;
    for (const auto& [id, v] : record.entries) {
        const BatchKey key = record.key;
        // Each step owns its id and value, as the record may be gone by the time a later step
        // runs. They are copied by name because C++17 does not allow structured bindings in a
        // plain capture.
        steps.push_back([keep, key, id = id, v = v]() -> QFuture<void> {
            switch (key) {
            case BatchKey::layout: return keep->pageSettings().setSceneLayout(id, static_cast<SceneLayout>(v.value));
            case BatchKey::align: return keep->pageSettings().setSceneTextAlign(id, static_cast<SceneTextAlign>(v.value));
            case BatchKey::split: return keep->pageSettings().setScenePageMode(id, static_cast<ScenePageMode>(v.value));
            case BatchKey::effects: return keep->pageSettings().setSceneEffects(id, v.image, v.text);
            case BatchKey::sound: return keep->pageSettings().setSceneSound(id, static_cast<SceneSound>(v.value));
            case BatchKey::particle: return keep->pageSettings().setSceneParticle(id, static_cast<SceneParticle>(v.value));
            }
            return QtFuture::makeReadyFuture();
        });
    }
    return runStepsInOrder(std::move(steps));
}

QList<IntroEffect> offeredIntroEffects(bool forText)
{
    return forText ? textIntroEffectChoices() : imageIntroEffectChoices();
}

// An effect the list does not offer is shown as none, so that the combo box has an entry to
// select. This affects the display only; the stored effect is not changed.
IntroEffect shownIntroEffect(IntroEffect current, bool forText)
{
    return offeredIntroEffects(forText).contains(current) ? current : IntroEffect::none;
}

QFuture<std::optional<int>> pickEnum(QWidget* parent, const QString& title, const QList<int>& values,
                                     const QStringList& labels, const QList<QIcon>& icons)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("designerPickEnum"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(title, dialog));
    // Shared by the buttons and by the function that reads the result, since both outlive this
    // scope. It stays empty until an option is clicked.
    auto picked = std::make_shared<std::optional<int>>();
    for (int i = 0; i < values.size(); ++i) {
        // A label missing from a shorter list gives an empty text. Icons are optional as well:
        // callers without any pass an empty list.
        auto* option = new QPushButton(labels.value(i), dialog);
        option->setFlat(true);
        option->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
        if (i < icons.size() && !icons[i].isNull()) {
            option->setIcon(icons[i]);
            option->setIconSize(QSize(18, 18));
        }
        const int value = values[i];
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, picked, value] {
            *picked = value;
            dialog->accept();
        });
        layout->addWidget(option);
    }
    // The picked value counts only if the dialog was accepted; any other way of closing it gives
    // no value.
    return dialogFinished<std::optional<int>>(
        dialog, [picked](QDialog& d) { return d.result() == QDialog::Accepted ? *picked : std::nullopt; }, parent);
}

QWidget* introEffectDropdown(QWidget* parent, const QString& label, IntroEffect current,
                             std::function<void(IntroEffect)> onChange, bool forText)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(label, box);
    QFont f = caption->font();
    f = uifont::scaled(f, 0.85);
    caption->setFont(f);
    layout->addWidget(caption);
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("introEffectCombo"));
    const AppLocalizations& t = uiTexts(parent);
    // Each entry carries its enum index as data, because the offered effects may be a selection
    // and then row numbers differ from enum values. If the effects with indices 0, 2 and 5 were
    // offered, choosing row 1 would have to give 2.
    for (IntroEffect e : offeredIntroEffects(forText))
        combo->addItem(IntroEffectL10n::displayLabel(e, t), enumIndex(e));
    combo->setCurrentIndex(combo->findData(enumIndex(shownIntroEffect(current, forText))));
    // activated fires only when the user chooses an entry, so the selection set just above does
    // not call `onChange`. It also fires when the entry already selected is chosen again.
    QObject::connect(combo, &QComboBox::activated, box, [combo, onChange = std::move(onChange)](int i) {
        if (onChange && i >= 0)
            onChange(static_cast<IntroEffect>(combo->itemData(i).toInt()));
    });
    layout->addWidget(combo);
    return box;
}

QFuture<std::optional<EffectPair>> pickEffects(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("designerPickEffects"));
    dialog->setWindowTitle(t.designerBatchEffectsTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(12);
    layout->addWidget(dialogHeading(t.designerBatchEffectsTitle(), dialog));
    // Both effects start as none and the dropdowns write straight into this pair. Applying without
    // touching them therefore removes the effects from all scenes, while cancelling gives no pair
    // at all.
    auto picked = std::make_shared<EffectPair>(IntroEffect::none, IntroEffect::none);
    layout->addWidget(introEffectDropdown(dialog, t.designerEffectImage(), picked->first,
                                          [picked](IntroEffect e) { picked->first = e; }));
    layout->addWidget(introEffectDropdown(dialog, t.designerEffectText(), picked->second,
                                          [picked](IntroEffect e) { picked->second = e; }, true));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    auto* apply = new QPushButton(t.designerApply(), dialog);
    apply->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    applyDialogWidth(dialog, 380, parent ? parent->window() : nullptr);
    return dialogFinished<std::optional<EffectPair>>(
        dialog,
        [picked](QDialog& d) {
            return d.result() == QDialog::Accepted ? std::optional<EffectPair>(*picked) : std::nullopt;
        },
        parent);
}

QFuture<std::optional<int>> BatchDialogs::pickEnum(QWidget* parent, const QString& title, const QList<int>& values,
                                                   const QStringList& labels, const QList<QIcon>& icons) const
{
    // The namespace has to be spelled out: a bare pickEnum would find this member first and call
    // itself without end. The same holds for pickEffects() below.
    return designer::pickEnum(parent, title, values, labels, icons);
}

QFuture<std::optional<EffectPair>> BatchDialogs::pickEffects(QWidget* parent) const
{
    return designer::pickEffects(parent);
}

const BatchDialogs& BatchDialogs::standard()
{
    static const BatchDialogs dialogs;
    return dialogs;
}

namespace {

/// Puts the record back; a failure shows its error with "Wiederholen", which
/// runs the rest again (pages already restored are written no second time).
void runBatchUndo(const QPointer<QWidget>& context, const std::shared_ptr<BookEditorProvider>& book,
                  const std::shared_ptr<BatchUndoRecord>& record)
{
    // The handler holds the book and the record, so the undo runs to its end even when the widget
    // has gone. In that case a failure is not shown, as there is no widget left to show it on.
    undoBatch(*book, *record).then(qApp, [context, book, record](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (context)
                showErrorSnackBar(context, std::current_exception(),
                                  [context, book, record] { runBatchUndo(context, book, record); });
        }
    });
}

/// Shows the undo offer (or the failure with the same undo) while `context` lives.
void offerBatchUndo(const QPointer<QWidget>& context, const std::shared_ptr<BookEditorProvider>& book,
                    const std::shared_ptr<BatchUndoRecord>& record, std::exception_ptr failure)
{
    if (!context)
        return;
    const AppLocalizations& t = uiTexts(context);
    // The same undo serves both messages. It is offered after a failure too, because some scenes
    // may already have been changed by then.
    auto undo = [context, book, record] { runBatchUndo(context, book, record); };
    if (failure)
        showSnack(context, errorSnackText(failure), SnackKind::error, std::chrono::seconds(8), t.designerUndo(), undo);
    else
        showSnack(context, t.designerAppliedToAll(), SnackKind::success, std::chrono::seconds(6), t.designerUndo(),
                  undo);
}

} // namespace

namespace {

/// The undo record comes from `before`, the scenes as they were when the run began.
QFuture<void> applyWithUndoOffer(QWidget* context, BookEditorProvider& book, BatchKey key, const BatchValue& value,
                                 const std::vector<Scene>& before)
{
    // Must be made before applyBatch() starts. `before` may be the book's own list, as when
    // runLayoutToAll() passes book.scenes(), and would then already show the new values.
    auto record = std::make_shared<BatchUndoRecord>(undoRecordFor(key, before));
    std::shared_ptr<BookEditorProvider> keep = book.shared_from_this();
    QPointer<QWidget> guard(context);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    applyBatch(book, key, value).then(qApp, [guard, keep, record, promise](QFuture<void> done) {
        std::exception_ptr failure;
        try {
            done.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        // The exception ends here as a message to the user. The returned future finishes normally
        // either way, so a caller learns from it that the run is over, not that it succeeded.
        offerBatchUndo(guard, keep, record, failure);
        promise->finish();
    });
    return out;
}

} // namespace

QFuture<void> runBatch(QWidget* context, BookEditorProvider& book, const QString& keyName,
                       const BatchDialogs& dialogs)
{
    const std::optional<BatchKey> key = batchKeyFromName(keyName);
    if (!key)
        return QtFuture::makeReadyFuture();
    // A copy, because the scenes can change while the dialog is open. Undo therefore returns to
    // the values from before the dialog appeared.
    const std::vector<Scene> scenes = book.scenes();
    const AppLocalizations& t = uiTexts(context);
    // The answer comes once the dialog has closed; the run then stores it on
    // the pages as they were when it began, while `context` still lives.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    QPointer<QWidget> guard(context);
    // A QPointer is null both when no widget was given and when the widget has been destroyed.
    // This flag tells the two apart: without a widget the run goes on, with a destroyed one it
    // stops.
    const bool hosted = context != nullptr;
    std::shared_ptr<BookEditorProvider> keep = book.shared_from_this();
    // The single exit for all dialogs. No value means cancelled and just finishes the promise;
    // otherwise the outer promise waits until the value is stored and the undo offer has been
    // made. Everything it needs is captured by value, since it runs after runBatch() has returned.
    const auto answered = [guard, hosted, keep, key = *key, scenes, promise](std::optional<BatchValue> value) {
        if (!value || (hosted && !guard)) {
            promise->finish();
            return;
        }
        applyWithUndoOffer(guard, *keep, key, *value, scenes).then([promise] { promise->finish(); });
    };
    bool asked = false;
    // Captures by reference and so may be called only inside this function. The handler it passes
    // on takes a copy of `answered`, which is what makes a late answer possible.
    auto pick = [&](const QString& title, const QList<int>& values, const QStringList& labels,
                    const QList<QIcon>& icons) {
        asked = true;
        onAnswered(dialogs.pickEnum(context, title, values, labels, icons), context,
                   [answered](std::optional<int> chosen) {
                       // Fills only `value`; the two effect members keep their defaults and are
                       // not read for these keys.
                       answered(chosen ? std::optional<BatchValue>(BatchValue{*chosen}) : std::nullopt);
                   });
    };
    const QColor iconColor = context ? context->palette().color(QPalette::WindowText) : QColor(Qt::black);
    switch (*key) {
    case BatchKey::layout: {
        const QList<int> values = batchEnumIndices<SceneLayout>();
        QList<QIcon> icons;
        for (int v : values)
            icons << StorybookDesignerScreen::layoutIcon(static_cast<SceneLayout>(v));
        pick(t.designerBatchLayoutTitle(), values, batchEnumLabels<SceneLayout>(values, &SceneLayoutL10n::displayLabel, t),
             icons);
        break;
    }
    case BatchKey::align: {
        const QList<int> values = batchEnumIndices<SceneTextAlign>();
        QList<QIcon> icons;
        for (int v : values)
            icons << materialicons::icon(alignIconName(static_cast<SceneTextAlign>(v)), iconColor);
        pick(t.designerBatchAlignTitle(), values,
             batchEnumLabels<SceneTextAlign>(values, &SceneTextAlignL10n::displayLabel, t), icons);
        break;
    }
    case BatchKey::split: {
        const QList<int> values = batchEnumIndices<ScenePageMode>();
        pick(t.designerBatchSplitTitle(), values,
             batchEnumLabels<ScenePageMode>(values, &ScenePageModeL10n::displayLabel, t), {});
        break;
    }
    case BatchKey::effects:
        asked = true;
        onAnswered(dialogs.pickEffects(context), context, [answered](std::optional<EffectPair> pair) {
            // The 0 is a filler, as applyBatch() reads only the two effects for this key.
            answered(pair ? std::optional<BatchValue>(BatchValue{0, pair->first, pair->second}) : std::nullopt);
        });
        break;
    case BatchKey::sound: {
        const QList<int> values = batchEnumIndices<SceneSound>();
        pick(t.designerBatchSoundTitle(), values, batchEnumLabels<SceneSound>(values, &SceneSoundL10n::displayLabel, t),
             {});
        break;
    }
    case BatchKey::particle: {
        const QList<int> values = batchEnumIndices<SceneParticle>();
        pick(t.designerBatchParticleTitle(), values,
             batchEnumLabels<SceneParticle>(values, &SceneParticleL10n::displayLabel, t), {});
        break;
    }
    }
    // If no dialog was opened, nobody would ever answer and the returned future would stay open,
    // so the run is ended here as cancelled.
    if (!asked)
        answered(std::nullopt);
    return out;
}


// The layout is already known, so no dialog is shown; storing it and offering the undo work as in
// runBatch().
QFuture<void> runLayoutToAll(QWidget* context, BookEditorProvider& book, SceneLayout layout)
{
    return applyWithUndoOffer(context, book, BatchKey::layout, BatchValue{enumIndex(layout)}, book.scenes());
}

QToolButton* buildBatchMenu(QWidget* parent, BookEditorProvider& book)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("designerBatchMenu"));
    button->setToolTip(t.designerBatchTooltip());
    button->setAutoRaise(true);
    const QColor color = parent ? parent->palette().color(QPalette::WindowText) : QColor(Qt::black);
    button->setIcon(materialicons::icon(QStringLiteral("auto_fix_high"), color, 20));
    // Keeps the button recognisable when the icon cannot be made.
    if (button->icon().isNull())
        button->setText(QStringLiteral("⚙"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    struct Entry {
        const char* key;
        QString label;
        const char* icon;
    };
    // The keys must match the names in kDesignerBatchKeys letter for letter, otherwise runBatch()
    // does not know the key and the entry has no effect.
    const Entry entries[] = {
        {"layout", t.designerBatchLayout(), "dashboard"},      {"align", t.designerBatchAlign(), "format_align_left"},
        {"split", t.designerBatchSplit(), "auto_stories"},     {"effects", t.designerBatchEffects(), "animation"},
        {"sound", t.designerBatchSound(), "music_note"},       {"particle", t.designerBatchParticle(), "ac_unit"},
    };
    // Each action's handler holds this pointer, so the book lives at least as long as the button
    // and its menu.
    std::shared_ptr<BookEditorProvider> keep = book.shared_from_this();
    int n = 0;
    for (const Entry& e : entries) {
        // Compares before counting up: n is 0, 1 and 2 for layout, align and split, and 3 at
        // effects, which puts the separator between page settings and effects.
        if (n++ == 3)
            menu->addSeparator();
        QAction* action = menu->addAction(materialicons::icon(QString::fromLatin1(e.icon), color), e.label);
        action->setData(QString::fromLatin1(e.key));
        const QString key = QString::fromLatin1(e.key);
        QObject::connect(action, &QAction::triggered, button, [button, keep, key] {
            // The menu closes first; the dialog opens from the event loop.
            QPointer<QToolButton> guard(button);
            // The call is queued, so the button may be destroyed before it runs; the guard then
            // turns it into nothing.
            QMetaObject::invokeMethod(
                qApp, [guard, keep, key] {
                    if (guard)
                        runBatch(guard, *keep, key);
                },
                Qt::QueuedConnection);
        });
    }
    button->setMenu(menu);
    return button;
}

} // namespace designer
