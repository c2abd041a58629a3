/*
 * Runs a proofreading request over a book's scenes and lets the user apply, edit, ignore, undo and
 * export the findings. Changes of state end in redraw(), which asks view() for the current state
 * and builds the body anew. Findings are tied to their marks and undo spans by fingerprint, and to
 * scenes by their one-based place in the book. Dialogs and the request answer later through
 * callbacks, and those that change text ask canChangeText() again. The marks are stored per
 * project in the preferences, while findings and undo spans live only as long as the screen.
 */
#include "screens/proofread/proofreading_screen.h"

#include "l10n/enum_labels.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/scene_editor/scene_annotations.h"
#include "services/settings/layout_prefs.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/text_preview_dialog.h"
#include "utils/async.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <memory>

namespace {

constexpr const char* kCategoriesKey = "proof.categories";

// Findings and scene titles pass through here. The label would otherwise guess the format and
// could read a "<" in such text as markup.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

/// The badge's background: `c` at 15 % over `surface`.
QColor tinted(const QColor& c, const QColor& surface)
{
    auto mix = [](double a, double b) { return a * 0.15 + b * 0.85; };
    return QColor::fromRgbF(float(mix(c.redF(), surface.redF())), float(mix(c.greenF(), surface.greenF())),
                            float(mix(c.blueF(), surface.blueF())));
}

QColor severityColor(ProofSeverity s)
{
    switch (s) {
    case ProofSeverity::low:
        return QColor(0xFF78909C);
    case ProofSeverity::medium:
        return QColor(0xFFF9A825);
    case ProofSeverity::high:
        return QColor(0xFFD32F2F);
    }
    // Reached only for a value outside the enumeration, which then looks like medium.
    return QColor(0xFFF9A825);
}

QEasingCurve detectiveEasing()
{
    // The usual ease-in-out curve: slow at both ends, so the walk brakes before each turn.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

PumDetective::PumDetective(QWidget* parent)
    : QWidget(parent)
    , m_c(new QVariantAnimation(this))
{
    setFixedSize(280, 132);
    m_c->setStartValue(0.0);
    m_c->setEndValue(1.0);
    m_c->setDuration(kWayMs);
    connect(m_c, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // To and fro without end.
    connect(m_c, &QVariantAnimation::finished, this, [this] {
        // The animation ends after each way. Started again in the other direction it begins at the
        // value it just reached, so the mascot turns without a jump.
        m_c->setDirection(m_c->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                           : QAbstractAnimation::Forward);
        m_c->start();
    });
    m_c->start();
}

double PumDetective::eased() const
{
    // The animation's own value runs evenly; the curve is applied only here, so whoever needs the
    // drawn position has to ask eased() and not the animation.
    static const QEasingCurve curve = detectiveEasing();
    return curve.valueForProgress(m_c->currentValue().toDouble());
}

bool PumDetective::walkingBack() const
{
    return m_c->direction() == QAbstractAnimation::Backward;
}

void PumDetective::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = eased();
    const bool back = walkingBack();
    QColor ground = uicolor::outlineVariant(this);
    ground.setAlphaF(0.6);
    p.fillRect(QRectF(0, 126, width(), 2), ground);
    const QColor foot = uicolor::muted(this);
    for (const proofread::Footprint& f : proofread::footprints(t, back)) {
        p.save();
        p.setOpacity(f.opacity);
        p.translate(f.x, 114);
        if (back) {
            // Moving by the print's width of 15 and then flipping mirrors it within its own box,
            // so f.x stays its left edge.
            p.translate(15, 0);
            p.scale(-1, 1);
        }
        const double w = 15, h = 9;
        p.setPen(Qt::NoPen);
        p.setBrush(foot);
        // One large ellipse and three dots above it, given as fractions of a 15 by 9 box; the dots
        // sit at x = 4.2, 7.5 and 10.8.
        p.drawEllipse(QRectF(0.15 * w, 0.35 * h, 0.6 * w, 0.65 * h));
        for (int k = 0; k < 3; ++k)
            p.drawEllipse(QPointF(0.28 * w + 0.22 * w * k, 0.2 * h), 0.09 * w, 0.09 * w);
        p.restore();
    }
    // The absolute sine makes six hops on each way, up to 4 pixels high. It is zero at t = 0 and t
    // = 1, so the mascot turns on the ground.
    const double hop = std::abs(std::sin(t * M_PI * 6));
    p.save();
    p.translate(proofread::detectiveX(t), -4 * hop);
    if (back) {
        p.translate(76, 0);
        p.scale(-1, 1);
    }
    // This mascot is never shown, only rendered into the painter, so no layout gives it a size and
    // it has to be resized by hand. Drawing with DrawChildren alone leaves out the window
    // background, which would cover the ground line and the footprints.
    PumMascot mascot(76);
    mascot.resize(mascot.sizeHint());
    mascot.render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    // Moves the origin to the middle of the magnifying glass, so that the rotation by 0.5 radians
    // (about 28.6 degrees) turns it about its own centre. The mirroring from above still applies,
    // which keeps the glass on the leading side on the way back.
    p.translate(76 + 10 - 31.92 / 2, 96 - 6 - 31.92 / 2);
    p.rotate(0.5 * 180 / M_PI);
    QFont f = font();
    f.setPixelSize(26);
    p.setFont(f);
    p.setOpacity(1);
    p.drawText(QRectF(-15.96, -15.96, 31.92, 31.92), Qt::AlignCenter, QStringLiteral("🔍"));
    p.restore();
}

// --- The screen's own questions -----------------------------------------------------

QFuture<bool> ProofreadingQuestions::confirm(QWidget* parent, const QString& title, const QString& text)
{
    return answerLater<bool>([&](auto done) {
        askConfirm(parent, nullptr, text, title, ConfirmOptions{uiTexts(parent).proofreadApply()}, parent,
                   std::move(done));
    });
}

QFuture<std::optional<QString>> ProofreadingQuestions::editSuggestion(QWidget* parent, const QString& suggestion)
{
    auto* dialog = new QDialog(parent);
    const AppLocalizations& t = uiTexts(parent);
    dialog->setWindowTitle(t.proofreadEditSuggestionTitle());
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(t.proofreadEditSuggestionHeading(), dialog));
    auto* field = new QPlainTextEdit(suggestion, dialog);
    const int line = field->fontMetrics().lineSpacing();
    // The height stays between two and eight text lines plus 12 pixels: with a line spacing of 16
    // that is 44 to 140.
    field->setMinimumHeight(line * 2 + 12);
    field->setMaximumHeight(line * 8 + 12);
    field->setFixedWidth(460);
    field->setFocus();
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.proofreadCancel(), QDialogButtonBox::RejectRole);
    buttons->addButton(t.proofreadApply(), QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialogFinished<std::optional<QString>>(
        dialog,
        [field](QDialog& d) {
            // Cancelling gives no value, while accepting an emptied field gives an empty text;
            // ProofreadingScreen::editSuggestion() treats both as "do nothing".
            return d.result() == QDialog::Accepted ? std::optional<QString>(field->toPlainText().trimmed())
                                                   : std::nullopt;
        },
        parent);
}

// Carries the host's progress reports into the screen's private fields. The host shares ownership
// of this object and may keep it longer than the screen lives, so the screen is held through a
// QPointer and late reports do nothing.
class ProofreadingScreen::RunProgress final : public ProofreadProgress {
public:
    explicit RunProgress(ProofreadingScreen* screen) : m_screen(screen) {}
    void consistencyBegan() override
    {
        if (!m_screen)
            return;
        m_screen->m_consistencyPhase = true;
        m_screen->updateProgress();
    }
    void pageRead(int index, int count) override
    {
        if (!m_screen)
            return;
        m_screen->m_progressDone = index;
        m_screen->m_progressTotal = count;
        // A page report ends the consistency phase, so the bar goes back from the busy display to
        // counted pages.
        m_screen->m_consistencyPhase = false;
        m_screen->updateProgress();
    }

private:
    QPointer<ProofreadingScreen> m_screen;
};

ProofreadingScreen::ProofreadingScreen(BookEditorProvider& book, ProofreadingEnv env, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_env(std::move(env))
{
    // With a default in place, the later calls on `questions` need no null check.
    if (!m_env.questions)
        m_env.questions = std::make_shared<ProofreadingQuestions>();
    setObjectName(QStringLiteral("proofreadingScreen"));
    // Categories and marks are read before any widget is built, because the redraw() at the end
    // already shows them.
    m_categories =
        proofread::parseCategories(m_env.prefs ? m_env.prefs->string(QString::fromLatin1(kCategoriesKey)) : QString());
    loadState();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(uiTexts(this).proofreadClose());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        // The signal is sent in either case; only a screen shown inside a ModalScreen also ends
        // that modal.
        emit closeRequested();
        if (ModalScreen* modal = ModalScreen::of(this))
            modal->finish();
    });
    bar->addWidget(close);
    markModalCloseButton(close);
    auto* title = new QLabel(uiTexts(this).proofreadTitle(), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::scaled(tf, 1.2);
    title->setFont(tf);
    bar->addWidget(title, 1);
    auto* again = new QToolButton(this);
    again->setObjectName(QStringLiteral("proofAgain"));
    again->setText(QStringLiteral("↻"));
    again->setToolTip(uiTexts(this).proofreadCheckAgain());
    again->setAutoRaise(true);
    connect(again, &QToolButton::clicked, this, &ProofreadingScreen::run);
    m_again = again;
    bar->addWidget(again);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* centred = new QHBoxLayout(holder);
    auto* column = new QWidget(holder);
    column->setMaximumWidth(760);
    m_bodyLayout = new QVBoxLayout(column);
    centred->addWidget(column, 1, Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    // Has to come last: redraw() uses both m_bodyLayout and m_again.
    redraw();
}

ProofreadingScreen::~ProofreadingScreen() = default;

// The order of the questions matters. run() leaves the earlier findings in place, so busy and
// error are asked before them; otherwise a second run would show the first run's list while it
// works or after it failed.
ProofreadingScreen::View ProofreadingScreen::view() const
{
    if (!m_started)
        return View::start;
    if (m_busy)
        return View::progress;
    if (m_error)
        return View::error;
    return m_findings.isEmpty() ? View::none : View::results;
}

// Without a host only the book's own lock counts. The answer can change while a dialog is open, so
// the actions that write text ask both before the dialog and after it.
bool ProofreadingScreen::canChangeText() const
{
    return !m_book.saving().isLocked() && (!m_env.host || m_env.host->canEdit());
}

void ProofreadingScreen::toggleCategory(ProofCategory category)
{
    if (m_busy)
        return;
    if (m_categories.contains(category)) {
        // The last selected category stays.
        if (m_categories.size() > 1)
            m_categories.removeAll(category);
    } else {
        // Appending keeps the order in which the user selected, and that order is also what gets
        // stored.
        m_categories.append(category);
    }
    if (m_env.prefs)
        m_env.prefs->setString(QString::fromLatin1(kCategoriesKey), proofread::formatCategories(m_categories));
    // Needed even when nothing changed: a click on the last selected chip has already unchecked
    // the button, and only building it anew shows it checked again.
    redraw();
}

double ProofreadingScreen::estimatedCostUsd() const
{
    return proofread::estimatedCostUsd(proofread::sceneItems(m_book.scenes()), m_categories);
}

void ProofreadingScreen::loadState()
{
    const QString id = m_book.project().id;
    if (!m_env.prefs)
        return;
    // The project id is part of the key, so each book keeps its own marks. Without preferences the
    // marks start empty and last as long as the screen.
    m_marks.resolved = proofread::parseFingerprints(m_env.prefs->string(QStringLiteral("proof.resolved.") + id));
    m_marks.dismissed = proofread::parseFingerprints(m_env.prefs->string(QStringLiteral("proof.dismissed.") + id));
}

void ProofreadingScreen::persistSets()
{
    const QString id = m_book.project().id;
    if (!m_env.prefs)
        return;
    m_env.prefs->setString(QStringLiteral("proof.resolved.") + id, proofread::formatFingerprints(m_marks.resolved));
    m_env.prefs->setString(QStringLiteral("proof.dismissed.") + id, proofread::formatFingerprints(m_marks.dismissed));
}

QList<ProofFinding> ProofreadingScreen::visibleFindings() const
{
    // The braces fill a Filter by position. The last two values are both bool, so swapping them
    // would compile and silently exchange the two filters.
    return proofread::visible(m_findings, m_marks, {m_categories, m_hideResolved, m_showDismissed});
}

int ProofreadingScreen::openCount() const
{
    int n = 0;
    // Counts over all findings, so neither the category chips nor the two check boxes change the
    // number.
    for (const ProofFinding& f : m_findings)
        n += !m_marks.isResolved(f) && !m_marks.isDismissed(f);
    return n;
}

void ProofreadingScreen::setHideResolved(bool on)
{
    m_hideResolved = on;
    redraw();
}

void ProofreadingScreen::setShowDismissed(bool on)
{
    m_showDismissed = on;
    redraw();
}

std::optional<Scene> ProofreadingScreen::sceneFor(const ProofFinding& finding) const
{
    const std::vector<Scene> scenes = m_book.scenes();
    // Scene numbers start at 1, so 3 means index 2. A finding on the whole book has 0 and gets no
    // scene, as does a number beyond the book's present end.
    if (finding.scene < 1 || finding.scene > qint64(scenes.size()))
        return std::nullopt;
    return scenes.at(std::size_t(finding.scene - 1));
}

QString ProofreadingScreen::progressText() const
{
    const AppLocalizations& t = uiTexts(this);
    if (m_consistencyPhase)
        return t.proofReadingConsistency();
    // A total of 0 means that no page has been reported yet in this run.
    if (m_progressTotal == 0)
        return t.proofReadingBook();
    return t.proofReadingPage(m_progressDone, m_progressTotal);
}

void ProofreadingScreen::updateProgress()
{
    // Both widgets exist only in the progress view; redraw() clears the pointers, so a report that
    // arrives in another view changes nothing here.
    if (!m_progressLabel || !m_progressBar)
        return;
    m_progressLabel->setText(progressText());
    if (m_consistencyPhase || m_progressTotal == 0) {
        // A range from 0 to 0 switches a QProgressBar to its busy display without a percentage.
        m_progressBar->setRange(0, 0);
    } else {
        m_progressBar->setRange(0, m_progressTotal);
        m_progressBar->setValue(m_progressDone);
    }
}

// Resets the run's state, shows the progress view, sends the non-blank scenes to the host and
// takes the findings or the error once the future ends. Marks are left alone, so a finding
// reported again with the same fingerprint appears as resolved or dismissed at once.
void ProofreadingScreen::run()
{
    if (m_busy)
        return;
    m_started = true;
    m_busy = true;
    m_error.reset();
    m_progressDone = 0;
    m_progressTotal = 0;
    m_consistencyPhase = false;
    // Drawn before the request starts, so that the progress widgets already exist for the first
    // report, even one sent during the call.
    redraw();
    const QList<ProofSceneItem> items = proofread::sceneItems(m_book.scenes());
    std::shared_ptr<ProofreadingHost> host = m_env.host;
    if (host)
        host->beginCostBatch();
    // The batch is closed exactly once, also when the screen has gone.
    auto endBatch = [host, closed = std::make_shared<bool>(false)] {
        // The flag is shared because the continuation holds a copy of this lambda; a plain bool
        // would be separate in each copy.
        if (!*closed && host) {
            *closed = true;
            host->endCostBatch();
        }
    };
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    QPointer<ProofreadingScreen> self(this);
    QFuture<QList<ProofFinding>> request;
    if (host && host->canProofread()) {
        request = host->proofread(QSet<ProofCategory>(m_categories.begin(), m_categories.end()), language, items,
                                  std::make_shared<RunProgress>(this));
    } else {
        // A run that cannot start becomes a failed future, so it takes the same way through the
        // continuation: the batch is closed, the busy state ends and the message appears in the
        // error view.
        request = QtFuture::makeExceptionalFuture<QList<ProofFinding>>(
            std::make_exception_ptr(std::runtime_error(uiTexts(this).proofreadMascotUnavailable().toStdString())));
    }
    // Bound to the application and not to the screen. With the screen as context the continuation
    // would be dropped when the screen goes, and the cost batch would stay open.
    request.then(qApp, [self, endBatch](QFuture<QList<ProofFinding>> done) {
        endBatch();
        if (!self)
            return;
        try {
            // result() throws the stored exception before anything is assigned, so a failed run
            // keeps the earlier findings.
            self->m_findings = done.result();
        } catch (...) {
            self->m_error = errorSnackText(std::current_exception());
        }
        self->m_busy = false;
        self->redraw();
    });
}

// Works out the changed text first, lets the user check it in the preview and writes only what was
// accepted. The correction is recorded for undo() and marked resolved in the same step.
void ProofreadingScreen::applySuggestion(const ProofFinding& finding)
{
    if (!canChangeText())
        return;
    const std::optional<Scene> scene = sceneFor(finding);
    if (!scene) {
        showSnack(this, uiTexts(this).proofreadSceneNotFound(), SnackKind::error);
        return;
    }
    const QString current = scene->sceneText;
    const std::optional<QString> proposal = proofread::replaceFirst(current, finding.quote, finding.suggestion);
    if (!proposal) {
        showSnack(this,
                  uiTexts(this).proofreadQuoteNotFound(),
                  SnackKind::info);
        // When the quoted passage no longer stands in the scene, nothing is replaced; the host is
        // asked to open the scene with the quote instead.
        if (m_env.host)
            m_env.host->openScene(*this, scene->id, finding.quote);
        return;
    }
    const TextPreviewRequest request{current, *proposal, uiTexts(this).proofreadApplyCorrectionTitle(),
                                     finding.suggestion, finding.quote};
    // The id is kept for the answer and not the place in the book, so the text reaches the same
    // scene even if the order changes while the preview is open.
    const QString sceneId = scene->id;
    // The screen stays usable while the preview is open; the book may have
    // been locked meanwhile, so that is asked again once it closed.
    openTextPreviewDialog(this, request, this, [this, finding, sceneId, current](std::optional<QString> accepted) {
        // An empty text counts as a refusal, so accepting the preview cannot blank a scene.
        if (!accepted || accepted->isEmpty() || !canChangeText())
            return;
        // Compares the whole scene before and after, and not quote and suggestion, so the span
        // fits whatever text the preview handed back.
        m_undo.insert(finding.fingerprint(), proofread::changedSpan(current, *accepted));
        m_book.texts().updateSceneText(sceneId, *accepted);
        if (!m_marks.resolved.contains(finding.fingerprint()))
            m_marks.resolved << finding.fingerprint();
        redraw();
        persistSets();
        showSnack(this, uiTexts(this).proofreadCorrectionApplied(), SnackKind::success);
    });
}

void ProofreadingScreen::editSuggestion(const ProofFinding& finding)
{
    if (!canChangeText())
        return;
    QPointer<ProofreadingScreen> self(this);
    onAnswered(m_env.questions->editSuggestion(this, finding.suggestion), this,
                 [self, finding](const std::optional<QString>& edited) {
                     // The book may have been locked while the dialog was open.
                     if (self && edited && !edited->trimmed().isEmpty() && self->canChangeText())
                         self->applySuggestion(finding.copyWith(edited->trimmed()));
                 });
}

// Starts from the visible findings, so the category chips also limit what "apply all" touches.
// Findings without a suggestion or with either mark are left out.
QList<ProofFinding> ProofreadingScreen::applyAllCandidates() const
{
    QList<ProofFinding> out;
    for (const ProofFinding& f : visibleFindings()) {
        if (!f.suggestion.trimmed().isEmpty() && !m_marks.isResolved(f) && !m_marks.isDismissed(f))
            out << f;
    }
    return out;
}

void ProofreadingScreen::applyAll()
{
    if (!canChangeText())
        return;
    const QList<ProofFinding> candidates = applyAllCandidates();
    if (candidates.isEmpty())
        return;
    const AppLocalizations& t = uiTexts(this);
    const QString title = uiTexts(this).proofreadApplyAllTitle();
    // The number asked about is an upper limit: applyAllNow() skips findings whose scene or quote
    // can no longer be found, and reports only those it applied.
    const QString text = t.proofApplyAllConfirm(int(candidates.size()));
    QPointer<ProofreadingScreen> self(this);
    onAnswered(m_env.questions->confirm(this, title, text), this, [self](bool yes) {
        if (self && yes)
            self->applyAllNow();
    });
}

void ProofreadingScreen::applyAllNow()
{
    // Asked again: the book may have been locked, the findings changed while the question was open.
    if (!canChangeText())
        return;
    const QList<ProofFinding> candidates = applyAllCandidates();
    const AppLocalizations& t = uiTexts(this);
    int applied = 0;
    for (const ProofFinding& f : candidates) {
        // The scene is read anew for every finding. Two corrections in one scene build on each
        // other this way; with a text taken before the loop the second write would wipe out the
        // first.
        const std::optional<Scene> scene = sceneFor(f);
        if (!scene || f.quote.isEmpty())
            continue;
        const QString current = scene->sceneText;
        const std::optional<QString> changed = proofread::replaceFirst(current, f.quote, f.suggestion);
        if (!changed)
            continue;
        m_undo.insert(f.fingerprint(), proofread::changedSpan(current, *changed));
        m_book.texts().updateSceneText(scene->id, *changed);
        if (!m_marks.resolved.contains(f.fingerprint()))
            m_marks.resolved << f.fingerprint();
        ++applied;
    }
    // Drawing and storing wait until the loop is done, so they happen once and not for every
    // correction.
    redraw();
    persistSets();
    showSnack(this, t.proofAppliedCount(applied), SnackKind::success);
}

// Puts back the passage of one correction and reopens its finding. Later changes elsewhere in the
// scene stay, because only the recorded span is exchanged and not the whole text.
void ProofreadingScreen::undo(const ProofFinding& finding)
{
    if (!canChangeText())
        return;
    const QString key = finding.fingerprint();
    const auto held = m_undo.constFind(key);
    if (held == m_undo.constEnd())
        return;
    // If the scene no longer exists there is no text to restore, and only the mark and the span
    // are removed.
    if (const std::optional<Scene> scene = sceneFor(finding)) {
        // Only this correction's passage goes back, and only while it still stands.
        const std::optional<QString> restored = proofread::undoSpan(scene->sceneText, *held);
        if (!restored) {
            showSnack(this,
                      uiTexts(this).proofreadUndoImpossible(),
                      SnackKind::info);
            // Leaves mark and span as they are, so the undo can be tried again once the passage
            // stands in the text as before.
            return;
        }
        m_book.texts().updateSceneText(scene->id, *restored);
    }
    m_marks.resolved.removeAll(key);
    // `held` points into m_undo, so the entry may go only after undoSpan() has read it.
    m_undo.remove(key);
    redraw();
    persistSets();
}

// Changes only the marks and never the text, so it works on a locked book too; the same holds for
// restore().
void ProofreadingScreen::dismiss(const ProofFinding& finding)
{
    if (!m_marks.dismissed.contains(finding.fingerprint()))
        m_marks.dismissed << finding.fingerprint();
    redraw();
    persistSets();
}

void ProofreadingScreen::restore(const ProofFinding& finding)
{
    m_marks.dismissed.removeAll(finding.fingerprint());
    redraw();
    persistSets();
}

void ProofreadingScreen::exportReport()
{
    const QString document =
        proofread::exportMarkdown(m_book.project().title, visibleFindings(), m_marks, [](ProofCategory c) {
            return catLabel(c);
        });
    // Without a file chooser the path stays unset, which ends the export just like a cancelled
    // dialog.
    const std::optional<QString> path =
        m_env.files.saveFile ? m_env.files.saveFile(this, uiTexts(this).proofExportDialogTitle(),
                                                    QStringLiteral("lektorat.md"),
                                                    uiTexts(this).proofreadMarkdownFilter())
                             : std::nullopt;
    if (!path || path->isEmpty())
        return;
    // The returned value is the failure message; no value means the file was written.
    if (const std::optional<QString> failure = writeFileSafely(*path, document.toUtf8())) {
        showSnack(this, *failure, SnackKind::error);
        return;
    }
    showSnack(this, uiTexts(this).proofExportSaved(), SnackKind::success);
}

// Replaces the whole body by the one for the current view. Nothing in the old widgets is updated,
// so whatever has to survive a redraw must live in the screen's fields.
void ProofreadingScreen::redraw()
{
    // Both pointers belong to the body about to go; left in place they would let updateProgress()
    // write to a deleted widget.
    m_progressLabel = nullptr;
    m_progressBar = nullptr;
    if (m_content) {
        m_content->hide();
        // Often called from a click on a button inside this very body. Deleting it at once would
        // destroy the sender while its signal is still running; hiding it first keeps the two
        // bodies from showing together.
        m_content->deleteLater();
    }
    switch (view()) {
    case View::start:
        m_content = buildStart();
        break;
    case View::progress:
        m_content = buildProgress();
        break;
    case View::error:
        m_content = buildError();
        break;
    case View::none:
        m_content = buildNone();
        break;
    case View::results:
        m_content = buildResults();
        break;
    }
    m_bodyLayout->addWidget(m_content);
    m_again->setVisible(m_started);
    m_again->setEnabled(!m_busy);
    // Fills the freshly built progress widgets, which start without text; in the other views it
    // returns at once.
    updateProgress();
}

// Used in the start view and in the results. The same selection decides what the next run checks
// and which findings are listed, because visibleFindings() filters by m_categories.
QWidget* ProofreadingScreen::buildChips(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (ProofCategory c : proofread::selectableCategories()) {
        // "&" would read as a shortcut mark.
        auto* chip = new QPushButton(catIcon(c) + QStringLiteral("  ") + catLabel(c).replace(QLatin1Char('&'), QStringLiteral("&&")), row);
        chip->setObjectName(QStringLiteral("proofChip_") + enumName(c));
        chip->setCheckable(true);
        chip->setChecked(m_categories.contains(c));
        chip->setEnabled(!m_busy);
        // `clicked` follows the user only, unlike `toggled`, which setChecked() would send as
        // well.
        connect(chip, &QPushButton::clicked, this, [this, c] { toggleCategory(c); });
        h->addWidget(chip);
    }
    h->addStretch(1);
    return row;
}

QWidget* ProofreadingScreen::buildStart()
{
    const AppLocalizations& t = uiTexts(this);
    // Created without a parent, as in the other body builders; redraw() adds the box to
    // m_bodyLayout, which makes it a child of the column.
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setAlignment(Qt::AlignHCenter);
    v->addWidget(new PumMascot(80, box), 0, Qt::AlignHCenter);
    auto* head = plain(uiTexts(this).proofreadCategoriesQuestion(), box);
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    head->setAlignment(Qt::AlignCenter);
    v->addWidget(head);
    auto* sub = plain(uiTexts(this).proofreadCategoriesHint(), box);
    sub->setAlignment(Qt::AlignCenter);
    v->addWidget(sub);
    v->addWidget(buildChips(box));
    const double usd = estimatedCostUsd();
    // Without a host the price is shown in dollars with four decimals, so 0.0001485 appears as
    // "0.0001 $".
    const QString price = m_env.host ? m_env.host->formatPrice(usd) : QString::number(usd, 'f', 4) + QStringLiteral(" $");
    auto* cost = plain(t.proofEstimatedCost(price), box);
    cost->setObjectName(QStringLiteral("proofCost"));
    cost->setAlignment(Qt::AlignCenter);
    cost->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::muted(this).name()));
    v->addWidget(cost);
    auto* start = new QPushButton(uiTexts(this).proofreadStartCheck(), box);
    start->setObjectName(QStringLiteral("proofStart"));
    start->setEnabled(!m_categories.isEmpty());
    connect(start, &QPushButton::clicked, this, &ProofreadingScreen::run);
    v->addWidget(start, 0, Qt::AlignHCenter);
    return box;
}

