// The story tab: search bar, generation buttons, selection tools, word
// progress and the story field.
#include "screens/story_assistant/story_assistant_screen.h"

#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/story_assistant/story_assistant_ai.h"
#include "screens/story_assistant/story_guide_dialog.h"
#include "screens/story_assistant/story_versions_dialog.h"
#include "theme/material_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"
#include "widgets/ai_availability.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The chips of the selection tools wrap onto a second line when narrow.
class WrapRow final : public QWidget {
public:
    // Nothing is positioned when the row is built or when add() is called. The chips get their
    // places in resizeEvent().
    explicit WrapRow(QWidget* parent) : QWidget(parent) {}
    void add(QWidget* w) { m_items << w; }
    // The height follows from the width. With a width of 0 place() would put each chip on a line
    // of its own, so 600 stands in until the row has a real width.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 600)}; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same walk that resizeEvent() uses to move the chips, so the height
    // reported to the layout matches the lines that are drawn.
    int heightForWidth(int w) const override { return place(w, false); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Walks the chips from left to right and returns the height they need; they are moved only
    // when `apply` is set. With w = 200 and three chips of 90 × 30, the first two sit at x = 0 and
    // x = 96. The third would end at 192 + 90 = 282, so it goes to x = 0, y = 36, and the result
    // is 36 + 30 = 66.
    int place(int w, bool apply) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget* item : m_items) {
            const QSize s = item->sizeHint();
            // The `x > 0` test keeps a chip that is wider than the whole row on the line it
            // starts; without it such a first chip would be pushed down by an empty line.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (apply)
                item->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            // The tallest chip sets the height of its line, so the next line starts clear of it.
            line = std::max(line, s.height());
        }
        // The gap of 6 is added only on a wrap, so the last line has none below it; a row without
        // chips gives 0.
        return y + line;
    }
    QList<QWidget*> m_items;
};

} // namespace

