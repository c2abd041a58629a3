// The text-status strip, the status steps and the streamed story writing.
#include "screens/story_assistant/story_assistant_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "screens/story_assistant/story_assistant_ai.h"
#include "services/openai/story_tools_writing.h"
#include "theme/material_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"
#include "widgets/ai_availability.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

namespace {

/// One stage pill: icon and label, drawn in the stage colour when current.
class StatusChipView final : public QPushButton {
public:
    StatusChipView(TextStatus stage, QWidget* parent) : QPushButton(parent), m_stage(stage)
    {
        // The stage is part of the object name, so each chip can be found on its own.
        setObjectName(QStringLiteral("storyAssistantChip_") + enumName(stage));
        setCursor(Qt::PointingHandCursor);
    }
    TextStatus stage() const { return m_stage; }
    void apply(bool current, bool tappable, bool shortLabel)
    {
        // Called on every keystroke: restyling is costly, so only on a change.
        const int state = (current ? 1 : 0) | (tappable ? 2 : 0) | (shortLabel ? 4 : 0);
        // The three flags are packed into one number: a current, tappable chip with its long label
        // is 1 + 2 = 3, and the same chip with the short label is 7.
        if (state == m_state)
            return;
        m_state = state;
        const QString label = shortLabel ? displayLabelShort(m_stage) : displayLabel(m_stage);
        setText(label);
        // The accessible name keeps the full label even when the narrow window shows the short
        // one.
        setAccessibleName(displayLabel(m_stage));
        // The theme gives push buttons the on-primary (white) text colour, and
        // so their own palette; the chip reads the surface's colours instead.
        const QWidget* surface = parentWidget() ? parentWidget() : this;
        const QColor primary = uicolor::primary(surface);
        const QColor stageColour = ::color(m_stage, primary);
        const QColor neutral = uicolor::text(surface);
        // The leading colons are needed because the button has an icon() method of its own, which
        // would hide the free function.
        setIcon(materialicons::icon(::icon(m_stage), current ? stageColour : uicolor::muted(surface), 16));
        setProperty("current", current);
        setEnabled(tappable);
        setStyleSheet(current ? QStringLiteral("QPushButton{border:1.5px solid %1;border-radius:13px;padding:3px 10px;"
                                               "background:%2;color:%3;font-weight:bold;}")
                                    .arg(stageColour.name(), uicolor::withAlpha(stageColour, 0.14).name(QColor::HexArgb),
                                         neutral.name())
                              : QStringLiteral("QPushButton{border:1px solid %1;border-radius:13px;padding:3px 10px;"
                                               "background:transparent;color:%2;font-weight:normal;}")
                                    .arg(uicolor::outlineVariant(surface).name(), neutral.name()));
    }

private:
    TextStatus m_stage;
    // No combination of flags gives -1, so the first apply() goes through and styles the chip.
    int m_state = -1;
};

} // namespace

// Creates the strip with one chip per stage and the step button. Labels, colours and the enabled
// state come later from refreshStrip().
QWidget* StoryAssistantScreen::buildStrip()
{
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("storyAssistantStrip"));
    m_strip->setAutoFillBackground(true);
    QPalette pal = m_strip->palette();
    pal.setColor(QPalette::Window, uicolor::withAlpha(uicolor::primary(this), 0.06));
    m_strip->setPalette(pal);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(8, 6, 8, 6);

    auto* scroll = new QScrollArea(m_strip);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport and the host below paint no background, so the tint of the strip shows through
    // behind the chips.
    scroll->viewport()->setAutoFillBackground(false);
    auto* chipsHost = new QWidget(scroll);
    chipsHost->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(chipsHost);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(2);
    for (TextStatus stage : enumValues<TextStatus>()) {
        auto* chip = new StatusChipView(stage, chipsHost);
        // A click on a chip sets that stage directly, in either direction and without running an
        // AI step.
        connect(chip, &QPushButton::clicked, this, [this, stage] { setStage(stage); });
        m_chipRow->addWidget(chip);
        // Only chips go into this list, not the chevrons between them; refreshStrip() relies on
        // that when it casts each entry to StatusChipView.
        m_chipViews << chip;
        // The last stage has nothing after it to point to. This takes `fertig` to be the final
        // value of the enumeration.
        if (stage != TextStatus::fertig) {
            auto* chevron = new QLabel(chipsHost);
            chevron->setPixmap(materialicons::pixmap(QStringLiteral("chevron_right"), uicolor::muted(this), 16));
            m_chipRow->addWidget(chevron);
        }
    }
    m_chipRow->addStretch(1);
    scroll->setWidget(chipsHost);
    // Vertical scrolling is off, so the area must be tall enough by itself. The height is read
    // after the loop because the size hint depends on the chips in the row.
    scroll->setFixedHeight(chipsHost->sizeHint().height() + 14);
    row->addWidget(scroll, 1);

    m_stepButton = new QPushButton(m_strip);
    m_stepButton->setObjectName(QStringLiteral("storyAssistantStep"));
    connect(m_stepButton, &QPushButton::clicked, this, [this] { runStatusStep(); });
    row->addWidget(m_stepButton);
    return m_strip;
}

