/*
 * Measures the book text on the spot and, on request, has the host judge it for a target age. The
 * last report is kept in the preferences per book and restored when the dialog opens. run()
 * fetches a report, while simplify() and simplerWord() fetch replacement text, pass the answer
 * through takeAnswer() and write it to the source story only after the user has agreed. These
 * three share m_busy and m_busyMessage, and redraw() builds state, body and actions from the
 * fields, so the fields have to be set before it is called.
 */
#include "screens/text_tools/readability_dialog.h"

#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "screens/text_tools/text_tools_rules.h"
#include "screens/text_tools/text_tools_widgets.h"
#include "widgets/dialog_answer.h"
#include "services/settings/layout_prefs.h"
#include "utils/json.h"
#include "utils/readability_metrics.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text, since most of what is shown through it comes from the host's report and characters
// such as < should appear as they are. The lines per page are built as HTML instead and escape
// their texts themselves.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = plain(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

ReadabilityDialog::ReadabilityDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent)
    : ToolScaffold(uiTexts(parent).aiToolsReadabilityTitle(), parent)
    , m_book(book)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("readabilityDialog"));
    setLeading(QStringLiteral("⏲"));
    setContentWidth(520);
    connect(this, &ToolScaffold::retryRequested, this, [this] { run(); });
    // Without preferences the string is empty and the dialog starts without a result, just as for
    // a book that has no stored report.
    const QString stored = m_env.prefs ? m_env.prefs->string(prefsKey()) : QString();
    if (!stored.isEmpty()) {
        if (const std::optional<Json> object = json::tryParseObject(stored)) {
            try {
                // An exception while reading the stored report must not keep the dialog from
                // opening. The catch branch then puts an empty report in place, and the user can
                // simply run a new analysis.
                m_report = ReadabilityReport::fromJson(*object);
                m_hasResult = !m_report.isEmpty();
                // The age of the stored report is taken over, so that the selection box matches
                // the report shown below it.
                m_targetAge = m_report.targetAge;
            } catch (...) {
                m_report = {};
            }
        }
    }
    redraw();
}

// A project with the id "abc" has its report under "readability.abc", so the reports of different
// books do not overwrite each other.
QString ReadabilityDialog::prefsKey() const
{
    return QStringLiteral("readability.") + m_book.project().id;
}

// Put together anew at each call, so the figures of metricsCard() follow the book's present text
// whenever the body is rebuilt.
QString ReadabilityDialog::text() const
{
    return texttools::bookText(m_book.project(), m_book.scenes());
}

// Every language value except English counts as German here; this decides both how the text is
// measured and the DE or EN in the heading of the card.
bool ReadabilityDialog::isGerman() const
{
    return enumFromName<BookLanguage>(m_book.project().language) != BookLanguage::en;
}

// Asked when the simplify button is built and again right before a write, because a request and an
// open question both leave time for the book to become locked.
bool ReadabilityDialog::canChangeText() const
{
    return !m_book.saving().isLocked() && m_env.canEdit();
}

// Sets only the field; the selection box shows the new age after the next redraw, while run() and
// simplify() use it at once.
void ReadabilityDialog::setTargetAge(const QString& age)
{
    m_targetAge = age;
}

// Requests a new report for m_targetAge from the pages and the whole text. The earlier report
// stays in m_report until a new one has arrived, so a failure loses nothing.
void ReadabilityDialog::run()
{
    m_busy = true;
    m_busyMessage = uiTexts(this).aiToolsReadabilityBusy();
    m_error.reset();
    redraw();
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    QFuture<ReadabilityReport> request =
        m_env.host
            ? m_env.host->analyzeReadability(language, texttools::readabilityPages(m_book.scenes()), text(), m_targetAge)
            : texttools::failedRequest<ReadabilityReport>();
    QPointer<ReadabilityDialog> self(this);
    // The continuation gets the future and not its value, so it runs after a failure as well and
    // can end the busy state.
    request.then(qApp, [self](QFuture<ReadabilityReport> done) {
        if (!self || !self->isOpen())
            return;
        try {
            ReadabilityReport answer = done.result();
            // The old age range has to be saved before the report is replaced in the next step;
            // buildBody() compares the two.
            self->m_ageBefore = self->m_report.ageRange;
            self->m_report = std::move(answer);
            self->m_hasResult = true;
            self->m_busy = false;
            // Written only after a good answer, so a failed run leaves the stored report as it
            // was.
            if (self->m_env.prefs)
                self->m_env.prefs->setString(self->prefsKey(), json::dump(self->m_report.toJson()));
        } catch (...) {
            self->m_error = errorSnackText(std::current_exception());
            // Cleared here too, because an exception from result() skips the line that does it in
            // the try block.
            self->m_busy = false;
        }
        self->redraw();
    });
}

