/*
 * Asks the author small questions and saves Markdown files for the text tools. The three question
 * functions first look for `env.questions`: if set, it answers at once and the future is already
 * finished. Otherwise they build a dialog on the heap and return a future that dialogFinished
 * completes from a lambda reading the dialog's result. Callers must therefore be ready for an
 * answer that arrives later, after the calling function has returned. Saving runs straight through
 * instead, and reports its outcome in a snack bar.
 */
#include "screens/text_tools/text_tools_widgets.h"

#include "widgets/dialog_answer.h"
#include "widgets/file_dialogs.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace texttools {

namespace {

// The height may vary between the two line counts, plus 12 pixels. With a line spacing of 16, 2 to
// 6 lines give 44 to 108 pixels; longer text scrolls.
QPlainTextEdit* multiLine(const QString& text, int minLines, int maxLines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(text, parent);
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * minLines + 12);
    field->setMaximumHeight(line * maxLines + 12);
    return field;
}

/// A dialog of the tools' questions; its answer opens it and deletes it once closed.
QDialog& openedDialog(QWidget* parent)
{
    return *new QDialog(parent);
}

// The roles decide which signal a button raises, and accept or reject then sets the result that
// the answer lambdas test.
QDialogButtonBox* applyButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(uiTexts(nullptr).aiToolsCancel(), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(uiTexts(nullptr).aiToolsApply(), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// An accepted but emptied field gives an empty string, while cancelling gives none; callers have
// to tell the two apart.
QFuture<std::optional<QString>> prompt(QWidget* parent, const TextToolsEnv& env, const QString& title,
                                       const QString& initial, bool multiline)
{
    if (env.questions)
        return QtFuture::makeReadyFuture(env.questions->promptText(parent, title, initial, multiline));
    QDialog& dialog = openedDialog(parent);
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    // The label is rich text because of the bold tags, so the title is escaped; otherwise a "<" in
    // it could be read as markup.
    column->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), &dialog));
    // Exactly one of the two pointers is set below, and the answer lambda uses `lines` to tell
    // which field to read.
    QLineEdit* line = nullptr;
    QPlainTextEdit* lines = nullptr;
    if (multiline) {
        lines = multiLine(initial, 2, 6, &dialog);
        lines->setFixedWidth(440);
        column->addWidget(lines);
        lines->setFocus();
    } else {
        line = new QLineEdit(initial, &dialog);
        line->setFixedWidth(440);
        column->addWidget(line);
        line->setFocus();
    }
    column->addWidget(applyButtons(&dialog));
    // The lambda holds plain pointers to children of the dialog, so it has to run before the
    // dialog is deleted. The text is trimmed here, not while typing.
    return dialogFinished<std::optional<QString>>(&dialog, [line, lines](QDialog& d) -> std::optional<QString> {
        if (d.result() != QDialog::Accepted)
            return std::nullopt;
        return (lines ? lines->toPlainText() : line->text()).trimmed();
    });
}

// `current` only fills the fields and is never changed; the edited character comes back as a new
// value, and its name may be empty.
QFuture<std::optional<BibleCharacter>> editCharacter(QWidget* parent, const TextToolsEnv& env,
                                                     const BibleCharacter& current)
{
    if (env.questions)
        return QtFuture::makeReadyFuture(env.questions->editCharacter(parent, current));
    QDialog& dialog = openedDialog(parent);
    dialog.setWindowTitle(uiTexts(nullptr).aiToolsEditCharacterTitle());
    dialog.setFixedWidth(460);
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(uiTexts(nullptr).aiToolsEditCharacterHeading(), &dialog));
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(current.name, &dialog);
    form->addRow(uiTexts(nullptr).aiToolsFieldName(), name);
    // The order appearance, personality, relationships, notes is relied on twice more: by the form
    // rows and by the lambda that builds the result. Change all three places together.
    QPlainTextEdit* fields[] = {multiLine(current.appearance, 2, 4, &dialog),
                                multiLine(current.personality, 2, 4, &dialog),
                                multiLine(current.relationships, 2, 4, &dialog),
                                multiLine(current.notes, 2, 4, &dialog)};
    form->addRow(uiTexts(nullptr).aiToolsFieldAppearance(), fields[0]);
    form->addRow(uiTexts(nullptr).aiToolsFieldNature(), fields[1]);
    form->addRow(uiTexts(nullptr).aiToolsFieldRelations(), fields[2]);
    form->addRow(uiTexts(nullptr).aiToolsFieldNotes(), fields[3]);
    column->addLayout(form);
    column->addWidget(applyButtons(&dialog));
    return dialogFinished<std::optional<BibleCharacter>>(
        &dialog,
        [name, f0 = fields[0], f1 = fields[1], f2 = fields[2], f3 = fields[3]](
            QDialog& d) -> std::optional<BibleCharacter> {
            if (d.result() != QDialog::Accepted)
                return std::nullopt;
            // The members are filled by position, so reordering the fields of BibleCharacter would
            // silently put texts in the wrong place, as all five are strings.
            return BibleCharacter{name->text().trimmed(), f0->toPlainText().trimmed(), f1->toPlainText().trimmed(),
                                  f2->toPlainText().trimmed(), f3->toPlainText().trimmed()};
        });
}

// Closing the window or pressing Escape counts as a rejection, so it gives false just like the
// `no` button.
QFuture<bool> ask(QWidget* parent, const TextToolsEnv& env, const QString& title, const QString& text,
                  const QString& yes, const QString& no)
{
    if (env.questions)
        return QtFuture::makeReadyFuture(env.questions->ask(parent, title, text, yes, no));
    QDialog& dialog = openedDialog(parent);
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), &dialog));
    auto* body = new QLabel(text, &dialog);
    body->setWordWrap(true);
    // Plain text shows the body literally, so it needs no escaping, unlike the title above it.
    body->setTextFormat(Qt::PlainText);
    body->setMaximumWidth(460);
    column->addWidget(body);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(no, QDialogButtonBox::RejectRole);
    // With an empty `yes` the dialog is a mere notice with one button, and its answer is false.
    if (!yes.isEmpty())
        buttons->addButton(yes, QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialogFinished<bool>(&dialog, [](QDialog& d) { return d.result() == QDialog::Accepted; });
}

// True means the edits may go. Since it runs through ask, `env.questions` can answer this one too.
QFuture<bool> askDiscard(QWidget* parent, const TextToolsEnv& env)
{
    return ask(parent, env, uiTexts(nullptr).aiToolsDiscardQuestion(), uiTexts(nullptr).aiToolsDiscardBody(),
               uiTexts(nullptr).aiToolsDiscard(), uiTexts(nullptr).aiToolsCancel());
}

void saveMarkdown(QWidget* parent, const TextToolsEnv& env, const QString& caption, const QString& fileName,
                  const QString& document)
{
    // An environment without a save function is treated like a cancelled file choice: nothing is
    // written and nothing is shown.
    const std::optional<QString> path =
        env.files.saveFile ? env.files.saveFile(parent, caption, fileName, uiTexts(nullptr).aiToolsMarkdownFilter())
                           : std::nullopt;
    if (!path || path->isEmpty())
        return;
    // A returned value is the failure message and none means success, so the early return keeps
    // the success note from following an error.
    if (const std::optional<QString> failure = writeFileSafely(*path, document.toUtf8())) {
        showSnack(parent, *failure, SnackKind::error);
        return;
    }
    showSnack(parent, uiTexts(nullptr).aiToolsFileSaved(), SnackKind::success);
}

} // namespace texttools
