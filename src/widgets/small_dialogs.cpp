/*
 * Builds two small dialogs, one that takes free text and one that offers two check boxes, and
 * hands their outcome to callers as a future. Each open function creates a dialog and gives
 * dialogFinished a lambda that reads the result: the user's input after acceptance, an empty
 * optional otherwise. The text dialog can be confirmed by button or keyboard, and both ways meet
 * in submit, which stores the instruction and accepts. The options dialog keeps no copy of the
 * choices; its check boxes hold them until options reads them.
 */
#include "widgets/small_dialogs.h"

#include "widgets/dialog_answer.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// A check box with a bold line and a muted explanation under it.
QCheckBox* optionRow(const QString& title, const QString& line, QVBoxLayout* layout, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    layout->addWidget(box);
    auto* text = new QLabel(line, parent);
    // Indents the explanation beneath the title. It is a separate label without a link to the box,
    // so a click on it ticks nothing.
    text->setContentsMargins(24, 0, 0, 6);
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, uicolor::muted(parent));
    text->setPalette(p);
    layout->addWidget(text);
    return box;
}

} // namespace

EditInstructionDialog::EditInstructionDialog(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(title, this));
    auto* explain = new QLabel(l.editInstructionExplain(), this);
    explain->setWordWrap(true);
    explain->setFixedWidth(480);
    layout->addWidget(explain);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(l.editInstructionLabel(), this));
    m_field = new QPlainTextEdit(this);
    m_field->setPlaceholderText(l.editInstructionHint());
    m_field->setFixedWidth(480);
    // The height follows the font: with a line spacing of 18 px the field lies between 2 * 18 + 16
    // = 52 and 5 * 18 + 16 = 106 px, and longer text scrolls.
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(2 * line + 16);
    m_field->setMaximumHeight(5 * line + 16);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    cancel->setFlat(true);
    m_apply = new QPushButton(l.editInstructionApply(), this);
    m_apply->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &EditInstructionDialog::submit);
    connect(m_field, &QPlainTextEdit::textChanged, this,
            [this] { m_apply->setEnabled(!m_field->toPlainText().trimmed().isEmpty()); });
    m_field->setFocus();
}

void EditInstructionDialog::submit()
{
    const QString text = m_field->toPlainText().trimmed();
    // The disabled button does not stop Ctrl+Enter, which calls this directly, so blank text has
    // to be refused here.
    if (text.isEmpty())
        return;
    // Stored before accept, because accept emits the dialog's signals and whoever reacts to them
    // may read the instruction at once.
    m_instruction = text;
    accept();
}

bool EditInstructionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the editor, which would otherwise edit the text with
        // it. Keys without Ctrl pass through, so a plain Enter still starts a new line.
        if (key->modifiers().testFlag(Qt::ControlModifier)) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                submit();
                return true;
            }
            if (key->key() == Qt::Key_Backspace) {
                reject();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QFuture<std::optional<QString>> openEditInstructionDialog(QWidget* parent, const QString& title, QObject* guard)
{
    return dialogFinished<std::optional<QString>>(
        new EditInstructionDialog(title, parent),
        [](EditInstructionDialog& d) {
            // Only acceptance yields a value, and submit accepts only non-empty text.
            return d.result() == QDialog::Accepted ? std::optional<QString>(d.instruction()) : std::nullopt;
        },
        guard);
}

SceneListOptionsDialog::SceneListOptionsDialog(QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.sceneListTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(l.sceneListTitle(), this));
    m_ideas = optionRow(l.sceneListImageIdeas(), l.sceneListImageIdeasLine(), layout, this);
    m_compact = optionRow(l.sceneListCompact(), l.sceneListCompactLine(), layout, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    cancel->setFlat(true);
    m_print = new QPushButton(l.sceneListPrint(), this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_print);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
}

SceneListOptions SceneListOptionsDialog::options() const
{
    // Filled by position, so the order must match the fields of SceneListOptions; both are bool,
    // and a swap would still compile.
    return {m_ideas->isChecked(), m_compact->isChecked()};
}

QFuture<std::optional<SceneListOptions>> openSceneListOptionsDialog(QWidget* parent, QObject* guard)
{
    return dialogFinished<std::optional<SceneListOptions>>(
        new SceneListOptionsDialog(parent),
        [](SceneListOptionsDialog& d) {
            return d.result() == QDialog::Accepted ? std::optional<SceneListOptions>(d.options()) : std::nullopt;
        },
        guard);
}

#include "moc_small_dialogs.cpp"