QWidget* ProofreadingScreen::buildProgress()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setAlignment(Qt::AlignHCenter);
    v->addSpacing(24);
    v->addWidget(new PumDetective(box), 0, Qt::AlignHCenter);
    m_progressBar = new QProgressBar(box);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(240, 8);
    v->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    m_progressLabel = plain(QString(), box);
    m_progressLabel->setObjectName(QStringLiteral("proofProgress"));
    m_progressLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(m_progressLabel);
    return box;
}

QWidget* ProofreadingScreen::buildError()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setAlignment(Qt::AlignHCenter);
    auto* icon = new QLabel(QStringLiteral("⚠"), box);
    QFont f = icon->font();
    f.setPixelSize(48);
    icon->setFont(f);
    icon->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::error(this).name()));
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* head = plain(uiTexts(this).proofFailed(), box);
    head->setAlignment(Qt::AlignCenter);
    v->addWidget(head);
    auto* text = plain(m_error.value_or(QString()), box);
    text->setObjectName(QStringLiteral("proofError"));
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto* retry = new QPushButton(uiTexts(this).proofreadRetry(), box);
    connect(retry, &QPushButton::clicked, this, &ProofreadingScreen::run);
    v->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

// Shown only when the run found nothing at all. When filters merely hide every finding,
// buildResults() shows its own line for that.
QWidget* ProofreadingScreen::buildNone()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("proofNoIssues"));
    auto* v = new QVBoxLayout(box);
    v->setAlignment(Qt::AlignHCenter);
    v->addWidget(new PumMascot(80, box), 0, Qt::AlignHCenter);
    auto* head = plain(t.proofNoIssues(), box);
    head->setAlignment(Qt::AlignCenter);
    v->addWidget(head);
    auto* body = plain(t.proofNoIssuesBody(), box);
    body->setAlignment(Qt::AlignCenter);
    v->addWidget(body);
    return box;
}

