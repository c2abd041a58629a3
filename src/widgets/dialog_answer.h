#pragma once

// A dialog's answer without a nested event loop: the dialog opens
// window-modal and the code that used to follow exec() runs once it closes.

#include "utils/async.h"
#include "widgets/confirm_dialog.h"

#include <QDialog>
#include <QObject>
#include <memory>
#include <optional>
#include <utility>

/// Opens `dialog` window-modal (deleted once it closed) and returns at once;
/// `then(*dialog)` runs as it closes, with the dialog's result() set, while
/// `guard` lives (without one: always). Nothing runs when the dialog is
/// destroyed unanswered, with its parent.
template <class D, class Then>
void openDialogThen(D* dialog, QObject* guard, Then then)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, guard ? guard : static_cast<QObject*>(dialog),
                     [dialog, then = std::move(then)](int) mutable { then(*dialog); });
    dialog->open();
}

/// The same answer as a future a coroutine or a `then` chain can follow: it
/// ends with `read(*dialog)` once the dialog closed. When the dialog goes
/// first (with its parent), or `guard` before it closed, the future is
/// cancelled, unless `whenGone` is given: that is then the answer.
template <class T, class D, class Read>
QFuture<T> dialogFinished(D* dialog, Read read, QObject* guard = nullptr, std::optional<T> whenGone = std::nullopt)
{
    return answerLater<T>([&](auto answer) {
        // Answered once: the gone answer after the real one is dropped.
        auto pending = std::make_shared<std::optional<decltype(answer)>>(std::move(answer));
        const auto give = [pending](T value) {
            if (auto once = std::exchange(*pending, std::nullopt))
                (*once)(std::move(value));
        };
        if (whenGone)
            QObject::connect(dialog, &QObject::destroyed, [give, gone = *whenGone] { give(gone); });
        openDialogThen(dialog, guard, [give, read = std::move(read)](D& d) { give(read(d)); });
    });
}

/// The dialog's result code once it closed; rejected when it went unanswered
/// (destroyed with its parent), so a flow waiting for it always goes on.
inline QFuture<int> dialogResultCode(QDialog* dialog)
{
    return dialogFinished<int>(dialog, [](QDialog& d) { return d.result(); }, nullptr, int(QDialog::Rejected));
}

/// Goes on with `go(answer)`, which gives the rest of the flow: at once when
/// the answer is there already (a test's, or a question skipped by its
/// "Nicht mehr fragen" flag), else from the event loop once it comes while
/// `context` lives. An answer that never came (its dialog went) ends the
/// flow with nothing done.
template <class T, class Go>
QFuture<void> afterAnswer(QFuture<T> answer, QObject* context, Go go)
{
    if (answer.isFinished())
        return answer.resultCount() > 0 ? go(answer.result()) : QtFuture::makeReadyFuture();
    return answer.then(context, std::move(go)).unwrap();
}

/// The shared yes/no question as a future (see askConfirm).
inline QFuture<bool> confirmLater(QWidget* parent, LayoutPrefs* prefs, const QString& message, const QString& title,
                                  ConfirmOptions options = {})
{
    return answerLater<bool>(
        [&](auto answer) { askConfirm(parent, prefs, message, title, std::move(options), nullptr, answer); });
}

/// Pops `menu` up at `pos` (global) and returns at once; the menu goes once
/// hidden, and `picked` gets the chosen entry's value while `guard` lives
/// (nothing when the menu was dismissed).
inline void popUpMenuThen(ValueMenu* menu, const QPoint& pos, QObject* guard,
                          std::function<void(const QString& value)> picked)
{
    menu->chooseThen(pos, guard, [menu, picked = std::move(picked)](std::optional<QString> value) {
        menu->deleteLater();
        if (value && picked)
            picked(*value);
    });
}
