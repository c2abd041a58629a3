#pragma once

#include "models/book_setup.h"
#include "screens/scene_editor/scene_text_ai.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppLocalizations;
class BookEditorProvider;
class QToolButton;
class StoryToolsService;

/// What a revision uses beside the open book.
struct SceneRevisionEnv {
    /// The revise and rhyme calls; none, or a call not offered: that revision does nothing.
    std::shared_ptr<SceneTextAi> ai;
    /// The preview of a proposal: the accepted (possibly edited, trimmed)
    /// text, none when discarded. Empty: the shared preview dialog.
    std::function<std::optional<QString>(QWidget* parent, const QString& before, const QString& after,
                                         const QString& title)>
        preview;
    /// The page text field's text while the editor shows `sceneId`; none:
    /// the scene's stored text is used.
    std::function<std::optional<QString>(const QString& sceneId)> pageText;
    /// Puts an accepted text into the page text field, but only while the
    /// editor still shows `sceneId`.
    std::function<void(const QString& sceneId, const QString& text)> showAccepted;
};

/// One entry of the revise menu: its label and what choosing it hands on
/// (the instruction itself, or "__rhyme__" / "__rhyme_playful__"); an empty
/// label stands for the divider.
struct SceneRevisionPreset {
    QString label;
    QString value;
};

/// The mascot's rewrite of a scene's page text: the answer is shown in the
/// text preview, and only an accepted, non-empty text replaces the page text,
/// after the text before it was kept as a text version. The result belongs
/// to the scene the revision was started for, whichever scene the editor
/// shows by the time it is accepted.
class SceneRevision : public QObject {
    Q_OBJECT
public:
    static const QString kRhyme;
    static const QString kRhymePlayful;

    SceneRevision(BookEditorProvider& book, QWidget* view);
    void setEnv(SceneRevisionEnv env);
    const SceneRevisionEnv& env() const { return m_env; }

    /// The five rewrites, a divider and the two rhyme modes, in menu order.
    static QList<SceneRevisionPreset> presets(const AppLocalizations& texts);
    /// The shortening steps of the shorten menu, in percent.
    static QList<int> shortenSteps() { return {10, 20, 30, 40}; }
    /// The instruction that shortens by about `percent` %.
    static QString shortenInstruction(int percent);

    /// The revise menu's choice: a rhyme identifier or an instruction.
    QFuture<void> choosePreset(const QString& sceneId, const QString& value);
    QFuture<void> chooseShorten(const QString& sceneId, int percent);
    QFuture<void> revise(const QString& sceneId, const QString& instruction);
    QFuture<void> rhyme(const QString& sceneId, bool playful = false);

private:
    QFuture<void> run(const QString& sceneId, std::function<QFuture<QString>(BookLanguage, const QString&)> ask,
                      const QString& title);
    QFuture<void> accept(const QString& sceneId, const QString& before, const QString& answer, const QString& title);
    /// The answer of the preview: an accepted text replaces the page text once the old one was kept.
    QFuture<void> keep(const QString& sceneId, const QString& before, const std::optional<QString>& accepted);

    BookEditorProvider& m_book;
    QPointer<QWidget> m_view;
    SceneRevisionEnv m_env;
};

/// The AI action row's two menu chips under the page text: "Text mit dem
/// Pummelwicht überarbeiten" (narrow: "Pummelwicht fragen") and "Kürzen".
class SceneRevisionRow : public QWidget {
    Q_OBJECT
public:
    explicit SceneRevisionRow(QWidget* parent = nullptr);

    /// `hasText`: the trimmed page text is not empty (else the row hides);
    /// `enabled`: AI is available and the book is not locked.
    void setState(bool hasText, bool enabled, bool narrow);
    /// Puts a further chip of the row (the grammar check) after the two menus.
    void addChip(QWidget* chip);
    QToolButton* reviseChip() const { return m_revise; }
    QToolButton* shortenChip() const { return m_shorten; }

signals:
    void presetChosen(const QString& value);
    void shortenChosen(int percent);

private:
    QToolButton* m_revise = nullptr;
    QToolButton* m_shorten = nullptr;
};
