/*
 * Provides the wizard's pop-up questions: which suggested subjects to add, which title idea to
 * take, and which idea to develop into a story. Each open function builds its widgets, returns a
 * future at once and fills it when the user finishes, so nothing here blocks. An answer without a
 * value stands for cancelling throughout. The first two are ordinary dialogs, while the idea
 * screen is a plain widget that reports through done() and is closed by the modal screen around
 * it.
 */
#include "screens/wizard/wizard_dialogs.h"

#include "widgets/dialog_answer.h"

#include "l10n/app_localizations.h"
#include "screens/wizard/wizard_parts.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

SubjectSuggestionsDialog::SubjectSuggestionsDialog(const QList<WizardSuggestion>& suggestions, QWidget* parent)
    : QDialog(parent)
    , m_suggestions(suggestions)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.wizardSuggestSubjectsTitle());
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(QStringLiteral("✦  ") + l.wizardSuggestSubjectsTitle(), this));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->addWidget(wizardui::text(l.wizardSuggestSubjectsIntro(), content, true));
    // Everything is selected from the start, in offer order, to match the boxes that are created
    // ticked below.
    for (int i = 0; i < m_suggestions.size(); ++i)
        m_selected << i;
    // Sized up front with null entries, because the rows are made group by group while the boxes
    // are stored by offer index. A suggestion whose kind matches no group would keep a null box.
    m_boxes.resize(m_suggestions.size());
    const struct {
        WizardSubjectKind kind;
        QString label;
        QString icon;
    } groups[] = {{WizardSubjectKind::character, l.wizardGroupCharacters(), QStringLiteral("☺")},
                  {WizardSubjectKind::place, l.wizardGroupPlaces(), QStringLiteral("◉")},
                  {WizardSubjectKind::element, l.wizardGroupObjects(), QStringLiteral("◆")}};
    // Goes through the whole offer once per group, which sorts the rows by kind but keeps the
    // original index i. For an offer of a place and then a character, the character's row comes
    // first, yet the place is still index 0.
    for (const auto& group : groups) {
        bool any = false;
        for (int i = 0; i < m_suggestions.size(); ++i) {
            const WizardSuggestion& s = m_suggestions.at(i);
            if (s.kind != group.kind)
                continue;
            // The heading is added with the first matching row, so a group without suggestions
            // shows no heading.
            if (!any)
                rows->addWidget(wizardui::heading(group.label, content));
            any = true;
            auto* row = new QHBoxLayout;
            auto* box = new QCheckBox(s.name, content);
            // Ticked before the signal is connected: setTicked() uses m_add, which does not exist
            // until further down.
            box->setChecked(true);
            m_boxes[i] = box;
            connect(box, &QCheckBox::toggled, this, [this, i](bool on) { setTicked(i, on); });
            auto* texts = new QVBoxLayout;
            texts->addWidget(box);
            if (!s.description.isEmpty())
                texts->addWidget(wizardui::text(s.description, content, true));
            row->addLayout(texts, 1);
            row->addWidget(new QLabel(group.icon, content), 0, Qt::AlignTop);
            rows->addLayout(row);
        }
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add = new QPushButton(QStringLiteral("☑  ") + l.wizardSuggestAdd(), this);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    resize(520, 560);
}

// Keeps selection, box and add button in step, whether the call comes from a click on the box or
// directly from code. An index outside the offer is ignored.
void SubjectSuggestionsDialog::setTicked(int index, bool ticked)
{
    if (index < 0 || index >= m_suggestions.size())
        return;
    // Removing first prevents duplicates and gives the order of ticking: from 0, 1, 2, unticking 0
    // leaves 1, 2, and ticking it again gives 1, 2, 0.
    m_selected.removeAll(index);
    if (ticked)
        m_selected << index;
    // After a click the box already has the new state and this is skipped; after a direct call the
    // box has to follow. The blocker stops its toggled signal from entering this method again.
    if (m_boxes.at(index) && m_boxes.at(index)->isChecked() != ticked) {
        const QSignalBlocker block(m_boxes.at(index));
        m_boxes.at(index)->setChecked(ticked);
    }
    // With nothing ticked the dialog cannot be accepted through this button, only cancelled.
    m_add->setEnabled(!m_selected.isEmpty());
}

QList<WizardSuggestion> SubjectSuggestionsDialog::selected() const
{
    QList<WizardSuggestion> chosen;
    for (int i : m_selected)
        chosen << m_suggestions.at(i);
    return chosen;
}

