#pragma once

#include "widgets/text_preview_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

/// While it lives, answers each preview dialog that opens as an author would,
/// one turn of the event loop after it showed: the field gets the text
/// `answer` gives for the dialog's request and "Übernehmen" is clicked, or
/// "Verwerfen" when it gives none. A test spins the event loop for the answer.
class TextPreviewAnswerer : public QObject {
public:
    using Answer = std::function<std::optional<QString>(const TextPreviewRequest&)>;

    explicit TextPreviewAnswerer(Answer answer)
        : m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~TextPreviewAnswerer() override { qApp->removeEventFilter(this); }
    TextPreviewAnswerer(const TextPreviewAnswerer&) = delete;
    TextPreviewAnswerer& operator=(const TextPreviewAnswerer&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* shown = qobject_cast<TextPreviewDialog*>(watched)) {
            // Not from within its own open(): the author answers once it is up.
            QMetaObject::invokeMethod(
                this, [this, dialog = QPointer<TextPreviewDialog>(shown)] { answer(dialog); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void answer(TextPreviewDialog* dialog)
    {
        if (!dialog || !dialog->isVisible())
            return;
        if (const std::optional<QString> text = m_answer(dialog->request())) {
            dialog->afterField()->setPlainText(*text);
            dialog->acceptButton()->click();
        } else {
            dialog->discardButton()->click();
        }
    }

    Answer m_answer;
};