QWidget* ProofreadingScreen::buildResults()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setSpacing(10);
    int resolved = 0;
    int dismissed = 0;
    for (const ProofFinding& f : m_findings) {
        resolved += m_marks.isResolved(f);
        dismissed += m_marks.isDismissed(f);
    }
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(new PumMascot(44, box));
    auto* titles = new QVBoxLayout;
    auto* title = plain(uiTexts(this).proofreadReportTitle(), box);
    QFont bf = title->font();
    bf.setBold(true);
    title->setFont(bf);
    titles->addWidget(title);
    auto* status = plain(t.proofStatusLine(openCount(), resolved,
                                           dismissed > 0 ? t.proofStatusDismissed(dismissed) : QString()),
                         box);
    status->setObjectName(QStringLiteral("proofStatus"));
    titles->addWidget(status);
    headRow->addLayout(titles, 1);
    v->addLayout(headRow);
    auto* bar = new QProgressBar(box);
    bar->setTextVisible(false);
    bar->setFixedHeight(7);
    // This view needs at least one finding, so the maximum is never 0 and the bar does not fall
    // into the busy display.
    bar->setRange(0, int(m_findings.size()));
    bar->setValue(resolved + dismissed);
    v->addWidget(bar);
    v->addWidget(buildChips(box));
    if (openCount() > 0) {
        QStringList parts;
        for (ProofCategory c : proofread::selectableCategories()) {
            int n = 0;
            for (const ProofFinding& f : m_findings)
                n += f.category == c && !m_marks.isResolved(f) && !m_marks.isDismissed(f);
            if (n > 0)
                parts << QStringLiteral("%1 %2").arg(n).arg(catLabel(c));
        }
        auto* open = plain(parts.join(QStringLiteral("  ·  ")), box);
        open->setStyleSheet(QStringLiteral("font-size: 12px;"));
        v->addWidget(open);
    }
    auto* tools = new QHBoxLayout;
    auto* all = new QPushButton(uiTexts(this).proofreadApplyAll(), box);
    all->setObjectName(QStringLiteral("proofApplyAll"));
    // The state is fixed when the view is built; a lock set afterwards shows only at the next
    // redraw, which is why applyAll() asks again.
    all->setEnabled(!applyAllCandidates().isEmpty() && canChangeText());
    connect(all, &QPushButton::clicked, this, &ProofreadingScreen::applyAll);
    tools->addWidget(all);
    auto* hide = new QCheckBox(uiTexts(this).proofreadHideDone(), box);
    hide->setChecked(m_hideResolved);
    // Connected after setChecked(). The other way round, building a checked box would call
    // setHideResolved(), which redraws and builds the box again without end.
    connect(hide, &QCheckBox::toggled, this, &ProofreadingScreen::setHideResolved);
    tools->addWidget(hide);
    if (dismissed > 0) {
        auto* show = new QCheckBox(uiTexts(this).proofreadShowIgnored(), box);
        show->setChecked(m_showDismissed);
        connect(show, &QCheckBox::toggled, this, &ProofreadingScreen::setShowDismissed);
        tools->addWidget(show);
    }
    tools->addStretch(1);
    auto* exporter = new QPushButton(uiTexts(this).proofreadExport(), box);
    connect(exporter, &QPushButton::clicked, this, &ProofreadingScreen::exportReport);
    tools->addWidget(exporter);
    v->addLayout(tools);

    const QList<ProofFinding> shown = visibleFindings();
    if (shown.isEmpty())
        v->addWidget(plain(t.proofNoEntriesFiltered(), box));
    for (const auto& [scene, group] : proofread::grouped(shown)) {
        QString head;
        // The findings are sorted by scene number, so those on the whole book, with number 0, form
        // the first group.
        if (scene == 0) {
            head = uiTexts(this).proofreadWholeBook();
        } else {
            // sceneFor() reads nothing but the number of a finding, so an empty one carrying it is
            // enough to look up the title.
            ProofFinding probe;
            probe.scene = scene;
            const std::optional<Scene> s = sceneFor(probe);
            head = s && !s->title.trimmed().isEmpty()
                ? t.proofSceneWithTitle(int(scene), s->title.trimmed(), int(group.size()))
                : t.proofSceneNoTitle(int(scene), int(group.size()));
        }
        auto* label = plain(QStringLiteral("📄  ") + head, box);
        label->setObjectName(QStringLiteral("proofSceneHeader"));
        QFont hf = label->font();
        hf.setBold(true);
        label->setFont(hf);
        v->addWidget(label);
        for (const ProofFinding& f : group)
            v->addWidget(buildCard(f, box));
    }
    v->addStretch(1);
    return box;
}

