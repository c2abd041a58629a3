/*
 * Runs the check of an image as a chain of futures: load, check, ask or go straight on, apply a
 * fix, then load and check again. One shared state object carries the run, and the pending
 * continuations keep it alive between steps. Continuations are delivered through the application
 * object, so dialogs and snacks are touched on the UI thread. Errors go through one failure path,
 * and the steps close the returned future through a common end. The screen may disappear during a
 * wait, so steps test the guarded context before they use it.
 */
#include "widgets/anatomy_check_flow.h"

#include "services/openai/anatomy_check_service.h"
#include "services/prompts/prompt_builder.h"
#include "utils/worker_task.h"
#include "widgets/mascot_animation.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <memory>

namespace {

// Counts corrections, not checks: a run whose findings persist makes two edits and three checks,
// the first one and one after each edit.
constexpr int kAnatomyPasses = 2;

/// A rounded warning triangle with its exclamation mark.
QPixmap anatomyWarningPixmap(int size, const QColor& colour, qreal ratio)
{
    // The pixmap is allocated in device pixels but drawn in logical units: size 18 at ratio 2
    // gives 36 x 36 pixels, while the coordinates below still run from 0 to 18.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(size / 2.0, size * 0.12);
    triangle.lineTo(size * 0.94, size * 0.86);
    triangle.lineTo(size * 0.06, size * 0.86);
    triangle.closeSubpath();
    // The round-joined outline is what rounds the corners, and it widens the shape by half its
    // width. At size 18 the base ends at 16.92 and the pen adds 1.08, which reaches the edge at 18
    // exactly; a thicker pen would be clipped.
    p.setPen(QPen(colour, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(triangle);
    p.setPen(QPen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size / 2.0, size * 0.40), QPointF(size / 2.0, size * 0.60));
    // A point drawn with a round cap becomes a dot as wide as the pen.
    p.drawPoint(QPointF(size / 2.0, size * 0.74));
    return pixmap;
}

/// A plaster lying crosswise: the healing sign of the correction button.
QIcon anatomyHealingIcon(int size, const QColor& colour)
{
    QPixmap pixmap(QSize(size, size) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre first, so that the rotation turns the plaster around its
    // middle and the shapes can use coordinates symmetric about zero.
    p.translate(size / 2.0, size / 2.0);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(-size * 0.48, -size * 0.2, size * 0.96, size * 0.4), size * 0.2, size * 0.2);
    p.setBrush(Qt::transparent);
    p.setPen(QPen(QColor(0, 0, 0, 0), 0));
    // Clear mode erases what is already painted, punching four see-through holes into the plaster.
    // In the normal mode a transparent brush would leave no trace.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QPointF& dot : {QPointF(-size * 0.07, -size * 0.07), QPointF(size * 0.07, -size * 0.07),
                               QPointF(-size * 0.07, size * 0.07), QPointF(size * 0.07, size * 0.07)})
        p.drawEllipse(dot, size * 0.04, size * 0.04);
    return QIcon(pixmap);
}

/// The state of one run; every wait ends in one of its steps.
struct AnatomyFlowState : std::enable_shared_from_this<AnatomyFlowState> {
    using Findings = QList<AnatomyIssue>;
    using OnResult = std::function<void(std::optional<Findings>)>;

    // Becomes null when the screen is destroyed during a wait; the flow then ends without a
    // message.
    QPointer<QWidget> context;
    AnatomyCheckRun run;
    QString characterContext;
    // Corrections begun so far, raised before each fix is applied.
    int pass = 0;
    QPointer<AnatomyProgressDialog> progress;
    QPromise<void> done;

    // Finishes the future handed to the caller, so a path that stops the flow must come through
    // here, and just once.
    void end()
    {
        closeProgress();
        done.finish();
    }

    void closeProgress()
    {
        if (progress) {
            progress->finishWait();
            progress->deleteLater();
        }
        // Clearing the pointer makes a second call harmless: fail() closes the dialog and then
        // reaches this again through end().
        progress = nullptr;
    }

    void fail(std::exception_ptr error)
    {
        closeProgress();
        if (context)
            showErrorSnackBar(context, error);
        end();
    }

