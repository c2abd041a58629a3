#pragma once

#include "widgets/dialog_answer.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

class BookEditorProvider;
class LayoutPrefs;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

/// The preference that switches the offer off for good.
inline constexpr const char* kRegenOfferDisabledKey = "regenScenesPrompt.disabled";

/// The question of the offer for `count` scenes (straight quote after the name).
QString regenerateOfferQuestion(const QString& name, int count);

/// "Szenenbilder aktualisieren?" with the choice never to ask again.
class RegenerateOfferDialog : public QDialog {
    Q_OBJECT
public:
    RegenerateOfferDialog(const QString& name, int count, QWidget* parent = nullptr);

    QString question() const;
    bool dontShowAgain() const;
    void setDontShowAgain(bool on);
    QCheckBox* dontShowBox() const { return m_box; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_question = nullptr;
    QWidget* m_boxRow = nullptr;
    QCheckBox* m_box = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// The progress of the running scene batch, drawn from the book state; its
/// "Abbrechen" asks the book to stop starting new jobs.
class RegenerateProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit RegenerateProgressDialog(BookEditorProvider& book, QWidget* parent = nullptr);

    QString progressText() const;
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* cancellingLabel() const { return m_cancelling; }
    /// Closes it for good; Escape and clicks beside it do not.
    void finishRun();
    void reject() override;

private:
    void refresh();

    BookEditorProvider& m_book;
    bool m_finishing = false;
    QProgressBar* m_bar = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_cancelling = nullptr;
};

/// How the question is run; empty: window-modal (tests answer it at once:
/// accept or reject).
using RegenerateOfferAsk = std::function<void(RegenerateOfferDialog& dialog)>;

/// Opens `dialog` window-modal (deleted once closed); once it has closed while
/// `guard` lives, the returned future follows the one `then(dialog)` gives,
/// its result or failure. A test's `ask`, when set, instead answers the
/// dialog at once, unshown, and `then` follows right away.
template <class T, class Dialog, class Ask, class Then>
QFuture<T> answerDialog(Dialog* dialog, QObject* guard, const Ask& ask, Then then)
{
    if (!ask)
        return dialogFinished<QFuture<T>>(dialog, std::move(then), guard).unwrap();
    ask(*dialog);
    QFuture<T> out = then(*dialog);
    delete dialog;
    return out;
}

/// After a new reference or turnaround sheet: asks once (unless the book is
/// locked, the offer is switched off or no scene with a picture uses the
/// subject) whether those scene pictures should be drawn again, and runs the
/// batch behind a progress dialog. A ticked "nicht mehr anzeigen" is stored
/// whatever the answer. A failure of the whole run is passed on.
QFuture<void> offerRegenerateScenesForSubject(QWidget* context, BookEditorProvider& book, LayoutPrefs* prefs,
                                              const QString& kind, const QString& name, const QString& id,
                                              RegenerateOfferAsk ask = {});