// Shows one finding with its marks and the actions its state allows. The finding belongs to a list
// that ends with buildResults(), so every button handler has to capture its own copy and not the
// reference.
QWidget* ProofreadingScreen::buildCard(const ProofFinding& finding, QWidget* parent)
{
    const bool resolved = m_marks.isResolved(finding);
    const bool dismissed = m_marks.isDismissed(finding);
    const QColor color = catColor(finding.category);
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("proofCard"));
    card->setProperty("fingerprint", finding.fingerprint());
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector limits the border to the card; without it every label and button inside would
    // get one as well.
    card->setStyleSheet(QStringLiteral("#proofCard{border:1px solid %1;border-radius:10px;}")
                            .arg(uicolor::outlineVariant(this).name()));
    auto* v = new QVBoxLayout(card);
    auto* top = new QHBoxLayout;
    auto* cat = plain(catIcon(finding.category) + QStringLiteral("  ") + catLabel(finding.category), card);
    // The category's colour, deepened where it would be too faint to read.
    cat->setStyleSheet(QStringLiteral("color:%1;font-weight:600;")
                           .arg(uicolor::readableOn(color, uicolor::surface(this)).name()));
    top->addWidget(cat);
    const QColor sev = severityColor(finding.severity);
    auto* badge = plain(ProofSeverityL10n::displayLabel(finding.severity, uiTexts(this)), card);
    // The background is 15 % see-through colour, so the text colour is chosen against the opaque
    // mix that tinted() works out, which is what the eye sees on the surface.
    badge->setStyleSheet(QStringLiteral("color:%1;background:%2;font-size: 11px;font-weight:bold;border-radius:6px;"
                                        "padding:1px 6px;")
                             .arg(uicolor::readableOn(sev, tinted(sev, uicolor::surface(this))).name(),
                                  uicolor::withAlpha(sev, 0.15).name(QColor::HexArgb)));
    top->addWidget(badge);
    if (resolved)
        top->addWidget(new QLabel(QStringLiteral("<span style='color:#2E7D32'>✔</span>"), card));
    if (dismissed)
        top->addWidget(new QLabel(QStringLiteral("🚫"), card));
    top->addStretch(1);
    v->addLayout(top);
    if (!finding.quote.isEmpty()) {
        auto* quote = plain(uiTexts(this).proofreadQuoted(finding.quote), card);
        quote->setStyleSheet(QStringLiteral("font-style:italic;border-left:3px solid %1;padding-left:8px;")
                                 .arg(color.name()));
        v->addWidget(quote);
    }
    v->addWidget(plain(finding.comment, card));
    const bool hasSuggestion = !finding.suggestion.trimmed().isEmpty();
    if (hasSuggestion) {
        auto* s = plain(uiTexts(this).proofreadSuggestionLabel() + finding.suggestion, card);
        s->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;padding:6px;")
                             .arg(uicolor::withAlpha(QColor(0xFF43A047), 0.10).name(QColor::HexArgb)));
        v->addWidget(s);
    }
    auto* actions = new QHBoxLayout;
    auto button = [&](const QString& text, const char* name, std::function<void()> act, bool enabled = true) {
        auto* b = new QPushButton(text, card);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, std::move(act));
        actions->addWidget(b);
    };
    // Findings on the whole book, or on a scene that is gone, have no place to open and get no
    // such button.
    const std::optional<Scene> scene = sceneFor(finding);
    if (scene) {
        button(uiTexts(this).sceneEditorSceneNumber(int(finding.scene)), "proofOpenScene",
               [this, id = scene->id, quote = finding.quote] {
                   if (m_env.host)
                       m_env.host->openScene(*this, id, quote);
               });
    }
    const bool editable = canChangeText();
    // Resolved is asked first, so a finding with both marks offers undo and not restore. Undo
    // needs a recorded span as well as a text that may change.
    if (resolved) {
        button(uiTexts(this).proofreadUndo(), "proofUndo", [this, finding] { undo(finding); },
               canUndo(finding) && editable);
    } else if (dismissed) {
        button(uiTexts(this).proofreadRestore(), "proofRestore", [this, finding] { restore(finding); });
    } else {
        button(uiTexts(this).proofreadIgnore(), "proofDismiss", [this, finding] { dismiss(finding); });
        if (hasSuggestion) {
            // Editing and applying write to the book and follow its lock, while ignoring stays
            // possible.
            button(uiTexts(this).proofreadEdit(), "proofEdit", [this, finding] { editSuggestion(finding); }, editable);
            button(uiTexts(this).proofreadApplySuggestion(), "proofApply", [this, finding] { applySuggestion(finding); },
                   editable);
        }
    }
    actions->addStretch(1);
    v->addLayout(actions);
    if (resolved || dismissed) {
        // The effect covers the card with all its children, so text and buttons fade together; the
        // card owns it from then on.
        auto* fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.6);
        card->setGraphicsEffect(fade);
    }
    return card;
}

void showProofreadingScreen(QWidget* window, BookEditorProvider& book, ProofreadingEnv env)
{
    if (!window)
        return;
    // The book stays alive until the modal has closed.
    auto held = book.shared_from_this();
    // Taken out before `env` is moved into the screen on the next line.
    LayoutPrefs* prefs = env.prefs;
    auto* screen = new ProofreadingScreen(book, std::move(env), nullptr);
    // The empty callback is there for its capture: it holds the shared pointer for as long as the
    // modal keeps the callback, while the screen itself was given only a reference to the book.
    openModalScreen(window->window(), screen, QStringLiteral("proofread"), prefs, nullptr,
                    [held](const std::optional<QVariant>&) {}, 820, 720);
}

#include "moc_proofreading_screen.cpp"