TextStatus StoryAssistantScreen::stage() const { return book().details().textStatus(); }

void StoryAssistantScreen::setStage(TextStatus next)
{
    // This check covers callers other than the chips, which are disabled on a locked book.
    if (!canEditBook())
        return;
    book().details().setTextStatus(next);
}

// Worked out afresh on each call from the stage, the four texts and the project. The button's
// label and the step that runs on a click thus follow the same rule.
std::optional<storyassist::StatusStep> StoryAssistantScreen::currentStep() const
{
    return storyassist::statusStep(uiTexts(this), stage(), {plotText(), notesText(), keywordsText(), storyText()}, book().project());
}

void StoryAssistantScreen::refreshStrip()
{
    // Allows a refresh before buildStrip() has created the widgets.
    if (!m_strip)
        return;
    // The width of the whole window decides, not that of the strip.
    const bool shortLabels = window()->width() < kShortChipsBelow;
    const TextStatus current = stage();
    const bool tappable = canEditBook();
    for (QWidget* w : m_chipViews) {
        auto* chip = static_cast<StatusChipView*>(w);
        chip->apply(chip->stage() == current, tappable, shortLabels);
    }
    const std::optional<storyassist::StatusStep> step = currentStep();
    // A locked book offers no step: it would write into fields that cannot be saved.
    m_stepButton->setVisible(step.has_value() && canEditBook());
    // Without a step the button is hidden, so its old label and icon can stay as they are.
    if (step) {
        m_stepButton->setText(step->label);
        m_stepButton->setIcon(materialicons::icon(m_busy ? QStringLiteral("hourglass_top") : step->icon,
                                                  uicolor::primary(this), 18));
        setAiControlEnabled(m_stepButton, aiAvailable(), !m_busy);
    }
}

// Must agree with the choice of document in runStatusStep(), so that the streamed text goes into
// the document this editor shows.
QPlainTextEdit* StoryAssistantScreen::editorFor(storyassist::StepTarget target) const
{
    switch (target) {
    case storyassist::StepTarget::keywords:
        return m_keywordsEdit;
    case storyassist::StepTarget::plot:
        return m_plotEdit;
    case storyassist::StepTarget::story:
        break;
    }
    return storyEditor();
}

// Streams an answer into a field, each time writing `prefix` plus all text received so far. The
// caller has to begin the AI request beforehand. On success `onDone` must end it; on failure it is
// ended here and `onDone` is not called.
void StoryAssistantScreen::stream(const PromptPair& prompt, QPlainTextEdit* target, QTextDocument* doc,
                                  const QString& prefix, std::function<void(const QString& received)> onDone)
{
    // Assigning would destroy a stream still held here; the screen's busy flag, checked by the
    // callers, keeps a second one from starting.
    m_stream = m_deps.ai->streamText(prompt.system, prompt.user);
    AssistantTextStream* s = m_stream.get();
    // The author cannot type into the field meanwhile: the next fragment
    // would overwrite the input.
    m_streamTarget = target;
    applyReadOnly();
    // The handlers run long after this function has returned, so they share one buffer that they
    // keep alive together.
    auto received = std::make_shared<QString>();
    // Runs inside a signal of the stream itself, so the object may not be deleted on the spot;
    // deleteLater() waits until the signal has been handled. The target is cleared before
    // applyReadOnly() so that the field is unlocked again.
    const auto release = [this] {
        if (m_stream)
            m_stream.release()->deleteLater();
        m_streamTarget = nullptr;
        applyReadOnly();
    };
    connect(s, &AssistantTextStream::fragment, this, [this, target, doc, prefix, received](const QString& text) {
        *received += text;
        // With the prefix "A " and the fragments "B" and "C" the field shows "A B", then "A BC".
        // With an empty prefix the first fragment replaces the old text, which stays in place
        // until then.
        setText(target, doc, prefix + *received, std::nullopt);
    });
    connect(s, &AssistantTextStream::finished, this, [release, received, onDone] {
        // The stream is let go and the field unlocked first, so `onDone` finds the screen without
        // a running stream.
        release();
        onDone(*received);
    });
    connect(s, &AssistantTextStream::failed, this, [this, release](const QString& message) {
        // What has arrived by now stays in the field; only the stream and the busy state are
        // cleared.
        release();
        showErrorSnackBar(this, message);
        endAiRequest();
    });
}

