#pragma once

#include "widgets/snack_bar.h"

#include <QApplication>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>

/// Once `run` has ended: its failure as the error message near `context`,
/// else `successText(context)` as a success message when that is not empty.
/// Nothing is shown once `context` is gone. The returned future ends after
/// the message and never with `run`'s failure, which the message reported.
inline QFuture<void> snackWhenDone(QWidget* context, QFuture<void> run,
                                   std::function<QString(QWidget*)> successText)
{
    QPointer<QWidget> caller(context);
    return run.then(qApp, [caller, successText = std::move(successText)](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (caller)
                showErrorSnackBar(caller, std::current_exception());
            return;
        }
        if (!caller)
            return;
        const QString text = successText(caller);
        if (!text.isEmpty())
            showSnack(caller, text, SnackKind::success);
    });
}
