#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class AiUsageProvider;
class QImage;

/// The undismissable progress dialog of an analysis: a spinner and `message`.
QDialog* showAnalysisProgressDialog(QWidget* context, const QString& message);
/// "Analyse fehlgeschlagen: …" in `context` when it still lives.
void showAnalysisFailed(QWidget* context, std::exception_ptr error);

/// Runs `task` under an undismissable progress dialog. The dialog always
/// closes when the task ends, even when `context` went meanwhile; an error
/// (thrown by the call or by its future) shows "Analyse fehlgeschlagen: …"
/// while `context` lives and gives none.
template <class T>
QFuture<std::optional<T>> withAnalysisProgress(QWidget* context, const QString& message,
                                               std::function<QFuture<T>()> task)
{
    QPointer<QDialog> dialog = showAnalysisProgressDialog(context, message);
    QPointer<QWidget> caller = context;
    auto close = [dialog] {
        if (dialog) {
            dialog->done(QDialog::Rejected);
            dialog->deleteLater();
        }
    };
    QFuture<T> running;
    try {
        running = task();
    } catch (...) {
        close();
        showAnalysisFailed(caller, std::current_exception());
        return QtFuture::makeReadyFuture(std::optional<T>());
    }
    return running.then(QCoreApplication::instance(), [close, caller](QFuture<T> done) -> std::optional<T> {
        close();
        try {
            return done.result();
        } catch (...) {
            showAnalysisFailed(caller, std::current_exception());
            return std::nullopt;
        }
    });
}

/// "ca. " and the price of `imageCount` images at 0.013 US dollars each.
QString approxCostLabel(const AiUsageProvider* usage, int imageCount);

/// Pastes the clipboard's image into a target: `onImage` receives it as PNG
/// bytes; then "<what> aus Zwischenablage eingefügt." while `context` lives.
/// Without an image (or when the clipboard cannot be read) "Kein Bild in
/// der Zwischenablage gefunden." and `onImage` is not called. `read` stands
/// in for the system clipboard in tests.
QFuture<void> pasteImageInto(QWidget* context, std::function<QFuture<void>(const QByteArray&)> onImage,
                             const QString& what, std::function<QImage()> read = {});

/// The small information chip of the book info card.
class InfoChip : public QWidget {
    Q_OBJECT
public:
    InfoChip(const QString& icon, const QString& label, const QString& tooltip, bool warn, QWidget* parent = nullptr);
    bool isWarning() const { return m_warn; }
    QString label() const { return m_label; }
    /// A new label; the chip takes the width it needs.
    void setLabel(const QString& label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_label;
    bool m_warn;
};