void StoryAssistantScreen::runStatusStep()
{
    if (m_busy || !canEditBook() || !aiAvailable())
        return;
    const std::optional<storyassist::StatusStep> step = currentStep();
    if (!step)
        return;
    // Brings the tab of the step forward so that the author sees the text arrive.
    setCurrentTab(step->tab);
    beginAiRequest();
    QTextDocument* doc = step->target == storyassist::StepTarget::keywords ? m_keywords
                         : step->target == storyassist::StepTarget::plot   ? m_plot
                                                                           : m_story;
    // Copied because `step` is gone by the time the stream finishes.
    const TextStatus next = step->next;
    stream(step->prompt, editorFor(step->target), doc, {}, [this, next](const QString&) {
        // The stage moves on only after a finished stream; a failed one leaves it unchanged. The
        // screen stays busy until the new status has been dealt with, so no other request starts
        // in between.
        book().details().setTextStatus(next).then(this, [this](QFuture<void> done) {
            // Comes before the check for errors, so the request is ended whether or not setting
            // the status worked.
            endAiRequest();
            try {
                // The future is already finished, so this does not block; it is called to rethrow
                // a stored exception.
                done.waitForFinished();
            } catch (...) {
                showErrorSnackBar(this, std::current_exception());
            }
        });
    });
}

// Checks what can be checked and asks what has to be asked; the request itself is made in
// startWriting(), either directly or after the confirmation.
void StoryAssistantScreen::write(bool continueStory, bool regenerate)
{
    if (m_busy || !canEditBook() || !aiAvailable())
        return;
    const AppLocalizations& t = uiTexts(this);
    QPlainTextEdit* editor = storyEditor();
    // Has to come first, because startWriting() reads the story again. If "A" was continued to "A
    // B", the text goes back to "A" and the new run gives "A C" instead of adding to "A B".
    if (regenerate && m_lastBefore)
        setText(editor, m_story, *m_lastBefore, std::nullopt);
    const QString idea = storyassist::ideaText(plotText(), notesText(), keywordsText());
    // Continuing needs a story but no idea; a new story needs an idea from plot, notes or keywords
    // but no text.
    if (continueStory && storyText().trimmed().isEmpty()) {
        showSnack(this, t.storyAssistantNothingToContinue());
        return;
    }
    if (!continueStory && idea.isEmpty()) {
        showSnack(this, t.storyAssistantNeedMaterial());
        return;
    }
    // The question is asked only where existing text would be replaced. Continuing adds to it, and
    // a repeated run has just put the earlier text back.
    if (!continueStory && !regenerate && !storyText().trimmed().isEmpty()) {
        ConfirmOptions options;
        options.confirmLabel = t.storyAssistantOverwrite();
        options.destructive = false;
        confirm(t.storyAssistantOverwriteMessage(), t.storyAssistantOverwriteTitle(), options, [this, continueStory] {
            // The state may have changed while the question was open.
            if (!m_busy && canEditBook() && aiAvailable())
                startWriting(continueStory);
        });
        // The answer may come later, so the writing is started from the callback and not here.
        return;
    }
    startWriting(continueStory);
}

void StoryAssistantScreen::startWriting(bool continueStory)
{
    QPlainTextEdit* editor = storyEditor();
    // Read again rather than handed over by write(), because plot, notes and keywords may have
    // changed while the question was open.
    const QString idea = storyassist::ideaText(plotText(), notesText(), keywordsText());
    const QString before = storyText();
    beginAiRequest();
    // Recorded before the stream starts, so a run that fails halfway can be repeated as well. The
    // same text also serves the undo action.
    m_lastBefore = before;
    m_lastContinue = continueStory;
    const Project& p = book().project();
    // The project stores its optional word limits as 64-bit numbers and the prompt takes int; a
    // limit that is not set stays unset.
    const auto bound = [](const std::optional<qint64>& v) -> std::optional<int> {
        return v ? std::optional<int>(int(*v)) : std::nullopt;
    };
    const PromptPair prompt =
        continueStory ? storytools::continuePrompt(idea, language(), p.setting, before)
                      : storytools::developPrompt(idea, language(), bound(p.maxWords), bound(p.minWords), p.setting);
    // When continuing, the existing story is put in front of each update and so is kept. A new
    // story has no prefix and replaces the old text.
    const QString prefix = continueStory ? storyassist::continuationPrefix(before) : QString();
    stream(prompt, editor, m_story, prefix, [this, before](const QString& received) {
        endAiRequest();
        // Without any fragment the field was not written to, so there is nothing to report or
        // undo.
        if (received.isEmpty())
            return;
        // The undo action can be pressed after the screen has closed, so it goes through a guarded
        // pointer.
        QPointer<StoryAssistantScreen> self(this);
        showSnack(this, uiTexts(this).storyAssistantGenerated(), SnackKind::info, std::chrono::milliseconds(4000),
                  uiTexts(this).storyAssistantUndo(), [self, before] {
                      if (self)
                          self->setText(self->storyEditor(), self->m_story, before, std::nullopt);
                  });
    });
}

// Counts the words of the story as it stands and compares them with the project's limits.
// refreshStoryTools() takes the label, the colour and the length of the bar from the result.
storyassist::WordProgress StoryAssistantScreen::wordProgress() const
{
    const Project& p = book().project();
    return storyassist::wordProgress(uiTexts(this), storyassist::wordCount(storyText()), p.minWords, p.maxWords);
}