// Creates the widgets from top to bottom and connects them; what is enabled, visible or shown as
// text is left to refreshStoryTools(). `m_search` and `m_story` must exist by now, because the
// search bar and the story field are built on them.
QWidget* StoryAssistantScreen::buildStoryTab()
{
    const AppLocalizations& t = uiTexts(this);
    auto* page = new QWidget(m_tabs);
    auto* column = new QVBoxLayout(page);

    // This creates the bar's widgets, which StoryAssistantSearch::refresh() uses without a null
    // check, so it has to happen before the first refresh of this tab.
    column->addWidget(m_search->build(page));

    // Generation buttons.
    auto* buttons = new QHBoxLayout;
    m_writeButton = new QPushButton(t.storyAssistantWrite(), page);
    m_writeButton->setObjectName(QStringLiteral("storyAssistantWrite"));
    m_writeButton->setDefault(true);
    connect(m_writeButton, &QPushButton::clicked, this, [this] { write(false); });
    buttons->addWidget(m_writeButton);
    m_continueButton = new QPushButton(materialicons::icon(QStringLiteral("play_arrow"), uicolor::primary(this)),
                                       t.storyAssistantContinue(), page);
    m_continueButton->setObjectName(QStringLiteral("storyAssistantContinue"));
    connect(m_continueButton, &QPushButton::clicked, this, [this] { write(true); });
    buttons->addWidget(m_continueButton);
    m_againButton = new QPushButton(materialicons::icon(QStringLiteral("refresh"), uicolor::primary(this)),
                                    t.storyAssistantAgain(), page);
    m_againButton->setObjectName(QStringLiteral("storyAssistantAgain"));
    // Repeats the last kind of writing, new or continued. The second argument makes write() first
    // put back the text from before that run and skip the overwrite question.
    connect(m_againButton, &QPushButton::clicked, this, [this] { write(lastWasContinue(), true); });
    buttons->addWidget(m_againButton);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Selection tools.
    auto* chips = new WrapRow(page);
    m_selectionTools = chips;
    m_selectionTools->setObjectName(QStringLiteral("storyAssistantSelectionTools"));
    // The helper may capture by reference because it is used only inside this function. The click
    // handler outlives it and therefore holds `which` by value.
    const auto chip = [&](const QString& iconName, const QString& label, SelectionTool which) {
        auto* b = new QPushButton(materialicons::icon(iconName, uicolor::primary(this), 16), label, chips);
        b->setObjectName(QStringLiteral("storyAssistantTool"));
        connect(b, &QPushButton::clicked, this, [this, which] { transformSelection(which); });
        chips->add(b);
        m_selectionChips << b;
    };
    chip(QStringLiteral("autorenew"), t.storyAssistantToolRephrase(), SelectionTool::rephrase);
    chip(QStringLiteral("compress"), t.storyAssistantToolShorten(), SelectionTool::shorten);
    chip(QStringLiteral("child_care"), t.storyAssistantToolSimpler(), SelectionTool::simpler);
    chip(QStringLiteral("music_note"), t.storyAssistantToolRhyme(), SelectionTool::rhyme);
    chip(QStringLiteral("spellcheck"), t.storyAssistantToolSimplerWord(), SelectionTool::simplerWord);
    column->addWidget(m_selectionTools);

    // Word progress.
    auto* wordRow = new QHBoxLayout;
    auto* notesIcon = new QLabel(page);
    notesIcon->setPixmap(materialicons::pixmap(QStringLiteral("notes"), uicolor::muted(this), 16));
    wordRow->addWidget(notesIcon);
    m_wordLabel = new QLabel(page);
    m_wordLabel->setObjectName(QStringLiteral("storyAssistantWords"));
    wordRow->addWidget(m_wordLabel, 1);
    m_formatLabel = new QLabel(page);
    m_formatLabel->setObjectName(QStringLiteral("storyAssistantFormat"));
    wordRow->addWidget(m_formatLabel);
    column->addLayout(wordRow);
    m_wordBar = new QProgressBar(page);
    m_wordBar->setObjectName(QStringLiteral("storyAssistantWordBar"));
    // The bar counts in thousandths, which lets refreshStoryTools() show a fraction more finely
    // than whole percent.
    m_wordBar->setRange(0, 1000);
    m_wordBar->setTextVisible(false);
    m_wordBar->setFixedHeight(5);
    column->addWidget(m_wordBar);

    // The story field.
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The field edits the screen's own document rather than a copy, so the search can set its
    // cursor on storyDocument() and hand it to this editor.
    m_storyField = new FormattableMemoField(m_story, 16, scroll);
    m_storyField->setObjectName(QStringLiteral("storyAssistantStory"));
    m_storyField->editor()->setPlaceholderText(t.memoHint());
    scroll->setWidget(m_storyField);
    column->addWidget(scroll, 1);
    // A changed selection affects only the tools of this tab, so the whole screen is not redrawn
    // for it.
    connect(m_storyField->editor(), &QPlainTextEdit::selectionChanged, this, [this] { refreshStoryTools(); });
    return page;
}

// Sets every control of the tab from the current state, so it can be called at any time and as
// often as needed. It changes neither the story nor the search matches.
void StoryAssistantScreen::refreshStoryTools()
{
    // The field is the last of this tab's widgets to be created, so once it is set the buttons,
    // chips and labels used below exist too.
    if (!m_storyField)
        return;
    // The same three conditions are checked again in write() and transformSelection(), since not
    // every call has to come from one of these buttons.
    const bool go = !m_busy && aiAvailable() && canEditBook();
    m_writeButton->setEnabled(go);
    // The busy flag belongs to the whole screen, so the hourglass also shows while a status step
    // or a selection tool is running.
    m_writeButton->setIcon(materialicons::icon(m_busy ? QStringLiteral("hourglass_top") : QStringLiteral("auto_stories"),
                                               uicolor::primary(this), 18));
    m_continueButton->setEnabled(go);
    // There is nothing to repeat until startWriting() has recorded a first run.
    m_againButton->setVisible(m_lastContinue.has_value());
    m_againButton->setEnabled(go);

    // Selection tools: only for a real selection, and never on a locked book.
    m_selectionTools->setVisible(hasStorySelection() && canEditBook());
    for (QPushButton* b : m_selectionChips)
        setAiControlEnabled(b, aiAvailable(), !m_busy);
    // The height of the row depends on how its chips wrap, so the layout is told to ask for it
    // again.
    m_selectionTools->updateGeometry();

    // Words.
    const storyassist::WordProgress progress = wordProgress();
    m_wordLabel->setText(progress.label);
    QPalette pal = m_wordLabel->palette();
    pal.setColor(QPalette::WindowText, progress.inRange ? uicolor::text(this) : uicolor::error(this));
    m_wordLabel->setPalette(pal);
    // Without a fraction there is no goal to measure against, so the bar disappears and only the
    // label remains.
    m_wordBar->setVisible(progress.fraction.has_value());
    if (progress.fraction) {
        // Adding 0.5 before the cut to int rounds to the nearest step: 0.4567 gives 456.7, then
        // 457.2, and the bar shows 457.
        m_wordBar->setValue(int(*progress.fraction * 1000 + 0.5));
        m_wordBar->setStyleSheet(
            QStringLiteral("QProgressBar{border:none;border-radius:2px;background:%1;}"
                           "QProgressBar::chunk{border-radius:2px;background:%2;}")
                .arg(uicolor::outlineVariant(this).name(),
                     (progress.inRange ? uicolor::primary(this) : uicolor::error(this)).name()));
    }
    const BookFormat format = book().details().bookFormat();
    m_formatLabel->setVisible(format != BookFormat::frei);
    if (format != BookFormat::frei)
        m_formatLabel->setText(label(format) + QStringLiteral(" · ") + ageRange(format));

    // This only updates the bar and does not call changed(), so a redraw started by the search
    // does not loop back into the search.
    m_search->refresh();
}