// Has the source story rewritten for the target age and puts the result to the user as a question.
// Only the story is sent and replaced; the scenes are not written.
void ReadabilityDialog::simplify()
{
    if (!canChangeText())
        return;
    const QString story = m_book.project().sourceStory.trimmed();
    // A story of blanks is reported before the busy state begins, so there is nothing to undo on
    // this way out.
    if (story.isEmpty()) {
        showSnack(this, uiTexts(this).aiToolsReadabilityStoryEmpty(),
                  SnackKind::info);
        return;
    }
    m_busy = true;
    m_busyMessage = uiTexts(this).aiToolsReadabilitySimplifyBusy();
    redraw();
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    QFuture<QString> request = m_env.host
        ? m_env.host->reviseText(texttools::simplifyInstruction(m_targetAge), language, story)
        : texttools::failedRequest<QString>();
    QPointer<ReadabilityDialog> self(this);
    request.then(qApp, [self](QFuture<QString> done) {
        if (!self || !self->isOpen())
            return;
        const std::optional<QString> taken = self->takeAnswer(done);
        // takeAnswer() has already shown a failure. An answer of blanks is empty after its trim
        // and ends here too, so no question is asked and the story cannot be emptied.
        if (!taken || taken->isEmpty())
            return;
        const QString answer = *taken;
        // The answer is captured by value, since it is needed only once the user has replied. The
        // dialog may be gone and the book locked by then, so both are checked once more in the
        // callback.
        onAnswered(texttools::ask(self, self->m_env, uiTexts(self).aiToolsReadabilitySimplifyQuestion(), answer,
                                    uiTexts(self).aiToolsApply(), uiTexts(self).aiToolsCancel()),
                     self.data(), [self, answer](bool yes) {
                           if (!yes || !self || !self->canChangeText())
                               return;
                           BookDetailsUpdate update;
                           update.sourceStory = answer;
                           self->m_book.details().updateBookDetails(update).then(qApp, [self](QFuture<void> written) {
                               if (!self)
                                   return;
                               try {
                                   // The write has already finished at this point; the call is
                                   // there to rethrow its exception, which turns the success
                                   // message into the error message.
                                   written.waitForFinished();
                                   showSnack(self, uiTexts(self).aiToolsReadabilitySimplified(), SnackKind::success);
                               } catch (...) {
                                   showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
                               }
                           });
                       });
    });
}

// Asks for an easier word and offers to put it into the story. There is no lock check at the
// start, because the suggestion can be read even when the book may not be changed; only the
// replacement depends on it.
void ReadabilityDialog::simplerWord(const QString& word)
{
    // This copy, untrimmed, is both what the host sees and the state that the callback later
    // compares with the book. Trimming it would make that comparison fail for a story with blanks
    // at its ends.
    const QString story = m_book.project().sourceStory;
    m_busy = true;
    m_busyMessage = uiTexts(this).aiToolsReadabilityWordBusy();
    redraw();
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    QFuture<QString> request =
        m_env.host ? m_env.host->simplerWord(story, language, word) : texttools::failedRequest<QString>();
    QPointer<ReadabilityDialog> self(this);
    request.then(qApp, [self, story, word](QFuture<QString> done) {
        if (!self || !self->isOpen())
            return;
        const std::optional<QString> taken = self->takeAnswer(done);
        if (!taken || taken->isEmpty())
            return;
        const QString suggestion = *taken;
        // Only whole words change, and only while the book may be written.
        const bool replaceable = !story.trimmed().isEmpty() && texttools::containsWholeWord(story, word)
            && self->canChangeText();
        const AppLocalizations& t = uiTexts(self);
        // When the word cannot be replaced, the label for the yes button is empty. The callback
        // tests replaceable again, so even a yes would write nothing then.
        onAnswered(
            texttools::ask(self, self->m_env, t.aiToolsSimplerWordDialogTitle(word),
                           t.aiToolsSimplerWordSuggestion(suggestion),
                           replaceable ? t.aiToolsReadabilityReplaceInText() : QString(), t.aiToolsClose()),
            self.data(), [self, story, word, suggestion, replaceable](bool yes) {
                // The book may have been locked or changed while the question was open.
                if (!yes || !replaceable || !self || !self->canChangeText()
                    || self->m_book.project().sourceStory != story)
                    return;
                BookDetailsUpdate update;
                // Works on the captured story, which the comparison above has just found equal to
                // the current one, so an edit made in the meantime is not overwritten.
                update.sourceStory = texttools::replaceWholeWord(story, word, suggestion);
                self->m_book.details().updateBookDetails(update).then(qApp, [self, word](QFuture<void> written) {
                    if (!self)
                        return;
                    try {
                        written.waitForFinished();
                        showSnack(self, uiTexts(self).aiToolsWordReplaced(word), SnackKind::success);
                    } catch (...) {
                        showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
                    }
                });
            });
    });
}

