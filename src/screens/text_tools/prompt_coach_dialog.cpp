/*
 * Sends a draft, the names of the characters in one scene and the book's subject context to the
 * host, and shows the prompt and tips that come back. The scene is a copy taken when the dialog
 * opens; the draft lives in m_draft, which the text field keeps up to date, so it survives the
 * rebuild of the body in redraw(). run() stores an answer or an error, and apply() writes the
 * prompt back under the scene's id and closes.
 */
#include "screens/text_tools/prompt_coach_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/text_tools/text_tools_widgets.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PromptCoachDialog::PromptCoachDialog(BookEditorProvider& book, Scene scene, TextToolsEnv env, QWidget* parent)
    : ToolScaffold(uiTexts(parent).aiToolsCoachTitle(), parent)
    , m_book(book)
    , m_scene(std::move(scene))
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("promptCoachDialog"));
    setContentWidth(500);
    connect(this, &ToolScaffold::retryRequested, this, [this] { run(); });
    // The draft starts as the scene's idea or, if that is blank, as the scene text: an idea of two
    // spaces and the text "Ein Fuchs schläft." give "Ein Fuchs schläft.". If both are blank it
    // starts empty.
    const QString idea = m_scene.illustrationIdea.trimmed();
    m_draft = idea.isEmpty() ? m_scene.sceneText.trimmed() : idea;
    redraw();
}

QString PromptCoachDialog::draft() const
{
    return m_draft;
}

// A text field already on screen keeps its old content until the next redraw, but run() sends the
// new draft.
void PromptCoachDialog::setDraft(const QString& text)
{
    m_draft = text;
}

bool PromptCoachDialog::canChangeScene() const
{
    return !m_book.saving().isLocked() && m_env.canEdit();
}

void PromptCoachDialog::run()
{
    m_busy = true;
    m_hasRun = true;
    m_error.reset();
    redraw();
    QStringList names;
    // The names are read from the book by scene id at each run, whereas the scene text sent along
    // is the copy in m_scene.
    for (const Character& c : m_book.sceneList().charactersInScene(m_scene.id))
        names << c.name;
    // The user interface is German, and so is the coaching.
    QFuture<PromptCoaching> request =
        m_env.host ? m_env.host->coachImagePrompt(m_book.subjects().bibleContext(), names.join(QStringLiteral(", ")),
                                                        m_draft, BookLanguage::de, m_scene.sceneText)
                               : texttools::failedRequest<PromptCoaching>();
    QPointer<PromptCoachDialog> self(this);
    // Taking the future itself lets this run after a failure too, so m_busy is cleared in either
    // case.
    request.then(qApp, [self](QFuture<PromptCoaching> done) {
        if (!self || !self->isOpen())
            return;
        try {
            // The answer is fetched whole before a field changes, so a failure leaves the earlier
            // prompt and tips together.
            const PromptCoaching answer = done.result();
            self->m_prompt = answer.prompt;
            self->m_tips = answer.tips;
        } catch (...) {
            self->m_error = errorSnackText(std::current_exception());
        }
        self->m_busy = false;
        self->redraw();
    });
}

void PromptCoachDialog::apply()
{
    // The prompt is empty until a run has delivered one, so a call before that changes nothing.
    // The lock is checked again because the button's state dates from the last redraw.
    if (m_prompt.isEmpty() || !canChangeScene())
        return;
    m_book.texts().updateIllustrationIdea(m_scene.id, m_prompt);
    showSnack(parentWidget() ? parentWidget() : this, uiTexts(this).aiToolsCoachApplied(), SnackKind::success);
    accept();
}

void PromptCoachDialog::redraw()
{
    setState(m_busy, uiTexts(this).aiToolsCoachBusy(), m_error);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->addWidget(new QLabel(uiTexts(this).aiToolsCoachIdea(), body));
    auto* field = new QPlainTextEdit(m_draft, body);
    field->setObjectName(QStringLiteral("coachDraft"));
    const int line = field->fontMetrics().lineSpacing();
    // The height follows the font: a line spacing of 16 gives a minimum of 2 * 16 + 12 = 44 and a
    // maximum of 4 * 16 + 12 = 76 pixels.
    field->setMinimumHeight(line * 2 + 12);
    field->setMaximumHeight(line * 4 + 12);
    connect(field, &QPlainTextEdit::textChanged, this, [this, field] { m_draft = field->toPlainText(); });
    v->addWidget(field);
    auto* start = new QPushButton(QStringLiteral("🪄  ") + (m_hasRun ? uiTexts(this).aiToolsCoachAgain()
                                                                      : uiTexts(this).aiToolsCoachStart()),
                                  body);
    start->setObjectName(QStringLiteral("coachRun"));
    connect(start, &QPushButton::clicked, this, &PromptCoachDialog::run);
    v->addWidget(start, 0, Qt::AlignLeft);
    // Earlier results stay in the fields during a new run or after an error; this flag keeps them,
    // and the button to take them over, out of view.
    const bool shown = m_hasRun && !m_busy && !m_error;
    if (shown) {
        v->addWidget(new QLabel(uiTexts(this).aiToolsCoachImproved(), body));
        // The dash exists only in the label. m_prompt stays empty, so no apply button appears and
        // the dash cannot become the scene's idea.
        auto* prompt = new QLabel(m_prompt.isEmpty() ? QStringLiteral("—") : m_prompt, body);
        prompt->setObjectName(QStringLiteral("coachPrompt"));
        prompt->setTextFormat(Qt::PlainText);
        prompt->setWordWrap(true);
        prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // HexArgb keeps the alpha value; the default form of name() drops it and would give the
        // full primary colour.
        prompt->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;padding:8px;")
                                  .arg(uicolor::withAlpha(uicolor::primary(this), 0.10).name(QColor::HexArgb)));
        v->addWidget(prompt);
        if (!m_tips.isEmpty()) {
            v->addWidget(new QLabel(uiTexts(this).aiToolsCoachTips(), body));
            for (const QString& tip : m_tips) {
                auto* l = new QLabel(QStringLiteral("• ") + tip, body);
                l->setTextFormat(Qt::PlainText);
                l->setWordWrap(true);
                v->addWidget(l);
            }
        }
    }
    v->addStretch(1);
    setBody(body);
    QList<QWidget*> actions;
    if (shown && !m_prompt.isEmpty()) {
        auto* take = new QPushButton(uiTexts(this).aiToolsCoachApply(), this);
        take->setObjectName(QStringLiteral("coachApply"));
        take->setEnabled(canChangeScene());
        connect(take, &QPushButton::clicked, this, &PromptCoachDialog::apply);
        actions << take;
    }
    setActions(actions);
}

// The dialog holds its own copy of the scene, so the caller's object need not outlive this call.
void showPromptCoachDialog(QWidget* context, BookEditorProvider& book, const Scene& scene, TextToolsEnv env)
{
    openToolDialog(new PromptCoachDialog(book, scene, std::move(env), context));
}

#include "moc_prompt_coach_dialog.cpp"