// Without a selection both ends of a QTextCursor lie at its position, so comparing them tells a
// mere caret from marked text.
bool StoryAssistantScreen::hasStorySelection() const
{
    const QTextCursor c = storyEditor()->textCursor();
    return c.selectionStart() >= 0 && c.selectionEnd() >= 0 && c.selectionStart() != c.selectionEnd();
}

// Sends the marked passage to the AI and splices the answer into the story in its place. The text
// and both offsets are taken before the request starts, and the continuation works with those
// values only.
void StoryAssistantScreen::transformSelection(SelectionTool tool)
{
    if (m_busy || !canEditBook() || !aiAvailable() || !hasStorySelection())
        return;
    QPlainTextEdit* editor = storyEditor();
    const QTextCursor c = editor->textCursor();
    const QString before = storyText();
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    const QString selected = before.mid(start, end - start);
    // The result can be ignored because `m_busy` was checked above. From here on each way out of
    // the continuation has to call endAiRequest(), or the AI actions of the whole screen would
    // stay off.
    beginAiRequest();
    QFuture<QString> request;
    switch (tool) {
    case SelectionTool::rephrase:
        request = m_deps.ai->reviseText(
            QStringLiteral("Formuliere den Textabschnitt kindgerecht um, ohne die Handlung zu ändern."), language(),
            selected);
        break;
    case SelectionTool::shorten:
        request = m_deps.ai->reviseText(QStringLiteral("Kürze den Textabschnitt, ohne Wichtiges zu verlieren."),
                                        language(), selected);
        break;
    case SelectionTool::simpler:
        request = m_deps.ai->reviseText(
            QStringLiteral("Vereinfache den Textabschnitt kindgerecht für jüngere Kinder."), language(), selected);
        break;
    case SelectionTool::rhyme:
        request = m_deps.ai->rhymeText(language(), selected, false);
        break;
    case SelectionTool::simplerWord:
        // Unlike the other tools, this one passes the whole story along with the marked word.
        request = m_deps.ai->simplerWord(before, language(), selected.trimmed());
        break;
    }
    // With `this` as context the continuation runs in the screen's thread and is dropped if the
    // screen is destroyed first. It takes the future instead of the text so that it is also called
    // when the request failed.
    request.then(this, [this, before, start, end](QFuture<QString> done) {
        QString answer;
        try {
            // result() throws the stored exception of a failed request, which is why it stands
            // inside the try block.
            answer = done.result().trimmed();
        } catch (...) {
            endAiRequest();
            showErrorSnackBar(this, std::current_exception());
            return;
        }
        // An empty answer would delete the marked passage, so the story is left as it is.
        if (answer.isEmpty()) {
            endAiRequest();
            return;
        }
        // In "Der kleine Hund" with start 4 and end 10, the answer "große" gives "Der große Hund".
        // The new selection runs from 4 to 4 + 5 = 9, so the next tool can be applied to the same
        // passage.
        const QString next = before.left(start) + answer + before.mid(end);
        setText(storyEditor(), m_story, next, std::nullopt, std::make_pair(start, start + int(answer.size())));
        // The message with its undo action may outlast the screen, so the action checks this
        // pointer before it touches the story.
        QPointer<StoryAssistantScreen> self(this);
        showSnack(this, uiTexts(this).storyAssistantGenerated(), SnackKind::info, std::chrono::milliseconds(4000),
                  uiTexts(this).storyAssistantUndo(), [self, before] {
                      // Undo puts back the whole story as it stood when the tool was pressed, not
                      // just the passage.
                      if (self)
                          self->setText(self->storyEditor(), self->m_story, before, std::nullopt);
                  });
        endAiRequest();
    });
}

