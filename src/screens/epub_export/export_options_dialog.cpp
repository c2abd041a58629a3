/*
 * Asks for a go-ahead before an e-book export and delivers the answer through a future. The
 * buttons record true or false in the dialog, and any other way of closing leaves the answer
 * empty. A promise shared by two handlers is completed when the dialog finishes or, failing that,
 * when it is destroyed.
 */
#include "screens/epub_export/export_options_dialog.h"

#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QCoreApplication>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr int kExportOptionsWidth = 440;
}

ExportOptionsDialog::ExportOptionsDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("epubExportOptions"));
    setWindowTitle(t.exportEpubConfirmTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.exportEpubConfirmTitle(), this));
    auto* text = new QLabel(t.exportEpubConfirmText(), this);
    text->setObjectName(QStringLiteral("epubExportOptionsText"));
    text->setWordWrap(true);
    text->setFixedWidth(kExportOptionsWidth);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(t.epubOptionsCancel(), this);
    m_cancel->setObjectName(QStringLiteral("epubExportOptionsCancel"));
    m_cancel->setFlat(true);
    m_export = new QPushButton(materialicons::icon(QStringLiteral("save"), palette().highlightedText().color()),
                               t.exportEpubConfirmGo(), this);
    m_export->setObjectName(QStringLiteral("epubExportOptionsGo"));
    m_export->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Set before reject(), which emits finished() before it returns; the handler there reads
        // the answer at that moment.
        m_answer = false;
        reject();
    });
    connect(m_export, &QPushButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });
}

QFuture<std::optional<bool>> showExportOptionsDialog(QWidget* context)
{
    auto promise = std::make_shared<QPromise<std::optional<bool>>>();
    promise->start();
    QFuture<std::optional<bool>> future = promise->future();
    if (!context) {
        // Without a widget to open over, no dialog appears and the future is complete with no
        // answer.
        promise->addResult(std::nullopt);
        promise->finish();
        return future;
    }
    auto* dialog = new ExportOptionsDialog(context);
    // Deletion on close is deferred, so the dialog still exists when the finished() handler asks
    // it for the answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ExportOptionsDialog> guard(dialog);
    QObject::connect(dialog, &QDialog::finished, qApp, [promise, guard](int) {
        promise->addResult(guard ? guard->answer() : std::nullopt);
        promise->finish();
    });
    // An ordinary close ends up here too, with the promise already completed; the check keeps it
    // from being completed twice.
    QObject::connect(dialog, &QObject::destroyed, qApp, [promise] {
        // Gone with its window before it was answered: no answer.
        if (!promise->future().isFinished()) {
            promise->addResult(std::nullopt);
            promise->finish();
        }
    });
    dialog->open();
    return future;
}

#include "moc_export_options_dialog.cpp"