    // Turns a throw during the call itself into a failed future, so that callers handle immediate
    // and later errors in the same continuation. An empty loadImage is caught by the test here; an
    // empty check or applyFix sits inside a lambda, throws when called and lands in the same
    // catch.
    template <class T>
    static QFuture<T> guarded(const std::function<QFuture<T>()>& call)
    {
        try {
            if (!call)
                throw std::logic_error("anatomy flow without a callback");
            return call();
        } catch (...) {
            return QtFuture::makeExceptionalFuture<T>(std::current_exception());
        }
    }

    /// Loads the image and checks it; none when there is no image.
    void checkStep(OnResult onResult)
    {
        // The continuations hold this pointer. Once runAnatomyCheck has returned, they are what
        // keeps the state alive.
        auto self = shared_from_this();
        guarded<std::optional<QByteArray>>(run.loadImage)
            .then(qApp, [self, onResult](QFuture<std::optional<QByteArray>> loaded) {
                std::optional<QByteArray> image;
                try {
                    // result() rethrows the error stored in the future, so a failed load arrives
                    // in the catch below. The continuation takes the future rather than its value
                    // for this reason.
                    image = loaded.result();
                } catch (...) {
                    self->fail(std::current_exception());
                    return;
                }
                if (!image) {
                    onResult(std::nullopt);
                    return;
                }
                const QByteArray bytes = *image;
                // Capturing by reference works because guarded() calls the lambda before it
                // returns; the continuation after it captures by value because it runs later.
                guarded<Findings>([&] { return self->run.check(bytes, self->characterContext); })
                    .then(qApp, [self, onResult](QFuture<Findings> checked) {
                        Findings findings;
                        try {
                            findings = checked.result();
                        } catch (...) {
                            self->fail(std::current_exception());
                            return;
                        }
                        onResult(findings);
                    });
            });
    }

    void start()
    {
        if (!run.automatic && context) {
            progress = new AnatomyProgressDialog(context);
            progress->open();
        }
        auto self = shared_from_this();
        checkStep([self](std::optional<Findings> findings) { self->firstResult(std::move(findings)); });
    }

    void firstResult(std::optional<Findings> findings)
    {
        // The wait must be closed before the findings dialog or a snack appears, and also on the
        // silent exits below.
        closeProgress();
        if (!findings || !context)
            return end();
        const AppLocalizations& texts = uiTexts(context);
        if (findings->isEmpty()) {
            if (!run.automatic)
                showSnack(context, texts.anatomyNoneFound());
            return end();
        }
        if (run.automatic) {
            showSnack(context, texts.anatomyAutoFixing(findings->size()));
            return correct(*findings);
        }
        auto* dialog = new AnatomyFindingsDialog(*findings, context);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto self = shared_from_this();
        // The dialog answers after this method has returned, so the handler needs its own copy of
        // the findings.
        const Findings shown = *findings;
        // Both answers must lead on: accepting starts the correction, while closing, or a screen
        // that has gone meanwhile, ends the run and finishes the future.
        QObject::connect(dialog, &QDialog::finished, qApp, [self, shown](int result) {
            if (result == QDialog::Accepted && self->context)
                self->correct(shown);
            else
                self->end();
        });
        dialog->open();
    }

    void correct(const Findings& findings)
    {
        ++pass;
        const QString prompt = PromptBuilder::anatomyFixPrompt(findings);
        auto self = shared_from_this();
        guarded<void>([&] { return run.applyFix(prompt); }).then(qApp, [self](QFuture<void> applied) {
            try {
                // The future is already finished here, so this does not block; it is called to
                // rethrow a stored error.
                applied.waitForFinished();
            } catch (...) {
                self->fail(std::current_exception());
                return;
            }
            if (!self->context)
                return self->end();
            // The image is loaded afresh, so the re-check sees the edited image and not the bytes
            // of the first check.
            self->checkStep([self](std::optional<Findings> again) { self->recheckResult(std::move(again)); });
        });
    }

    void recheckResult(std::optional<Findings> findings)
    {
        if (!findings || !context)
            return end();
        const AppLocalizations& texts = uiTexts(context);
        if (findings->isEmpty()) {
            showSnack(context, texts.anatomyCorrected());
            return end();
        }
        // After the first fix `pass` is 1, so remaining findings start a second one. After that it
        // is 2, and what is left is listed for the user instead.
        if (pass < kAnatomyPasses)
            return correct(*findings);
        QStringList labels;
        for (const AnatomyIssue& issue : std::as_const(*findings))
            labels << issue.label();
        showSnack(context, texts.anatomyStillIssues(labels.join(QStringLiteral("; "))), SnackKind::info,
                  std::chrono::seconds(8));
        end();
    }
};

} // namespace