QFuture<std::optional<QList<WizardSuggestion>>> showSubjectSuggestionsDialog(QWidget* parent,
                                                                             const QList<WizardSuggestion>& offer)
{
    auto* dialog = new SubjectSuggestionsDialog(offer, parent);
    return dialogFinished<std::optional<QList<WizardSuggestion>>>(dialog, [](SubjectSuggestionsDialog& d) {
        // The ticks are read from the dialog when it has finished; any result other than Accepted
        // gives no value.
        return d.result() == QDialog::Accepted ? std::optional(d.selected()) : std::nullopt;
    });
}

// Fills the list in the order of ideas, so a row number is also an index into ideas.
QFuture<std::optional<TitleProposal>> showTitleIdeasDialog(QWidget* parent, const QList<TitleProposal>& ideas)
{
    const AppLocalizations& l = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(l.wizardTitleIdeas());
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(dialogHeading(l.wizardTitleIdeas(), dialog));
    auto* list = new QListWidget(dialog);
    for (const TitleProposal& idea : ideas) {
        // Passing the list to the constructor appends the item and hands over its ownership. A
        // subtitle goes on a second line of the same item, so both lines are bold.
        auto* item = new QListWidgetItem(
            idea.subtitle.isEmpty() ? idea.title : idea.title + QLatin1Char('\n') + idea.subtitle, list);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    column->addWidget(list, 1);
    auto* cancel = new QPushButton(l.sharedCancel(), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    column->addLayout(row);
    // Shared between the two lambdas because this function returns before the user clicks, when a
    // plain local would be gone. -1 stands for no choice.
    auto chosen = std::make_shared<int>(-1);
    QObject::connect(list, &QListWidget::itemClicked, dialog, [chosen, list, dialog](QListWidgetItem* item) {
        *chosen = list->row(item);
        dialog->accept();
    });
    dialog->resize(460, 420);
    // Copies ideas into the callback, since the caller's list may not last until the dialog
    // closes.
    return dialogFinished<std::optional<TitleProposal>>(dialog, [chosen, ideas](QDialog&) {
        // The dialog's result code is not needed: the row is written just before accept(), so
        // after cancelling it is still -1 and fails the range check.
        return *chosen >= 0 && *chosen < ideas.size() ? std::optional(ideas.at(*chosen)) : std::nullopt;
    });
}

// Does not close itself: both the close and the cancel button emit done() without a value, and the
// run button emits the trimmed text, which may be empty.
DevelopStoryScreen::DevelopStoryScreen(const QString& initialIdea, QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* heading = dialogHeading(QStringLiteral("✦  ") + l.wizardDevelopTitle(), this);
    bar->addWidget(heading, 1);
    auto* close = wizardui::iconButton(QStringLiteral("✕"), l.wizardClose(), this);
    connect(close, &QToolButton::clicked, this, [this] { emit done(std::nullopt); });
    markModalCloseButton(close);
    bar->addWidget(close);
    column->addLayout(bar);
    column->addWidget(new QLabel(l.wizardDevelopIdeaLabel(), this));
    m_idea = new QPlainTextEdit(this);
    m_idea->setPlaceholderText(l.wizardDevelopIdeaHint());
    m_idea->setPlainText(initialIdea);
    column->addWidget(m_idea, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, [this] { emit done(std::nullopt); });
    row->addWidget(cancel);
    auto* run = new QPushButton(QStringLiteral("✦  ") + l.wizardDevelopRun(), this);
    run->setDefault(true);
    connect(run, &QPushButton::clicked, this, [this] { emit done(m_idea->toPlainText().trimmed()); });
    row->addWidget(run);
    column->addLayout(row);
    // Focus is set from the event loop, after the caller has had the chance to place the screen in
    // its window. With the field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_idea, [idea = m_idea] { idea->setFocus(); });
}

QFuture<std::optional<QString>> openDevelopStoryScreen(QWidget* window, LayoutPrefs* prefs, const QString& initialIdea,
                                                       QObject* guard)
{
    auto* screen = new DevelopStoryScreen(initialIdea);
    QObject::connect(screen, &DevelopStoryScreen::done, screen, [screen](const std::optional<QString>& idea) {
        // Looked up when done() fires, because the modal screen around this widget does not exist
        // yet when the connection is made.
        if (ModalScreen* modal = ModalScreen::of(screen))
            modal->finish(idea ? QVariant(*idea) : QVariant());
    });
    return answerLater<std::optional<QString>>([&](auto done) {
        openModalScreen(
            window, screen, QStringLiteral("wizardDevelop"), prefs, guard,
            [done = std::move(done)](const std::optional<QVariant>& result) {
                // Reverses the packing above: a missing result and an invalid QVariant both become
                // no value, while an empty idea is still a valid QVariant and arrives as an empty
                // string.
                done(result && result->isValid() ? std::optional<QString>(result->toString()) : std::nullopt);
            },
            560, 520);
    });
}

#include "moc_wizard_dialogs.cpp"