// Exports the report held in m_report without asking the host; redraw() offers the button only
// when there is a result.
void ReadabilityDialog::exportReport()
{
    texttools::saveMarkdown(this, m_env, uiTexts(this).aiToolsReadabilitySaveReport(), QStringLiteral("lesbarkeit.md"),
                            m_report.toMarkdown(m_book.project().title));
}

// Ends the busy state of a text request and returns the trimmed answer. None means that the
// request failed and the error has been shown; an empty string means that it succeeded without
// usable text. Both callers stop in either case.
std::optional<QString> ReadabilityDialog::takeAnswer(QFuture<QString>& done)
{
    std::optional<QString> answer;
    try {
        answer = done.result().trimmed();
    } catch (...) {
        m_busy = false;
        redraw();
        // The error goes to a snack bar and not into m_error as in run(), so a failed rewrite does
        // not put the dialog into its error state and the report's actions remain.
        showSnack(this, errorSnackText(std::current_exception()), SnackKind::error);
        return std::nullopt;
    }
    m_busy = false;
    redraw();
    return answer;
}

void ReadabilityDialog::redraw()
{
    setState(m_busy, m_busyMessage, m_error);
    setBody(buildBody());
    QList<QWidget*> actions;
    // m_hasResult stays true once there is a report, so busy and error are tested as well; export
    // and repeat are not offered during a new run or after a failed one.
    if (m_hasResult && !m_busy && !m_error) {
        auto* download = new QToolButton(this);
        download->setObjectName(QStringLiteral("readabilityExport"));
        download->setText(QStringLiteral("⤓"));
        download->setToolTip(uiTexts(this).aiToolsReadabilityExportMarkdown());
        download->setAutoRaise(true);
        connect(download, &QToolButton::clicked, this, &ReadabilityDialog::exportReport);
        auto* again = new QToolButton(this);
        again->setText(QStringLiteral("↻"));
        again->setToolTip(uiTexts(this).aiToolsReadabilityCheckAgain());
        again->setAutoRaise(true);
        connect(again, &QToolButton::clicked, this, &ReadabilityDialog::run);
        actions << download << again;
    }
    setActions(actions);
}