AnatomyProgressDialog::AnatomyProgressDialog(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    // The customised flags keep the title but leave out the close button, as the wait is not the
    // user's to end.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    // The counting mascot; its progress circle stands in while it has no frames.
    auto* fallback = new QWidget;
    auto* fallbackLayout = new QVBoxLayout(fallback);
    fallbackLayout->setContentsMargins(0, 0, 0, 0);
    fallbackLayout->addWidget(createSpinnerArc(32, 3.5, fallback), 0, Qt::AlignCenter);
    row->addWidget(new MascotAnimation(QStringLiteral("pruefer"), 72, fallback, this));
    auto* label = new QLabel(uiTexts(parent).anatomyCounting(), this);
    label->setObjectName(QStringLiteral("anatomyProgressText"));
    row->addWidget(label);
}

void AnatomyProgressDialog::finishWait()
{
    // Set before closing, because reject() lets a close through only while this flag is set.
    m_finishing = true;
    done(QDialog::Accepted);
}

// Escape and a window close request both arrive here and are swallowed until the flow has called
// finishWait().
void AnatomyProgressDialog::reject()
{
    if (m_finishing)
        QDialog::reject();
}

AnatomyFindingsDialog::AnatomyFindingsDialog(const QList<AnatomyIssue>& findings, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& texts = uiTexts(parent);
    setWindowTitle(texts.anatomyFindingsTitle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addWidget(dialogHeading(texts.anatomyFindingsTitle(), this));

    auto* content = new QWidget(this);
    // A fixed width gives the word-wrapped labels a known line length from which their height
    // follows.
    content->setFixedWidth(480);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    const QPixmap warning = anatomyWarningPixmap(18, uicolor::error(this), devicePixelRatioF());
    for (const AnatomyIssue& issue : findings) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* icon = new QLabel(content);
        icon->setPixmap(warning);
        icon->setFixedSize(18, 18);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(issue.label(), content);
        text->setObjectName(QStringLiteral("anatomyFinding"));
        text->setWordWrap(true);
        // Finding texts are shown literally; with automatic format detection, markup-like
        // characters in them could be rendered as rich text.
        text->setTextFormat(Qt::PlainText);
        line->addWidget(text, 1);
        list->addLayout(line);
    }
    auto* hint = new QLabel(texts.anatomyFindingsHint(), content);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small = uifont::scaled(small, 0.85);
    hint->setFont(small);
    QPalette muted = hint->palette();
    muted.setColor(QPalette::WindowText, uicolor::muted(this));
    hint->setPalette(muted);
    list->addSpacing(6);
    list->addWidget(hint);
    column->addWidget(content);

    auto* buttons = new QDialogButtonBox(this);
    // Named here: the toolkit's own "Close" stays English without its translations.
    m_close = buttons->addButton(texts.anatomyClose(), QDialogButtonBox::RejectRole);
    m_fix = buttons->addButton(texts.anatomyFixAction(), QDialogButtonBox::AcceptRole);
    m_fix->setIcon(anatomyHealingIcon(18, palette().color(QPalette::HighlightedText)));
    m_fix->setIconSize(QSize(18, 18));
    m_fix->setDefault(true);
    // Both buttons call done() directly, and its result code is what the flow reads from the
    // finished signal to choose between correcting and ending.
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_fix, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    column->addWidget(buttons);
    tabAfter(content, buttons);
}

QFuture<std::optional<QByteArray>> loadImageFileBytes(const std::optional<QString>& path)
{
    if (!path)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    const QString file = *path;
    return runWorkerTask([file]() -> std::optional<QByteArray> {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // An empty file yields an empty byte array, not none, so it still goes to the check.
        return f.readAll();
    });
}

QFuture<void> runAnatomyCheck(QWidget* context, AnatomyCheckRun run, const AiAccess* access)
{
    auto state = std::make_shared<AnatomyFlowState>();
    // The promise is started and its future taken before the availability test, so that a refusal
    // can return a future that is already finished.
    state->done.start();
    QFuture<void> result = state->done.future();
    if (!run.automatic && !ensureAiAllowed(context, access)) {
        state->done.finish();
        return result;
    }
    state->context = context;
    // Must come before the move below, which empties run.characters.
    state->characterContext = anatomyCharacterContext(run.characters);
    state->run = std::move(run);
    state->start();
    return result;
}

#include "moc_anatomy_check_flow.cpp"
