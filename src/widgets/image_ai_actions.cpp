/*
 * Runs three AI actions on an image file, each starting with a check of the context widget and of
 * AI permission. Style analysis and description read the bytes on a worker first and go on in
 * continuations run on the application object's thread; the colouring page asks for confirmation
 * and hands over the file path. Between steps the widget may be destroyed, so the later stages
 * test a QPointer before showing anything. The style flow opens a wait dialog, then a result
 * dialog whose adopt callback writes the style prompt back to the book.
 */
#include "widgets/image_ai_actions.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "utils/worker_task.h"
#include "widgets/dialog_answer.h"
#include "widgets/describe_image_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_when_done.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtDebug>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Wraps a caught exception in an already failed future, so that a call which throws before it
// returns a future ends on the same path as one that fails later. T must be named by the caller,
// since it can't be deduced from the exception.
template <class T>
QFuture<T> imageAiFailed(std::exception_ptr error)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

/// The bytes of a finished read while the caller is still shown; a failed read
/// is logged and told in the caller's window.
std::optional<QByteArray> imageBytesOrReport(QFuture<QByteArray>& read, const QPointer<QWidget>& caller)
{
    // result() rethrows what the worker threw, so it has to stand inside the try. An empty file
    // still yields a filled optional holding an empty array; nullopt means a failed read or a
    // vanished caller.
    try {
        QByteArray bytes = read.result();
        if (caller)
            return bytes;
    } catch (const std::exception& e) {
        // The log entry is written even when the caller is gone and no snack can be shown.
        qWarning().noquote() << e.what();
        if (caller)
            showErrorSnackBar(caller, uiTexts(caller).imgAiReadFailed());
    }
    return std::nullopt;
}

// The colouring page once it was confirmed.
QFuture<void> startColoringFromFile(QWidget* context, BookEditorProvider& book, const QString& file)
{
    // The shared pointer keeps the book alive until the completion callback has counted its
    // assets, so the book must already be owned by a shared_ptr.
    auto self = book.shared_from_this();
    // A locked book adds nothing and still ends well: only a new tray item counts as made.
    const std::size_t before = book.tray().assets().size();
    // Declared outside the try so that both outcomes, a running job or an immediate throw, reach
    // snackWhenDone as one future.
    QFuture<void> run;
    try {
        run = book.tray().createColoringAssetFromFile(file);
    } catch (...) {
        run = imageAiFailed<void>(std::current_exception());
    }
    // Success is judged by the asset count: 4 before and 5 after gives the done text, 4 and 4
    // gives an empty string.
    return snackWhenDone(context, run, [self, before](QWidget* caller) {
        return self->tray().assets().size() > before ? uiTexts(caller).imgAiColoringDone() : QString();
    });
}

} // namespace

namespace imageai {

// The path is captured by value because the lambda runs on another thread after this function has
// returned. The QFile is created inside the lambda too, so it is opened, read and closed on the
// worker.
QFuture<QByteArray> readImageFileBytes(const QString& file)
{
    return runWorkerTask<QByteArray>([file] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(QString("cannot read " + file + ": " + f.errorString()).toStdString());
        return f.readAll();
    });
}

// Collects the names through one helper, which trims before it tests for blanks. Characters " Anna
// " and "  " with a place "Forest" give "Anna, Forest"; with no names at all the result is an
// empty string.
QString knownSubjectsOf(const BookEditorProvider& book)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names << trimmed;
    };
    for (const Character& c : book.characters())
        add(c.name);
    for (const StoryEntity& e : book.subjects().entitiesOf(EntityKind::place))
        add(e.name);
    for (const StoryEntity& e : book.subjects().entitiesOf(EntityKind::element))
        add(e.name);
    return names.join(QStringLiteral(", "));
}

// The permission check comes before the question, so nobody confirms an action that can't run. A
// refused check and a "no" both end as a finished future without an error, which a caller can't
// tell apart from a completed run.
QFuture<void> createColoringPageFromFile(QWidget* context, BookEditorProvider& book, const QString& file,
                                         const AiAccess* access)
{
    if (!context || !ensureAiAllowed(context, access))
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(context);
    ConfirmOptions options;
    options.confirmLabel = l.imgAiColoringCreate();
    options.destructive = false;
    // Holds the book while the question is open, since the answer may come long after this
    // function has returned.
    auto held = book.shared_from_this();
    return afterAnswer(confirmLater(context, nullptr, l.imgAiColoringMessage(), l.imgAiColoringTitle(), options),
                       context, [context, held, file](bool yes) {
                           return yes ? startColoringFromFile(context, *held, file) : QtFuture::makeReadyFuture();
                       });
}

