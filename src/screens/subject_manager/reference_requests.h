#pragma once

#include "models/prompt_choices.h"
#include "screens/subject_manager/reference_lightbox.h"

#include <QFuture>
#include <QString>
#include <QWidget>

class PromptBuilder;

/// What the design-study prompt of one subject is built from.
struct SubjectPromptInputs {
    ColorMode colorMode = ColorMode::color;
    QString name;
    QString description;
    /// The book's style text, read when the request starts.
    QString bookStyle;
    /// The book has style reference images.
    bool hasStyleReferences = false;
    /// False for a character.
    bool isEntity = false;
    EntityKind entityKind = EntityKind::place;
    bool containsText = false;
    QString textContent;
};

/// The inputs for a character or an entity of the open book.
SubjectPromptInputs subjectPromptInputs(BookEditorProvider& book, const Character& character);
SubjectPromptInputs subjectPromptInputs(BookEditorProvider& book, const StoryEntity& entity);

/// The prompt for the current choices: a chosen style replaces the book's and
/// drops the style-reference clause.
QString subjectReferencePrompt(const PromptBuilder& builder, const SubjectPromptInputs& in,
                               const PromptChoices& choices);

/// "Bild erzeugen" of a card: the prompt dialog (style block only, the book's
/// quality, the turnaround choice), then the picture, the sheet when ticked,
/// and the offer to redraw the scenes. Every step after an await runs only
/// while `card` still exists; the book state finishes its work regardless. A
/// failure shows "Wiederholen", which sends the same prompt without the dialog.
QFuture<void> requestCharacterReference(QWidget* card, const SubjectViewContext& context, const Character& character);
QFuture<void> requestEntityReference(QWidget* card, const SubjectViewContext& context, const StoryEntity& entity);

/// The sheet after a reference: its success or "fehlt ein Hauptbild" message; failures go to the caller.
QFuture<void> turnaroundAfterReference(QWidget* card, const SubjectViewContext& context, const QString& kind,
                                       const QString& id, const QString& name);
/// "Turnaround-Blatt erzeugen" of a card: the sheet, its message and the offer; failures offer "Wiederholen".
QFuture<void> requestTurnaround(QWidget* card, const SubjectViewContext& context, const QString& kind,
                                const QString& id, const QString& name);
