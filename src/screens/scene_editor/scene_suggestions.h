#pragma once

#include "models/book_setup.h"
#include "screens/scene_editor/scene_text_ai.h"
#include "widgets/ai_availability.h"
#include "widgets/confirm_dialog.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class StoryToolsService;
struct Scene;

/// What the suggestions use beside the open book; each question defaults to
/// the standard dialog.
struct SceneSuggestionsEnv {
    /// The idea and title calls; none, or a call not offered: that suggestion does nothing.
    std::shared_ptr<SceneTextAi> ai;
    /// Skip flags of the draft-redraw question.
    LayoutPrefs* prefs = nullptr;
    /// The access checks; none: the window's.
    const AiAccess* access = nullptr;
    /// The page text of the editor while it shows `sceneId`; none: stored text.
    std::function<std::optional<QString>(const QString& sceneId)> pageText;
    /// The book state took a suggestion for `sceneId`: the editor refills its
    /// fields when it shows that scene (and only then).
    std::function<void(const QString& sceneId)> applied;
    /// "Bildidee – Vorschlag": true only for "Anwenden".
    std::function<bool(QWidget* parent, const QString& text)> previewSuggestion;
    /// "Titel wählen": the chosen title, none for "Abbrechen".
    std::function<std::optional<QString>(QWidget* parent, const QStringList& titles)> pickSuggestion;
    std::function<bool(QWidget* parent, LayoutPrefs* prefs, const QString& message, const QString& title,
                       ConfirmOptions options)>
        confirm;
};

/// The idea and title suggestions of the scene editor and the draft redraw
/// of its picture. A suggestion belongs to the scene it was asked for: the
/// book state receives it for that scene, whichever scene the editor shows
/// by the time the answer arrives.
class SceneSuggestions : public QObject {
    Q_OBJECT
public:
    SceneSuggestions(BookEditorProvider& book, QWidget* view);
    void setEnv(SceneSuggestionsEnv env);
    const SceneSuggestionsEnv& env() const { return m_env; }

    /// Suggests an image idea and, after approval, replaces the scene's idea
    /// (the old one is kept as a text version first).
    QFuture<void> suggestIdea(const QString& sceneId);
    /// Suggests titles; the one chosen becomes the scene's title.
    QFuture<void> suggestTitle(const QString& sceneId);
    /// Redraws the current picture as a cheap draft; `withIdea`: from the
    /// current idea, else from the picture itself.
    QFuture<void> draftRedraw(const QString& sceneId, bool withIdea);

    /// Whether the idea no longer matches the scene's current picture.
    static bool ideaDiffersFromImage(const std::optional<Scene>& scene, const QString& idea);

    /// The standard dialogs, opened window-modally over `parent`: each answers
    /// once it closed ("Abbrechen" and Escape: false / none), and its future is
    /// cancelled when it goes with `parent`.
    static QFuture<bool> showSuggestionPreview(QWidget* parent, const QString& text);
    static QFuture<std::optional<QString>> showSuggestionPicker(QWidget* parent, const QStringList& titles);

private:
    QFuture<void> applyIdea(const QString& sceneId, const QString& idea);
    QString pageTextOf(const QString& sceneId) const;
    const AiAccess& access() const;

    BookEditorProvider& m_book;
    QPointer<QWidget> m_view;
    SceneSuggestionsEnv m_env;
};