// Chains reading, waiting, analysing and showing. The returned future finishes once the analysis
// has been started and its continuation attached, not when the result is shown, because the inner
// chain isn't returned.
QFuture<void> analyzeImageStyleFile(QWidget* context, BookEditorProvider& book, StyleAnalyzer analyze,
                                    const QString& file, const AiAccess* access)
{
    if (!context || !ensureAiAllowed(context, access))
        return QtFuture::makeReadyFuture();
    QPointer<QWidget> caller(context);
    auto self = book.shared_from_this();
    // A retry starts the whole flow again, including the permission check and the file read.
    // `access` is kept as a plain pointer, so it must outlive this flow and the retry that is
    // offered.
    auto retry = [caller, self, analyze, file, access] {
        if (caller)
            analyzeImageStyleFile(caller, *self, analyze, file, access);
    };
    // The continuation takes the future rather than its value, so it also runs after a failed read
    // and can report it.
    return readImageFileBytes(file).then(qApp, [caller, self, analyze, retry](QFuture<QByteArray> read) {
        const std::optional<QByteArray> bytes = imageBytesOrReport(read, caller);
        if (!bytes)
            return;
        // The dialog deletes itself on close and also dies with its parent window, so it is held
        // through a QPointer while the request runs.
        QPointer<StyleAnalysisProgressDialog> progress = new StyleAnalysisProgressDialog(caller->window());
        progress->open();
        QFuture<StyleAnalysis> answer;
        // The wait dialog is already open here. A throw from analyze, including the one from an
        // empty std::function, is turned into a failed future so that the continuation below still
        // closes it.
        try {
            answer = analyze(*bytes);
        } catch (...) {
            answer = imageAiFailed<StyleAnalysis>(std::current_exception());
        }
        // The wait closes however the request ends, also when the caller has gone meanwhile.
        answer.then(qApp, [caller, self, retry, progress](QFuture<StyleAnalysis> done) {
            // Closing the wait comes before the result is looked at, so no early return below can
            // leave the modal dialog standing.
            if (progress)
                progress->finishWait();
            StyleAnalysis result;
            try {
                // Rethrows the failure of the request; the handler shows it together with the
                // retry action while the caller exists.
                result = done.result();
            } catch (...) {
                if (caller)
                    showErrorSnackBar(caller, std::current_exception(), retry);
                return;
            }
            if (!caller)
                return;
            // Runs when the user adopts a section, possibly long after the analysis, hence the
            // captured book pointer and the guarded caller. Just the style prompt is set in the
            // update.
            auto adopt = [caller, self](const QString& text) -> QFuture<void> {
                BookDetailsUpdate update;
                update.stylePrompt = text;
                // A locked book ignores the change, so it gets no word of success either.
                const bool locked = self->saving().isLocked();
                // This continuation takes no argument, so a failed update skips it and the failure
                // passes on to the dialog's own continuation without a success snack.
                return self->details().updateBookDetails(update).then(qApp, [caller, locked] {
                    if (caller && !locked)
                        showSnack(caller, uiTexts(caller).imgAiStyleAdopted());
                });
            };
            auto* dialog = new ImageStyleResultDialog(result.detailed, result.shortPrompt, adopt, caller->window());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
        });
    });
}

// The subject names are gathered before the read starts, so the book needn't outlive this call.
// The describer is captured by reference and must stay alive until the dialog has been opened with
// it.
QFuture<void> describeImageFile(QWidget* context, const BookEditorProvider& book, const ImageDescriber& describer,
                                const QString& file, const AiAccess* access)
{
    if (!context || !ensureAiAllowed(context, access))
        return QtFuture::makeReadyFuture();
    QPointer<QWidget> caller(context);
    const QString subjects = knownSubjectsOf(book);
    // The continuation itself returns a future; unwrap flattens the two, so the caller's future
    // ends with the one from showDescribeImageDialog, or at once when the read gave no bytes.
    return readImageFileBytes(file)
        .then(qApp,
              [caller, subjects, &describer](QFuture<QByteArray> read) {
                  const std::optional<QByteArray> bytes = imageBytesOrReport(read, caller);
                  if (!bytes)
                      return QtFuture::makeReadyFuture();
                  return showDescribeImageDialog(caller, describer, *bytes, subjects);
              })
        .unwrap();
}

} // namespace imageai