// The figures are computed from the text without the host, so they are there before the first
// analysis. A text without words gives null, and buildBody() then adds no card.
QWidget* ReadabilityDialog::metricsCard(QWidget* parent)
{
    const ReadabilityMetrics metrics = ReadabilityMetrics::of(text(), isGerman());
    if (metrics.words < 1)
        return nullptr;
    const AppLocalizations& t = uiTexts(this);
    const texttools::MetricTexts shown = texttools::metricTexts(metrics);
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("readabilityMetrics"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector with the object name limits the tint and the round corners to the card; without
    // it the labels inside would take them on too. HexArgb keeps the alpha value that the default
    // form of name() drops.
    card->setStyleSheet(QStringLiteral("#readabilityMetrics{background:%1;border-radius:10px;}")
                            .arg(uicolor::withAlpha(uicolor::primary(this), 0.07).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->addWidget(heading(t.aiToolsInstantMetrics(isGerman() ? QStringLiteral("DE") : QStringLiteral("EN")), card));
    auto* row = new QHBoxLayout;
    const std::pair<QString, QString> figures[] = {
        {shown.score, uiTexts(this).aiToolsReadabilityHeading()},
        {t.aiToolsMetricWordsAbbrev(int(shown.sentenceWords)), uiTexts(this).aiToolsReadabilitySentenceLength()},
        {shown.syllables, QStringLiteral("Ø Silben/Wort")},
        {shown.longWords, uiTexts(this).aiToolsReadabilityLongWords()},
        {t.sceneEditorWordCountOther(int(shown.words)), uiTexts(this).aiToolsReadabilityLength()},
    };
    // Each pair becomes one column, the value in bold above its small label, in the order of the
    // array.
    for (const auto& [value, label] : figures) {
        auto* cell = new QVBoxLayout;
        auto* v = heading(value, card);
        v->setObjectName(QStringLiteral("metricValue"));
        cell->addWidget(v);
        auto* l = plain(label, card);
        l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(uicolor::muted(this).name()));
        cell->addWidget(l);
        row->addLayout(cell);
    }
    column->addLayout(row);
    return card;
}

// Builds the metrics, the age selection with the start button and then the report from top to
// bottom. Optional parts of the report are left out when empty, so a sparse report leaves no
// headings without content.
QWidget* ReadabilityDialog::buildBody()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    if (QWidget* card = metricsCard(body))
        column->addWidget(card);

    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel(uiTexts(this).aiToolsReadabilityTargetAge(), body));
    auto* ages = new QComboBox(body);
    ages->setObjectName(QStringLiteral("readabilityTargetAge"));
    const QStringList choices = texttools::targetAges();
    for (const QString& age : choices)
        ages->addItem(texttools::ageLabel(age), age);
    // A restored report or setTargetAge() can bring an age that is not among the choices. It is
    // added as its own entry, because findData() would otherwise return -1 and the box would show
    // no selection.
    if (!choices.contains(m_targetAge))
        ages->addItem(m_targetAge, m_targetAge);
    ages->setCurrentIndex(ages->findData(m_targetAge));
    connect(ages, &QComboBox::activated, this, [this, ages](int i) { m_targetAge = ages->itemData(i).toString(); });
    targetRow->addWidget(ages);
    targetRow->addStretch(1);
    auto* start = new QPushButton(QStringLiteral("✨  ") + (m_hasResult ? uiTexts(this).aiToolsReadabilityCheckAgain()
                                                                          : uiTexts(this).aiToolsReadabilityAnalyse()),
                                  body);
    start->setObjectName(QStringLiteral("readabilityRun"));
    connect(start, &QPushButton::clicked, this, &ReadabilityDialog::run);
    targetRow->addWidget(start);
    column->addLayout(targetRow);

    // Depends on m_hasResult alone, so a body built during a new run still contains the previous
    // report.
    if (m_hasResult) {
        const AppLocalizations& t = uiTexts(this);
        auto* ageRow = new QHBoxLayout;
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("readabilityAge"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#readabilityAge{background:%1;border-radius:10px;}")
                               .arg(uicolor::withAlpha(uicolor::primary(this), 0.12).name(QColor::HexArgb)));
        auto* ageColumn = new QVBoxLayout(box);
        auto* small = plain(uiTexts(this).aiToolsReadabilityRecommendedAge(), box);
        small->setStyleSheet(QStringLiteral("font-size:11px;"));
        ageColumn->addWidget(small);
        auto* age = heading(m_report.ageRange.isEmpty() ? QStringLiteral("—") : m_report.ageRange, box);
        QFont big = age->font();
        big = uifont::scaled(big, 1.6);
        age->setFont(big);
        ageColumn->addWidget(age);
        ageRow->addWidget(box);
        if (!m_report.readingLevel.isEmpty()) {
            auto* chip = plain(m_report.readingLevel, body);
            chip->setStyleSheet(QStringLiteral("border:1px solid %1;border-radius:8px;padding:3px 8px;")
                                    .arg(uicolor::outlineVariant(this).name()));
            ageRow->addWidget(chip, 0, Qt::AlignVCenter);
        }
        ageRow->addStretch(1);
        column->addLayout(ageRow);
        // An earlier range of "6-8" and a new one of "4-6" give a line with both. After the first
        // report of a book, or when the range has not changed, there is none.
        if (!m_ageBefore.isEmpty() && m_ageBefore != m_report.ageRange) {
            auto* before = plain(t.aiToolsAgeBeforeAfter(m_ageBefore, m_report.ageRange), body);
            before->setObjectName(QStringLiteral("readabilityBeforeAfter"));
            before->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(uicolor::muted(this).name()));
            column->addWidget(before);
        }
        // The verdict names the age stored in the report and not m_targetAge, which the user may
        // have changed in the selection box since the analysis.
        if (!m_report.targetAge.isEmpty()) {
            const QColor tint = m_report.fitsTarget ? QColor(0xFF43A047) : uicolor::error(this);
            auto* verdict = plain(t.aiToolsTargetAgeResult(
                                      m_report.targetAge,
                                      m_report.fitsTarget ? uiTexts(this).aiToolsReadabilityFits() : uiTexts(this).aiToolsReadabilityFitsNot(),
                                      m_report.targetNote.isEmpty() ? QString()
                                                                    : QStringLiteral(" – ") + m_report.targetNote),
                                  body);
            verdict->setObjectName(QStringLiteral("readabilityVerdict"));
            verdict->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;padding:8px;")
                                       .arg(uicolor::withAlpha(tint, 0.12).name(QColor::HexArgb)));
            column->addWidget(verdict);
        }
        if (!m_report.assessment.isEmpty())
            column->addWidget(plain(m_report.assessment, body));
        if (!m_report.scenes.isEmpty()) {
            column->addWidget(heading(uiTexts(this).aiToolsReadabilityPerPage(), body));
            for (const SceneReadability& s : m_report.scenes) {
                // The label detects HTML, so the texts from the host are escaped. The age range is
                // filled in last, so that a percent sign with a digit in it is not taken for a
                // place marker; the note is appended afterwards for the same reason.
                QString html = uiTexts(this).aiToolsReadabilitySceneLine().arg(s.scene).arg(s.ageRange.toHtmlEscaped());
                if (!s.note.isEmpty())
                    html += QStringLiteral("<span style='color:%1'> — %2</span>")
                                .arg(uicolor::muted(this).name(), s.note.toHtmlEscaped());
                auto* line = new QLabel(html, body);
                line->setWordWrap(true);
                column->addWidget(line);
            }
        }
        if (!m_report.difficultWords.isEmpty()) {
            column->addWidget(heading(uiTexts(this).aiToolsReadabilityHardWords(), body));
            auto* chips = new QWidget(body);
            auto* flow = new FlowLayout(chips, 6);
            for (const QString& word : m_report.difficultWords) {
                auto* chip = new QPushButton(word, chips);
                chip->setObjectName(QStringLiteral("readabilityWord"));
                // The word is captured by value, because simplerWord() redraws and a later run
                // replaces the list that the reference points into.
                connect(chip, &QPushButton::clicked, this, [this, word] { simplerWord(word); });
                flow->addWidget(chip);
            }
            column->addWidget(chips);
        }
        // The simplify button belongs to the tips: a report without tips offers no rewriting.
        if (!m_report.tips.isEmpty()) {
            column->addWidget(heading(uiTexts(this).aiToolsReadabilityTips(), body));
            for (const QString& tip : m_report.tips)
                column->addWidget(plain(QStringLiteral("• ") + tip, body));
            auto* simplifyButton = new QPushButton(uiTexts(this).aiToolsReadabilitySimplify(), body);
            simplifyButton->setObjectName(QStringLiteral("readabilitySimplify"));
            // Reflects the state at the time of this redraw; simplify() checks it again when
            // clicked.
            simplifyButton->setEnabled(canChangeText());
            connect(simplifyButton, &QPushButton::clicked, this, &ReadabilityDialog::simplify);
            column->addWidget(simplifyButton, 0, Qt::AlignLeft);
        }
    }
    column->addStretch(1);
    return body;
}

// The context becomes the parent of the dialog, which also supplies the texts for its title.
void showReadabilityDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env)
{
    openToolDialog(new ReadabilityDialog(book, std::move(env), context));
}

#include "moc_readability_dialog.cpp"
