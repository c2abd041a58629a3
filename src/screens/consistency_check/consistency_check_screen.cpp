/*
 * Compares a character's reference picture with the scene pictures of a book through an AI host
 * and shows the verdicts as a report. The screen is always in one of four views, which view()
 * derives from m_running, m_error and m_resultsShown; code changes that state first and then calls
 * rebuild(), which replaces the whole content. run() reads the pictures, sends them and receives
 * progress and findings through callbacks that hold the screen weakly, as it may be closed
 * meanwhile. Finished reports are stored per project and character, and loadFindings() brings them
 * back when a character is selected.
 */
#include "screens/consistency_check/consistency_check_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "services/settings/layout_prefs.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fade_in_image.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_when_done.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/user_error.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <memory>

using consistencycheck::ReportEntry;

namespace {

// Shared by the band, the glow and the line, which differ only in their alpha.
const QColor kScanGreen(0x37, 0xE2, 0x3B);

struct VerdictLook {
    QString symbol;
    QColor colour;
};

// An absent character gets the same grey question mark as a value outside the enum, because both
// leave the switch without a return.
VerdictLook verdictLook(ConsistencyVerdict verdict)
{
    switch (verdict) {
    case ConsistencyVerdict::ok:
        return {QStringLiteral("✔"), QColor(0x2E, 0x7D, 0x32)};
    case ConsistencyVerdict::minor:
        return {QStringLiteral("◐"), QColor(0xE6, 0x8A, 0x00)};
    case ConsistencyVerdict::major:
        return {QStringLiteral("✖"), QColor(0xC6, 0x28, 0x28)};
    case ConsistencyVerdict::absent:
        break;
    }
    return {QStringLiteral("?"), QColor(0x75, 0x75, 0x75)};
}

// Makes the wrapped labels used throughout the screen. A grow of 0 keeps the default font size,
// and callers pass -1 for secondary text.
QLabel* consistencyText(const QString& text, QWidget* parent, bool centred = true, double grow = 0,
                        bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Names, notes and error messages come through here; as plain text, a "<" in them is shown and
    // not read as markup.
    label->setTextFormat(Qt::PlainText);
    if (centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont f = label->font();
    if (grow != 0)
        f = uifont::grown(f, grow);
    if (bold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

/// Ends the check's cost batch when the last piece of the check lets go of it.
std::shared_ptr<void> consistencyCostBatch(const ConsistencyCheckEnv& env)
{
    if (!env.host)
        return {};
    env.host->beginCostBatch();
    // A shared_ptr runs its deleter even for a null pointer, so the last copy to go ends the
    // batch. The handle tests false although it owns the batch, so it must not be checked as a
    // bool. Without a host the returned pointer is empty and nothing runs at the end.
    return std::shared_ptr<void>(nullptr, [host = env.host](void*) { host->endCostBatch(); });
}

} // namespace

// Moves the line right and back again: two legs, 0 to 1 and 1 to 0, run one after the other, so a
// full round takes twice kSweepMs.
ConsistencyLaserScan::ConsistencyLaserScan(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("consistencyLaserScan"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_sweep = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
        auto* leg = new QVariantAnimation(m_sweep);
        leg->setStartValue(from);
        leg->setEndValue(to);
        leg->setDuration(kSweepMs);
        leg->setEasingCurve(QEasingCurve::InOutCubic);
        connect(leg, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_phase = v.toDouble();
            update();
        });
        m_sweep->addAnimation(leg);
    }
    // A loop count of -1 repeats until the animation goes away with the widget.
    m_sweep->setLoopCount(-1);
    m_sweep->start();
}

void ConsistencyLaserScan::setImage(const QByteArray& bytes, int index)
{
    // The index alone identifies the picture, so repeated progress calls do not decode and scale
    // it again. Different bytes under the same index would be ignored; each run avoids that by
    // starting with a new widget.
    if (index == m_index)
        return;
    m_index = index;
    // Bytes that cannot be decoded give a null image. The widget then takes 300 by 240 and shows
    // only the moving line.
    QImage image = QImage::fromData(bytes);
    if (!image.isNull())
        image = image.scaled(300, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_image = image;
    // The widget shrinks to the scaled picture, so the line sweeps exactly across it. A picture of
    // 1200 by 800 becomes 300 by 200, one of 600 by 1200 becomes 120 by 240.
    setFixedSize(m_image.isNull() ? QSize(300, 240) : m_image.size());
    update();
}

// Turns the phase into a position inside the widget: 0.25 at a width of 300 gives 75, and a phase
// above 1 stays at 300. The inner max keeps the upper bound from falling below the lower one,
// which std::clamp does not allow.
double ConsistencyLaserScan::lineX(double phase, double width)
{
    return std::clamp(phase * width, 0.0, std::max(0.0, width));
}

QSize ConsistencyLaserScan::sizeHint() const
{
    return m_image.isNull() ? QSize(300, 240) : m_image.size();
}

void ConsistencyLaserScan::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_image.isNull())
        p.drawImage(QPointF(0, 0), m_image);
    const double x = lineX(m_phase, width());
    const double half = kBandWidth / 2.0;
    // The gradient is centred on the line and fades to full transparency at both ends, so the band
    // has no visible edge.
    QLinearGradient band(x - half, 0, x + half, 0);
    QColor faint = kScanGreen;
    faint.setAlphaF(0.28);
    QColor clear = kScanGreen;
    clear.setAlphaF(0);
    band.setColorAt(0, clear);
    band.setColorAt(0.5, faint);
    band.setColorAt(1, clear);
    p.fillRect(QRectF(x - half, 0, kBandWidth, height()), band);
    // The glow: a few wider, fainter strokes under the line.
    for (int spread = 6; spread >= 2; spread -= 2) {
        // The strokes are 15, 11 and 7 pixels wide, each with an alpha of 0.153. They lie on top
        // of each other, so the glow grows stronger towards the line.
        QColor glow = kScanGreen;
        glow.setAlphaF(0.85 * 0.18);
        p.fillRect(QRectF(x - 1.5 - spread, 0, 3 + 2 * spread, height()), glow);
    }
    // Drawn last and opaque, so the band and the glow do not tint the line.
    p.fillRect(QRectF(x - 1.5, 0, 3, height()), kScanGreen);
}

// Builds the parts that stay for the screen's whole life: the page stack, the title bar and the
// body layout. The content below the bar is left to rebuild().
ConsistencyCheckScreen::ConsistencyCheckScreen(BookEditorProvider& book, ConsistencyCheckEnv env, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("consistencyCheckScreen"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    m_main = new QWidget(m_pages);
    m_pages->addWidget(m_main);
    auto* column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(m_main);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);
    auto* title = consistencyText(l.bookMenuAskConsistency(), bar, false, 3, true);
    row->addWidget(title, 1);
    m_again = new QToolButton(bar);
    m_again->setObjectName(QStringLiteral("consistencyAgain"));
    m_again->setText(QStringLiteral("↻  ") + l.coverCheckAgain());
    m_again->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_again->setAutoRaise(true);
    connect(m_again, &QToolButton::clicked, this, [this] { run(); });
    row->addWidget(m_again);
    auto* close = new QToolButton(bar);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(l.homeClose());
    // Works with and without a surrounding modal: the signal goes out in both cases, and finish()
    // runs only where a ModalScreen is found.
    connect(close, &QToolButton::clicked, this, [this] {
        emit closeRequested();
        if (ModalScreen* modal = ModalScreen::of(this))
            modal->finish();
    });
    row->addWidget(close);
    markModalCloseButton(close);
    column->addWidget(bar);
    auto* body = new QWidget(m_main);
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(16, 0, 16, 16);
    column->addWidget(new ContentWidth(body, 760, m_main), 1);

    // The order matters: loadFindings() looks up the report of the selected character, and
    // rebuild() shows whatever it found.
    m_selected = consistencycheck::initialSelection(consistencycheck::checkableCharacters(m_book));
    loadFindings();
    rebuild();
}

// Nothing here cancels a request under way. Its callbacks find their QPointer empty and return.
ConsistencyCheckScreen::~ConsistencyCheckScreen() = default;

// The order of the tests is the rule. run() sets m_resultsShown at its start, so it is also true
// during a run and after a failure; progress and error have to be asked for first.
ConsistencyCheckScreen::View ConsistencyCheckScreen::view() const
{
    if (m_running)
        return View::progress;
    if (m_error)
        return View::error;
    if (m_resultsShown)
        return View::report;
    return View::start;
}

// Looked up by id on each call, so changes to the character in the book are seen. Callers must be
// ready for an empty result.
std::optional<Character> ConsistencyCheckScreen::character() const
{
    return m_selected ? m_book.subjects().characterById(*m_selected) : std::nullopt;
}

QString ConsistencyCheckScreen::price(double usd) const
{
    return m_env.host ? m_env.host->formatPrice(usd) : formatAiPrice(nullptr, usd);
}

// Drops the findings on show. A character with a stored report leads straight to that report, one
// without leads to the start view.
void ConsistencyCheckScreen::selectCharacter(const QString& characterId)
{
    m_selected = characterId;
    loadFindings();
    rebuild();
}

void ConsistencyCheckScreen::loadFindings()
{
    // Reset before the early returns, so a missing selection, missing preferences or an empty
    // entry all leave no findings behind.
    m_entries.clear();
    m_sent = 0;
    m_resultsShown = false;
    if (!m_selected || !m_env.prefs)
        return;
    const QString stored = m_env.prefs->string(consistencycheck::cacheKey(m_book.project().id, *m_selected));
    if (stored.isEmpty())
        return;
    // A stored text that cannot be decoded counts as no report, and the check can simply be run
    // again.
    if (const std::optional<consistencycheck::Report> report = consistencycheck::decodeReport(stored)) {
        m_entries = report->entries;
        m_sent = report->checked;
        m_resultsShown = true;
    }
}

// Expects m_sent and m_entries to be final. The count is stored with the entries because the
// summary needs both after a reload.
void ConsistencyCheckScreen::persist()
{
    if (!m_selected || !m_env.prefs)
        return;
    m_env.prefs->setString(consistencycheck::cacheKey(m_book.project().id, *m_selected),
                           consistencycheck::encodeReport({m_sent, m_entries}));
}

int ConsistencyCheckScreen::eligibleSceneCount()
{
    return m_selected ? int(consistencycheck::eligibleScenes(m_book, *m_selected).size()) : 0;
}

double ConsistencyCheckScreen::estimatedCostUsd()
{
    return eligibleSceneCount() * consistencycheck::kCostPerSceneUsd;
}

// Starts a check, or repeats it for the Again and Retry buttons. Reading the files happens here in
// one go; the request and its result come later through the event loop. Each path out after
// m_running was set has to clear it, or the screen would stay in the progress view and refuse new
// runs.
void ConsistencyCheckScreen::run()
{
    const std::optional<Character> who = character();
    if (!who || m_running)
        return;
    // Checked before any state changes, so a missing reference picture leaves the present view and
    // its findings as they are.
    const std::optional<QString> reference = m_book.fileForName(who->referenceImageFile);
    if (!reference || !QFileInfo::exists(*reference)) {
        showSnack(this, uiTexts(this).consistencyMissingReference(who->name), SnackKind::error);
        return;
    }
    // Set already at the start, which keeps the Again button in the bar during the run, where it
    // is disabled, and after a failure, where it works.
    m_resultsShown = true;
    m_running = true;
    m_error.reset();
    m_entries.clear();
    // A total of 0 makes the progress view show a busy bar until the first progress call arrives.
    m_done = m_total = m_sent = 0;
    m_thumbnails.clear();
    rebuild();

    // Early returns let go of the batch when the function ends. Otherwise the continuation's copy
    // keeps it open while the request runs.
    std::shared_ptr<void> batch = consistencyCostBatch(m_env);
    QPointer<ConsistencyCheckScreen> self(this);
    // Shared by the file errors here and the failed request later, which may find the screen gone.
    const auto fail = [self](const QString& text) {
        if (!self)
            return;
        self->m_error = text;
        self->m_running = false;
        self->rebuild();
    };
    QByteArray referenceBytes;
    QList<SceneIllustration> samples;
    std::vector<consistencycheck::EligibleScene> sent;
    try {
        QFile file(*reference);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        referenceBytes = file.readAll();
        sent = consistencycheck::eligibleScenes(m_book, who->id);
        for (const consistencycheck::EligibleScene& scene : sent) {
            // One unreadable picture ends the whole check and is not skipped. So samples and sent
            // keep the same length and order.
            QFile image(scene.imageFile);
            if (!image.open(QIODevice::ReadOnly))
                throw std::runtime_error(QString(scene.imageFile + QStringLiteral(": ") + image.errorString()).toStdString());
            samples.push_back({image.readAll(), scene.number, scene.title});
        }
    } catch (...) {
        fail(errorSnackText(std::current_exception()));
        return;
    }
    // Without any scene to check, no request is made and nothing is stored. m_resultsShown is
    // already true, so the report view opens and m_sent of 0 makes it explain that there was
    // nothing to compare.
    if (samples.isEmpty()) {
        m_running = false;
        m_sent = 0;
        rebuild();
        return;
    }
    // Kept in the order they are sent, because updateProgress() finds the current picture by its
    // position.
    for (const SceneIllustration& s : samples)
        m_thumbnails.push_back(s.image);
    // The index is taken as counting from 1. The call changes widgets, so it has to arrive on the
    // GUI thread.
    const auto onProgress = [self](int index, int count) {
        if (!self)
            return;
        self->m_done = index;
        self->m_total = count;
        self->updateProgress();
    };
    QFuture<QList<CharacterConsistencyFinding>> request;
    try {
        // Thrown although the catch is right below: a missing AI then takes the same way as a
        // failed request.
        if (!m_env.host || !m_env.host->available())
            throw UserError(uiTexts(this).detectSubjNoAi());
        request = m_env.host->check(who->description, who->name, m_book.details().bookLanguage(), onProgress,
                                    referenceBytes, samples);
    } catch (...) {
        // An exception on starting the request becomes a failed future, so the continuation below
        // is the single place that handles errors.
        request = QtFuture::makeExceptionalFuture<QList<CharacterConsistencyFinding>>(std::current_exception());
    }
    const int sampleCount = int(samples.size());
    // The application is the context, not the screen, so the continuation runs on the main thread
    // even when the screen is gone. It takes the future itself and not the list, as otherwise a
    // failed request would skip it.
    request.then(qApp, [self, batch, fail, sent, sampleCount](QFuture<QList<CharacterConsistencyFinding>> done) {
        QList<CharacterConsistencyFinding> findings;
        try {
            findings = done.result();
        } catch (...) {
            // The text is made inside the catch block, since the current exception is no longer
            // available when the queued call runs.
            const QString text = errorSnackText(std::current_exception());
            QMetaObject::invokeMethod(qApp, [fail, text] { fail(text); }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, findings, sent, sampleCount] {
                // A screen closed meanwhile stores nothing.
                if (!self)
                    return;
                // The state is complete before the last two calls: persist() writes the entries
                // and the count, and rebuild() needs m_running cleared to leave the progress view.
                // The count is the number of pictures sent, not the number of findings.
                self->m_entries = consistencycheck::orderedEntries(findings, sent);
                self->m_sent = sampleCount;
                self->m_running = false;
                self->persist();
                self->rebuild();
            },
            Qt::QueuedConnection);
    });
}

// Asks first, then has the scene's picture redrawn to match the reference. The report keeps its
// old verdict until the next check.
void ConsistencyCheckScreen::fixScene(const ReportEntry& entry)
{
    const std::optional<Character> who = character();
    // A report can be older than the book's present state, so an entry whose scene is not found is
    // passed over.
    const std::optional<Scene> scene = consistencycheck::sceneOf(m_book, entry);
    if (!who || !scene)
        return;
    const std::optional<QString> reference = m_book.fileForName(who->referenceImageFile);
    const AppLocalizations& l = uiTexts(this);
    if (!reference) {
        showSnack(this, l.consistencyNoReference(), SnackKind::error);
        return;
    }
    const int number = int(entry.finding.scene);
    QPointer<ConsistencyCheckScreen> self(this);
    // Holds copies of all it needs, because the question may be answered after this function has
    // returned and the entry is gone.
    auto align = [self, sceneId = scene->id, description = who->description, name = who->name,
                  file = *reference](bool yes) {
        if (!yes || !self)
            return;
        QFuture<void> redraw;
        try {
            redraw = self->m_book.imageJobs().regenerateSceneToMatchReference(sceneId, description, name, file);
        } catch (...) {
            // As in run(), an immediate exception becomes a failed future, so one call reports
            // both kinds of failure.
            redraw = QtFuture::makeExceptionalFuture<void>(std::current_exception());
        }
        snackWhenDone(self, redraw, [](QWidget* shown) { return uiTexts(shown).consistencyAligned(); });
    };
    // When set, this function gives the answer at once and no dialog is opened.
    if (m_env.confirmAlign) {
        align(m_env.confirmAlign(this, number, who->name));
        return;
    }
    ConfirmOptions options;
    options.confirmLabel = l.consistencyAlignConfirm();
    options.destructive = false;
    askConfirm(this, nullptr, l.consistencyAlignDialogBody(number, who->name), l.consistencyAlign(), options, this,
               align);
}

void ConsistencyCheckScreen::openScene(const ReportEntry& entry)
{
    const std::optional<Scene> scene = consistencycheck::sceneOf(m_book, entry);
    if (scene)
        emit sceneOpenRequested(scene->id);
}

// Pages lie over the main page as a stack: the newest is shown, and m_main stays at the bottom.
void ConsistencyCheckScreen::showPage(QWidget* page)
{
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

void ConsistencyCheckScreen::closePage(QWidget* page)
{
    // The main page can't be closed, and closing a page a second time does nothing because it is
    // no longer in the stack.
    if (!page || page == m_main || m_pages->indexOf(page) < 0)
        return;
    // Removing a page from the stack does not delete it. The deletion is deferred, so a page may
    // ask for its closing from one of its own signals.
    m_pages->removeWidget(page);
    page->deleteLater();
    // Goes back to the last page still there. With pages A and B opened over the main page,
    // closing B shows A, and closing A then shows the main page.
    m_pages->setCurrentWidget(m_pages->count() > 1 ? m_pages->widget(m_pages->count() - 1) : m_main);
    // The scene may have changed there.
    if (m_pages->currentWidget() == m_main)
        rebuild();
}

// Replaces the content with a fresh view for the present state. Nothing is carried over, so scroll
// position and focus inside the old view are lost.
void ConsistencyCheckScreen::rebuild()
{
    m_again->setVisible(m_resultsShown);
    m_again->setEnabled(!m_running);
    if (m_content) {
        // Out of the tree at once, so lookups never meet the former view.
        m_content->hide();
        m_content->setParent(nullptr);
        // Deferred because the call often comes from a button inside this very content, such as
        // Retry, whose click handler is still running.
        m_content->deleteLater();
    }
    // These four point into the content just removed. Only buildProgress() sets them again, and
    // updateProgress() relies on m_bar being null in the other views.
    m_scan = nullptr;
    m_scanMascot = nullptr;
    m_bar = nullptr;
    m_progressText = nullptr;
    switch (view()) {
    case View::progress:
        m_content = buildProgress();
        break;
    case View::error:
        m_content = buildError();
        break;
    case View::report:
        m_content = buildReport();
        break;
    case View::start:
        m_content = buildStart();
        break;
    }
    m_bodyLayout->addWidget(m_content);
}

QWidget* ConsistencyCheckScreen::buildStart()
{
    const AppLocalizations& l = uiTexts(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addWidget(new PumMascot(80, box), 0, Qt::AlignHCenter);
    column->addWidget(consistencyText(l.consistencyStartTitle(), box, true, 4, true));
    column->addWidget(consistencyText(l.consistencyStartHint(), box));
    // Without a character to check, the hint takes the place of the picker, the cost line and the
    // run button.
    const std::vector<Character> checkable = consistencycheck::checkableCharacters(m_book);
    if (checkable.empty()) {
        QLabel* hint = consistencyText(l.consistencyNoReferenceHint(), box);
        hint->setObjectName(QStringLiteral("consistencyNoReference"));
        hint->setMargin(14);
        hint->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;")
                                .arg(uicolor::withAlpha(uicolor::primary(this), 0.12).name(QColor::HexArgb)));
        column->addWidget(hint);
    } else {
        auto* pick = new QComboBox(box);
        pick->setObjectName(QStringLiteral("consistencyCharacter"));
        pick->setFixedWidth(320);
        pick->setAccessibleName(l.consistencyCharacterLabel());
        pick->setPlaceholderText(QStringLiteral("☺  ") + l.consistencyCharacterLabel());
        for (const Character& c : checkable) {
            const QString label = c.isProtagonist ? c.name + QStringLiteral(" ⭐") : c.name;
            // The name is cut to 260 pixels to fit the fixed width of 320. The id travels as item
            // data, so shortened or equal names still select the right character.
            pick->addItem(QStringLiteral("☺  ") + pick->fontMetrics().elidedText(label, Qt::ElideRight, 260), c.id);
            if (m_selected == c.id)
                pick->setCurrentIndex(pick->count() - 1);
        }
        // activated is sent for a choice by the user, not for the index set in the loop above, so
        // filling the list triggers no reload.
        connect(pick, &QComboBox::activated, this, [this, pick](int index) {
            const QString id = pick->itemData(index).toString();
            // Queued because selecting rebuilds the view and removes this combo box, which is
            // still sending its signal. The id is read beforehand for the same reason.
            QMetaObject::invokeMethod(this, [this, id] { selectCharacter(id); }, Qt::QueuedConnection);
        });
        column->addWidget(pick, 0, Qt::AlignHCenter);
        if (m_selected) {
            // Counted once for both the number and the price, so the two always agree: 8 scenes
            // are shown with 8 times kCostPerSceneUsd.
            const int n = eligibleSceneCount();
            QLabel* cost = consistencyText(
                l.consistencyCostEstimate(n, price(n * consistencycheck::kCostPerSceneUsd)), box, true, -1);
            cost->setObjectName(QStringLiteral("consistencyCost"));
            cost->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::muted(this).name()));
            column->addWidget(cost);
        }
        auto* start = new QPushButton(QStringLiteral("🔍  ") + l.consistencyRun(), box);
        start->setObjectName(QStringLiteral("consistencyRun"));
        start->setDefault(true);
        start->setEnabled(m_selected.has_value());
        connect(start, &QPushButton::clicked, this, [this] { run(); });
        column->addWidget(start, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    scroll->setWidget(box);
    return scroll;
}

// Creates the scan, the mascot, the bar and the text together and fills them at the end.
// updateProgress() tests only the bar, so none of the four may be left out.
QWidget* ConsistencyCheckScreen::buildProgress()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    m_scan = new ConsistencyLaserScan(box);
    column->addWidget(m_scan, 0, Qt::AlignHCenter);
    m_scanMascot = new PumMascot(72, box);
    column->addWidget(m_scanMascot, 0, Qt::AlignHCenter);
    m_bar = new QProgressBar(box);
    m_bar->setObjectName(QStringLiteral("consistencyBar"));
    m_bar->setFixedSize(240, 8);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_progressText = consistencyText({}, box);
    m_progressText->setObjectName(QStringLiteral("consistencyProgress"));
    column->addWidget(m_progressText);
    column->addStretch(1);
    updateProgress();
    return box;
}

void ConsistencyCheckScreen::updateProgress()
{
    // A progress call can arrive while another view is shown; the numbers are then kept but not
    // drawn.
    if (!m_bar)
        return;
    // Turns the count from 1 into a list position: with m_done at 3 of 5, the picture at position
    // 2 is scanned and the bar stands at 3. With m_done at 0 the position is -1, and the mascot is
    // shown in place of the scan.
    const int current = m_done - 1;
    const bool haveImage = current >= 0 && current < m_thumbnails.size();
    if (haveImage)
        m_scan->setImage(m_thumbnails.at(current), m_done);
    m_scan->setVisible(haveImage);
    m_scanMascot->setVisible(!haveImage);
    if (m_total < 1) {
        // A range from 0 to 0 makes QProgressBar show a moving busy state with no value.
        m_bar->setRange(0, 0);
        m_progressText->setText(uiTexts(this).consistencyReading());
    } else {
        m_bar->setRange(0, m_total);
        m_bar->setValue(m_done);
        m_progressText->setText(uiTexts(this).consistencyProgress(m_done, m_total));
    }
}

QWidget* ConsistencyCheckScreen::buildError()
{
    const AppLocalizations& l = uiTexts(this);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    QLabel* icon = consistencyText(QStringLiteral("⚠"), box, true, 14);
    icon->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::error(this).name()));
    column->addWidget(icon);
    column->addWidget(consistencyText(l.consistencyFailed(), box, true, 2, true));
    QLabel* text = consistencyText(m_error.value_or(QString()), box);
    text->setObjectName(QStringLiteral("consistencyError"));
    // Lets the user select the message with the mouse and copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto* retry = new QPushButton(QStringLiteral("↻  ") + l.homeRetry(), box);
    retry->setObjectName(QStringLiteral("consistencyRetry"));
    // run() clears m_error itself, so nothing needs resetting here. If the reference picture is
    // missing by now, the error view stays.
    connect(retry, &QPushButton::clicked, this, [this] { run(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget* ConsistencyCheckScreen::buildReport()
{
    const AppLocalizations& l = uiTexts(this);
    // Zero means that no scene qualified for the check, which must not look like a check without
    // problems.
    if (m_sent == 0) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(new PumMascot(80, box), 0, Qt::AlignHCenter);
        QLabel* title = consistencyText(l.consistencyNothingTitle(), box, true, 3, true);
        title->setObjectName(QStringLiteral("consistencyNothing"));
        column->addWidget(title);
        column->addWidget(consistencyText(l.consistencyNothingHint(), box));
        column->addStretch(1);
        return box;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(new PumMascot(44, list), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(consistencyText(l.consistencyReportTitle(), list, false, 3, true));
    // The character may not be found in the book any more; the summary then gets an empty name.
    const std::optional<Character> who = character();
    QLabel* summary = consistencyText(
        consistencycheck::summary(l, {m_sent, m_entries}, who ? who->name : QString()), list, false);
    summary->setObjectName(QStringLiteral("consistencySummary"));
    texts->addWidget(summary);
    header->addLayout(texts, 1);
    column->addLayout(header);
    for (const ReportEntry& entry : m_entries)
        column->addWidget(buildCard(entry, list));
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// Shows one finding: the verdict, the scene, the note if there is one, and where possible the two
// pictures side by side.
QWidget* ConsistencyCheckScreen::buildCard(const ReportEntry& entry, QWidget* parent)
{
    const AppLocalizations& l = uiTexts(this);
    const CharacterConsistencyFinding& f = entry.finding;
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("consistencyCard"));
    card->setProperty("verdict", enumName(f.verdict));
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    const VerdictLook look = verdictLook(f.verdict);
    auto* top = new QHBoxLayout;
    QLabel* symbol = consistencyText(look.symbol, card, false, 4);
    symbol->setStyleSheet(QStringLiteral("color:%1;").arg(look.colour.name()));
    top->addWidget(symbol);
    QLabel* label = consistencyText(ConsistencyVerdictL10n::displayLabel(f.verdict, l), card, false, 0, true);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(look.colour.name()));
    top->addWidget(label, 1);
    auto* open = new QToolButton(card);
    open->setObjectName(QStringLiteral("consistencyOpenScene"));
    open->setText(QStringLiteral("↗ ") + l.consistencyScene(int(f.scene)));
    open->setAutoRaise(true);
    // The entry is captured by value, so the handler does not depend on m_entries, which a new run
    // clears.
    connect(open, &QToolButton::clicked, this, [this, entry] { openScene(entry); });
    top->addWidget(open);
    column->addLayout(top);
    // A title of nothing but spaces counts as empty, and the line then shows just the scene
    // number.
    const QString title = f.title.trimmed();
    QLabel* line = consistencyText(title.isEmpty() ? l.consistencyScene(int(f.scene))
                                                   : l.consistencySceneNWithTitle(int(f.scene), title),
                                   card, false, -1);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::muted(this).name()));
    column->addWidget(line);
    if (!f.note.trimmed().isEmpty())
        column->addWidget(consistencyText(f.note.trimmed(), card, false));
    const std::optional<Character> who = character();
    const std::optional<QString> reference = who ? m_book.fileForName(who->referenceImageFile) : std::nullopt;
    const std::optional<Scene> scene = consistencycheck::sceneOf(m_book, entry);
    const std::optional<QString> sceneImage = scene ? m_book.sceneImage(*scene) : std::nullopt;
    // The comparison needs the character to appear in the scene and both files to be known. If one
    // is missing, the card stays with its texts.
    if (f.appears && reference && sceneImage) {
        auto* pair = new QHBoxLayout;
        for (const auto& [file, caption] : {std::pair{*reference, l.consistencyCaptionReference()},
                                           std::pair{*sceneImage, l.consistencyCaptionInBook()}}) {
            auto* tile = new QVBoxLayout;
            auto* image = new FadeInImageFile(card);
            image->setObjectName(QStringLiteral("consistencyCompare"));
            image->setFit(ImageFit::cover);
            image->setFixedSize(160, 160);
            image->setImage(file, m_book.imageEpoch());
            tile->addWidget(image);
            tile->addWidget(consistencyText(caption, card, true, -1));
            pair->addLayout(tile);
        }
        pair->addStretch(1);
        column->addLayout(pair);
    }
    // Redrawing is offered only for deviations. A matching scene has nothing to align, and an
    // absent character has no figure to correct.
    if (f.verdict == ConsistencyVerdict::minor || f.verdict == ConsistencyVerdict::major) {
        auto* fix = new QPushButton(QStringLiteral("🪄  ") + l.consistencyAlign(), card);
        fix->setObjectName(QStringLiteral("consistencyFix"));
        connect(fix, &QPushButton::clicked, this, [this, entry] { fixScene(entry); });
        column->addWidget(fix, 0, Qt::AlignRight);
    }
    return card;
}

// Opens the check over the top-level window that contains the given widget, and returns null
// without a widget. The book has to be owned by a shared_ptr already, as shared_from_this() throws
// otherwise.
ConsistencyCheckScreen* showConsistencyCheck(QWidget* window, BookEditorProvider& book, ConsistencyCheckEnv env)
{
    if (!window)
        return nullptr;
    // The book stays held while the check is open.
    auto held = book.shared_from_this();
    auto* screen = new ConsistencyCheckScreen(book, env, nullptr);
    // The callback does nothing with the result. It is there to carry the shared pointer, which
    // holds the book for as long as the callback exists.
    openModalScreen(window->window(), screen, QStringLiteral("consistency"), env.prefs, nullptr,
                    [held](const std::optional<QVariant>&) {}, 820, 760);
    return screen;
}

#include "moc_consistency_check_screen.cpp"