// ---- ImageStyleResultDialog ----------------------------------------------

ImageStyleResultDialog::ImageStyleResultDialog(const QString& detailed, const QString& shortText, Adopt adopt,
                                               QWidget* parent)
    : QDialog(parent), m_adopt(std::move(adopt))
{
    setObjectName(QStringLiteral("imageStyleResultDialog"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.imgAiStyleTitle());
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(l.imgAiStyleTitle(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order of this array fixes the section order: detailed first, then short.
    const std::pair<QString, QString> sections[] = {{l.imgAiStyleDetailed(), detailed}, {l.imgAiStyleShort(), shortText}};
    for (const auto& [title, text] : sections) {
        // A blank text gets no buttons, so section numbers close up: with a blank detailed text,
        // the short one is section 0 in copyButton() and adoptButton().
        if (text.trimmed().isEmpty())
            continue;
        auto* heading = new QLabel(title, content);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        layout->addWidget(heading);
        auto* body = new QLabel(text, content);
        // Plain text keeps angle brackets in the analysis from being read as markup.
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(body);
        auto* row = new QHBoxLayout;
        auto* copy = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")), l.imgAiCopy(), content);
        auto* take = new QPushButton(QIcon::fromTheme(QStringLiteral("preferences-desktop-color")), l.imgAiAdoptStyle(),
                                     content);
        take->setDefault(true);
        row->addWidget(copy);
        row->addWidget(take);
        row->addStretch(1);
        layout->addLayout(row);
        layout->addSpacing(12);
        // Both lists grow together, so one index means the same section in each; sectionCount()
        // relies on the copy list alone.
        m_copy.push_back(copy);
        m_adoptButtons.push_back(take);
        // The text is copied into the slot because the loop's bindings refer to a local array that
        // ends with the constructor.
        connect(copy, &QPushButton::clicked, this, [this, text = text] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
            showSnack(this, uiTexts(this).imgAiCopied());
        });
        connect(take, &QPushButton::clicked, this, [this, text = text] {
            // The dialog can be closed and deleted while the update runs, so the continuation must
            // not hold a bare `this`.
            QPointer<ImageStyleResultDialog> self(this);
            // Without an adopt callback the button merely closes the dialog.
            QFuture<void> done = m_adopt ? m_adopt(text) : QtFuture::makeReadyFuture();
            // Taking the future makes this run after a failure as well, so the dialog closes
            // either way.
            done.then(qApp, [self](QFuture<void> f) {
                if (self)
                    self->accept();
                // Rethrows a stored failure after the dialog was closed, so it lands in the
                // continuation's own future.
                f.waitForFinished();
            });
        });
    }
    // The stretch takes the spare height, so short sections stay at the top of the scroll area.
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(l.imgAiClose(), this);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    applyDialogWidth(this, 480, parent);
    // Keeps the height between 240 and 560: a hint of 180 becomes 240, 400 stays, 900 becomes 560
    // and the rest scrolls.
    resize(width(), std::min(560, std::max(240, sizeHint().height())));
}

QPushButton* ImageStyleResultDialog::copyButton(int section) const
{
    // The test for a negative index comes first, so the vector is never indexed below zero.
    return section >= 0 && section < int(m_copy.size()) ? m_copy[section] : nullptr;
}

QPushButton* ImageStyleResultDialog::adoptButton(int section) const
{
    return section >= 0 && section < int(m_adoptButtons.size()) ? m_adoptButtons[section] : nullptr;
}

// ---- StyleAnalysisProgressDialog -----------------------------------------

StyleAnalysisProgressDialog::StyleAnalysisProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("styleAnalysisProgress"));
    // finishWait() ends in QDialog::done, which honours this attribute, so the dialog frees itself
    // after the wait.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // Asks for a title bar alone, without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    row->addWidget(createSpinnerArc(24, 3, this));
    row->addWidget(new QLabel(uiTexts(parent ? static_cast<QObject*>(parent) : this).imgAiStyleAnalyzing(), this));
}

// Sets the flag before closing, so that a reject() reached from here on is let through, and calls
// the base version directly.
void StyleAnalysisProgressDialog::finishWait()
{
    m_finishing = true;
    QDialog::reject();
}

void StyleAnalysisProgressDialog::reject()
{
    // Escape and the window's close button do not end the wait.
    if (m_finishing)
        QDialog::reject();
}

#include "moc_image_ai_actions.cpp"