void StoryAssistantScreen::showVersions()
{
    QPointer<StoryAssistantScreen> self(this);
    // The dialog is made only when the list has arrived, and not at all if the screen has gone by
    // then.
    book().texts().loadStoryVersions().then(this, [this](std::vector<StoryVersion> versions) {
        auto* dialog = new StoryVersionsDialog(std::move(versions), canEditBook(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog deletes itself on closing, while the answer to the delete question may come
        // later; the handlers therefore check this pointer before they close it.
        QPointer<StoryVersionsDialog> shown(dialog);
        connect(dialog, &StoryVersionsDialog::restoreRequested, this, [this, shown](const StoryVersion& v) {
            setText(storyEditor(), m_story, v.content, std::nullopt);
            if (shown)
                shown->close();
            // The versions can be opened from another tab, so the story tab is brought forward to
            // show the restored text.
            setCurrentTab(storyTab);
        });
        connect(dialog, &StoryVersionsDialog::deleteRequested, this, [this, shown](const StoryVersion& v) {
            const AppLocalizations& t = uiTexts(this);
            ConfirmOptions options;
            options.confirmLabel = t.storyAssistantDelete();
            // Only the id is copied for the callback: `v` is a reference from the signal and may
            // no longer be valid when the question is answered.
            confirm(t.storyAssistantDeleteVersionMessage(), t.storyAssistantDeleteVersionTitle(), options,
                    [this, shown, id = v.id] {
                        // The open dialog still lists the deleted version, so it is closed; the
                        // next showVersions() loads the list anew.
                        book().texts().deleteStoryVersion(id);
                        if (shown)
                            shown->close();
                    });
        });
        // open() returns at once, so the screen's event loop goes on and the dialog reports back
        // through the signals connected above.
        dialog->open();
    });
}

void StoryAssistantScreen::showGuide()
{
    auto* dialog = new StoryGuideDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Keeps only a reference, so the screen must outlive the search. The widgets stay null until
// build() has run.
StoryAssistantSearch::StoryAssistantSearch(StoryAssistantScreen& screen)
    : m_screen(screen)
{
}

// The screen's refresh() is private and reached through the friend declaration.
void StoryAssistantSearch::changed()
{
    m_screen.refresh();
}

// Has to run once before refresh(), start() or setText(), which use these widgets unchecked. The
// search is no QObject, so the connections take the bar as context and end with it.
QWidget* StoryAssistantSearch::build(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(&m_screen);
    m_bar = new QFrame(parent);
    m_bar->setObjectName(QStringLiteral("storyAssistantSearchBar"));
    // The selector names this one object, so the tinted background does not spread to the field
    // and buttons inside.
    m_bar->setStyleSheet(QStringLiteral("#storyAssistantSearchBar{border-radius:8px;background:%1;}")
                             .arg(uicolor::withAlpha(uicolor::primary(&m_screen), 0.08).name(QColor::HexArgb)));
    auto* searchRow = new QHBoxLayout(m_bar);
    searchRow->setContentsMargins(8, 2, 4, 2);
    auto* glass = new QLabel(m_bar);
    glass->setPixmap(materialicons::pixmap(QStringLiteral("search"), uicolor::muted(&m_screen), 18));
    searchRow->addWidget(glass);
    m_field = new QLineEdit(m_bar);
    m_field->setObjectName(QStringLiteral("storyAssistantSearchField"));
    m_field->setPlaceholderText(t.storyAssistantSearchHint());
    m_field->setFrame(false);
    // textEdited fires for typing only, not when the text is set by code; setText() therefore
    // recomputes the matches itself.
    QObject::connect(m_field, &QLineEdit::textEdited, m_bar, [this] {
        recomputeMatches();
        changed();
    });
    QObject::connect(m_field, &QLineEdit::returnPressed, m_bar, [this] { gotoMatch(+1); });
    searchRow->addWidget(m_field, 1);
    m_count = new QLabel(m_bar);
    m_count->setObjectName(QStringLiteral("storyAssistantSearchCount"));
    searchRow->addWidget(m_count);
    // Each call appends to the row, so the order of the calls is the order on screen. The buttons
    // show just an icon, so the tooltip also serves as the accessible name.
    const auto tool = [&](const QString& iconName, const QString& tip) {
        auto* b = new QToolButton(m_bar);
        b->setAutoRaise(true);
        b->setIcon(materialicons::icon(iconName, uicolor::text(&m_screen), 18));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        searchRow->addWidget(b);
        return b;
    };
    m_prev = tool(QStringLiteral("keyboard_arrow_up"), t.storyAssistantPrevMatch());
    QObject::connect(m_prev, &QToolButton::clicked, m_bar, [this] { gotoMatch(-1); });
    m_next = tool(QStringLiteral("keyboard_arrow_down"), t.storyAssistantNextMatch());
    QObject::connect(m_next, &QToolButton::clicked, m_bar, [this] { gotoMatch(+1); });
    QToolButton* closeButton = tool(QStringLiteral("close"), t.storyAssistantClose());
    QObject::connect(closeButton, &QToolButton::clicked, m_bar, [this] { close(); });
    return m_bar;
}

void StoryAssistantSearch::refresh()
{
    m_bar->setVisible(m_open);
    m_count->setText(counter());
    // One match is enough to enable both buttons: gotoMatch() then wraps onto the same match and
    // selects it again.
    m_prev->setEnabled(!m_matches.isEmpty());
    m_next->setEnabled(!m_matches.isEmpty());
}

// The tab is switched and the bar made visible before the focus is requested, since a hidden field
// cannot take it.
void StoryAssistantSearch::start()
{
    m_screen.setCurrentTab(StoryAssistantScreen::storyTab);
    m_open = true;
    changed();
    QPointer<QLineEdit> field(m_field);
    // A zero timer moves the focus change behind the events already waiting, so that handling them
    // does not take the focus away again.
    QTimer::singleShot(0, m_field, [field] {
        if (field)
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

// Dropping the matches as well puts the counter back to "0" and turns gotoMatch() into a no-op
// while the bar is hidden.
void StoryAssistantSearch::close()
{
    m_open = false;
    m_matches.clear();
    m_matchIndex = -1;
    changed();
}

void StoryAssistantSearch::setText(const QString& text)
{
    m_field->setText(text);
    recomputeMatches();
    changed();
}

// Takes the positions from the story as it stands now. Nothing is selected here, because
// selectMatch() moves the focus into the story and would interrupt typing in the search field.
void StoryAssistantSearch::recomputeMatches()
{
    m_matches = storyassist::findMatches(m_screen.storyText(), m_field->text());
    // The index is -1 exactly when the list is empty; counter() and selectMatch() build on this.
    m_matchIndex = m_matches.isEmpty() ? -1 : 0;
}

QString StoryAssistantSearch::counter() const
{
    if (m_matches.isEmpty())
        return QStringLiteral("0");
    return QString::number(m_matchIndex + 1) + QLatin1Char('/') + QString::number(m_matches.size());
}

void StoryAssistantSearch::gotoMatch(int delta)
{
    const int n = int(m_matches.size());
    if (n == 0)
        return;
    // In C++ the remainder of a negative number is negative, hence the added n. With three
    // matches, going back from index 0 gives (-1 + 3) % 3 = 2, and going on from index 2 gives 3 %
    // 3 = 0.
    m_matchIndex = ((m_matchIndex + delta) % n + n) % n;
    selectMatch();
    changed();
}

void StoryAssistantSearch::selectMatch()
{
    const int n = int(m_matches.size());
    if (m_matchIndex < 0 || m_matchIndex >= n)
        return;
    QPlainTextEdit* editor = m_screen.storyEditor();
    QTextDocument* story = m_screen.storyDocument();
    // characterCount() includes the final paragraph mark, so the last valid cursor position is one
    // less: 5 for "Hallo", 0 for an empty story.
    const int last = int(story->characterCount()) - 1;
    const int from = std::min(m_matches[m_matchIndex], last);
    // A match is taken to be as long as the typed text. Both ends are clamped because the story
    // may have become shorter since the search: a match at 4 of length 3 in a story of 5
    // characters selects 4 to 5.
    const int to = std::min(from + int(m_field->text().size()), last);
    QTextCursor c(story);
    c.setPosition(from);
    // KeepAnchor leaves the anchor at `from`, which turns the move into a selection.
    c.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    editor->setFocus(Qt::OtherFocusReason);
}
