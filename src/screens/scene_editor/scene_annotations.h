#pragma once

#include "models/ai_records.h"
#include "models/book_setup.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class SceneEditorHost;
class SceneTextAi;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

/// The German label of a category ("Rechtschreibung & Grammatik" …).
QString catLabel(ProofCategory category);
/// The symbol every view of an annotation or finding shows for its category.
QString catIcon(ProofCategory category);
/// The colour of a category's symbol and label.
QColor catColor(ProofCategory category);
/// The categories in their fixed order.
QList<ProofCategory> proofCategoriesInOrder();

/// A flat text button of the annotation views (status actions).
QToolButton* annotationActionButton(const QString& name, const QString& text, QWidget* parent);

/// Whether the annotation's quote stands at its start in `text`, exactly.
bool annotationAnchoredIn(const SceneAnnotation& annotation, const QString& text);
/// The start to store for a quote taken from a selection at `selectionStart`:
/// kept only when the quote stands there in `text` exactly, else -1.
int verifiedAnnotationStart(int selectionStart, const QString& quote, const QString& text);
/// What the mascot is asked to do for an annotation.
QString annotationRewriteInstruction(const SceneAnnotation& annotation);

/// A card or list item that reports a click on itself (not on its buttons).
class AnnotationTapFrame : public QFrame {
    Q_OBJECT
public:
    explicit AnnotationTapFrame(QWidget* parent);
    /// What a click does: reports `tapped`.
    void tap();

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

/// What the add and edit dialogs ask for.
struct AnnotationDraft {
    ProofCategory category = ProofCategory::spelling;
    QString quote;
    QString note;
};

/// "Anmerkung hinzufügen" (or, with `editing`, "Anmerkung bearbeiten", where
/// the quote is shown but not editable): the draft on "Hinzufügen" /
/// "Speichern", none otherwise.
class AnnotationDialog : public QDialog {
    Q_OBJECT
public:
    AnnotationDialog(const AnnotationDraft& preset, bool editing, LayoutPrefs* prefs, QWidget* parent = nullptr);

    AnnotationDraft draft() const;
    QComboBox* categoryBox() const { return m_category; }
    QPlainTextEdit* quoteField() const { return m_quote; }
    QPlainTextEdit* noteField() const { return m_note; }

private:
    AnnotationDraft m_preset;
    QComboBox* m_category = nullptr;
    QPlainTextEdit* m_quote = nullptr;
    QPlainTextEdit* m_note = nullptr;
};

/// Opens the dialog window-modally over `parent` and returns at once; `done`
/// gets the draft on the accepting button, else none, once the dialog closed
/// (never when it went with `parent`).
void askAnnotationDraft(QWidget* parent, const AnnotationDraft& preset, bool editing, LayoutPrefs* prefs,
                        std::function<void(std::optional<AnnotationDraft>)> done);

/// What the annotations section borrows from the editor around it; an empty
/// entry takes its feature away (no rewrite without the revise call).
struct SceneAnnotationsEnv {
    /// The mascot's rewrite of the page text by an instruction (`SceneTextAi::Call::revise`).
    std::shared_ptr<SceneTextAi> ai;
    /// The proposal dialog: the accepted text, none when discarded. Empty: the shared preview dialog.
    std::function<std::optional<QString>(QWidget* parent, const QString& before, const QString& after,
                                         const QString& title)>
        preview;
    /// The add and edit question; empty: the standard dialog.
    std::function<std::optional<AnnotationDraft>(QWidget* parent, const AnnotationDraft& preset, bool editing)>
        askDraft;
    /// Opens the book-wide list; none, or the list not offered: its header button is hidden.
    std::shared_ptr<SceneEditorHost> host;
};

/// The reviewer's annotations of the shown scene, part of the text card: a
/// header with the counts, the list button and "Anmerkung", then one card
/// per annotation with its status actions. Every change goes to the book
/// state at once; the section follows the book's notifications. Annotations
/// are not locked with the book; only the mascot rewrite, which changes the
/// page text, is withheld from a locked one.
class SceneAnnotationsSection : public QWidget {
    Q_OBJECT
public:
    /// `pageText` is the page text field of the same editor; `jumpRequested`
    /// asks to select a passage in it.
    SceneAnnotationsSection(BookEditorProvider& book, QPlainTextEdit* pageText, LayoutPrefs* prefs,
                            QWidget* parent = nullptr);

    void setEnv(SceneAnnotationsEnv env);
    void setScene(const QString& sceneId);
    void setLocked(bool locked);
    const QString& sceneId() const { return m_sceneId; }

    /// The add flow from the page text's selection.
    void addFromSelection();
    void editAnnotation(const QString& id);
    void setStatus(const QString& id, AnnotationStatus status);
    void deleteAnnotation(const QString& id);
    /// A tap on a card: the remembered passage, when it has a start.
    void jumpToAnnotation(const QString& id);
    /// Lets the mascot rewrite the page text after the annotation; the future
    /// ends when the flow is over (a failure shows its message with "Wiederholen").
    QFuture<void> applyWithMascot(const QString& id);

    QLabel* headerLabel() const { return m_header; }
    QToolButton* listButton() const { return m_listButton; }
    QToolButton* addButton() const { return m_addButton; }
    QLabel* emptyLabel() const { return m_empty; }
    /// The card of an annotation, null when it has none.
    QWidget* cardFor(const QString& id) const;
    int cardCount() const;

signals:
    /// A tapped card's remembered passage (offset, length) is to be selected.
    void jumpRequested(int start, int length);

private:
    void rebuild();
    QWidget* makeCard(const SceneAnnotation& annotation);
    std::optional<SceneAnnotation> find(const QString& id) const;
    bool offersList() const;
    void ask(const AnnotationDraft& preset, bool editing, std::function<void(std::optional<AnnotationDraft>)> done);
    void takeRewrite(const QString& sceneId, const QString& id, const QString& before, const QString& answer);
    /// The preview's answer to a rewrite: an accepted text goes into the scene.
    void takeAccepted(const QString& sceneId, const QString& id, const std::optional<QString>& accepted);

    BookEditorProvider& m_book;
    QPointer<QPlainTextEdit> m_text;
    LayoutPrefs* m_prefs = nullptr;
    SceneAnnotationsEnv m_env;
    QString m_sceneId;
    bool m_locked = false;

    QLabel* m_header = nullptr;
    QToolButton* m_listButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QList<QPointer<QWidget>> m_cardWidgets;
};
