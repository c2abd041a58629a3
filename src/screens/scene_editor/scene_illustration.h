#pragma once

#include "models/ai_records.h"
#include "models/prompt_choices.h"
#include "widgets/ai_availability.h"
#include "widgets/anatomy_check_flow.h"
#include "widgets/prompt_dialog.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class AiUsageProvider;
class BookEditorProvider;
class CloudProvider;
class LayoutPrefs;
class PromptBlockGuides;
class QLabel;
class QToolButton;
class SettingsProvider;
struct Scene;

/// Whether a caught failure came from a service (network, AI answer,
/// storage) and may be retried, rather than from a fault of the program
/// (a broken precondition, a bad cast, memory).
bool isServiceFailure(std::exception_ptr error);

/// The scene editor's error guard around one AI call: awaits `action` and
/// hands its answer to `onAnswer`. A service failure shows the error message
/// with "Wiederholen" while `context` lives; the retry runs the whole guard
/// again, so a later answer continues the flow exactly as a first one would.
/// Program faults are passed on through the returned future, which ends when
/// the first attempt's flow is over. Nothing runs on once `context` is gone.
template <class T>
QFuture<void> guardAiCall(QWidget* context, std::function<QFuture<T>()> action,
                          std::function<QFuture<void>(T)> onAnswer = {})
{
    QPointer<QWidget> view = context;
    QFuture<T> running;
    try {
        running = action();
    } catch (...) {
        running = QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
    return running
        .then(QCoreApplication::instance(),
              [view, action, onAnswer](QFuture<T> done) -> QFuture<void> {
                  std::exception_ptr error;
                  std::optional<T> answer;
                  try {
                      if (!done.isCanceled() && done.resultCount() > 0)
                          answer = done.result();
                      else
                          done.waitForFinished();
                  } catch (...) {
                      error = std::current_exception();
                  }
                  if (error) {
                      if (!isServiceFailure(error))
                          std::rethrow_exception(error);
                      if (view)
                          showErrorSnackBar(view, error, [view, action, onAnswer] {
                              if (view)
                                  guardAiCall<T>(view, action, onAnswer);
                          });
                      return QtFuture::makeReadyFuture();
                  }
                  if (!view || !answer || !onAnswer)
                      return QtFuture::makeReadyFuture();
                  return onAnswer(std::move(*answer));
              })
        .unwrap();
}

/// The guard for a call without an answer; `onDone` follows its success.
QFuture<void> guardAiCall(QWidget* context, std::function<QFuture<void>()> action,
                          std::function<QFuture<void>()> onDone = {});

/// What the illustration flows use beside the open book. A null holder counts
/// as its neutral state: settings at their defaults ("quick_generate" and
/// "auto_anatomy_check" off, "playful_effects" on), nobody an administrator.
struct SceneIllustratorEnv {
    const SettingsProvider* settings = nullptr;
    const CloudProvider* cloud = nullptr;
    LayoutPrefs* prefs = nullptr;
    /// The building blocks' picture guides of the prompt dialog; none: no help buttons.
    PromptBlockGuides* blockGuides = nullptr;
    const AiUsageProvider* usage = nullptr;
    /// The access checks; none: the window's.
    const AiAccess* access = nullptr;
    /// The texts of the editor's image idea and page text fields while the
    /// editor shows `sceneId`; none: the scene's stored texts are used.
    std::function<std::optional<std::pair<QString, QString>>(const QString& sceneId)> fieldTexts;
    /// The prompt dialog; empty: the shared one (openPromptDialog).
    std::function<std::optional<QString>(QWidget* parent, const QString& prompt, const QString& title,
                                         PromptDialogOptions options)>
        promptDialog;
    /// The figure check of one picture (StoryToolsService::checkAnatomy);
    /// empty: no figure check is offered.
    std::function<QFuture<QList<AnatomyIssue>>(const QByteArray& image, const QString& characterContext)>
        checkAnatomy;
    /// The figure-check flow; empty: runAnatomyCheck.
    std::function<QFuture<void>(QWidget* context, AnatomyCheckRun run)> runAnatomy;
    /// The confetti; empty: celebrate.
    std::function<void(QWidget* context, bool big)> celebrate;
};

/// The road from the wish for a picture of a scene to a stored illustration:
/// compose the prompt from the idea (else the page text), the subjects and
/// the style, let the author adjust it in the prompt dialog, have the book
/// state generate it, then celebrate and check the figures. Used by the
/// scene editor (image pane, phone bar) and by the scene list.
class SceneIllustrator : public QObject {
    Q_OBJECT
public:
    /// `view`: where dialogs and messages show; the flows stop when it goes.
    SceneIllustrator(BookEditorProvider& book, QWidget* view);
    ~SceneIllustrator() override;

    void setEnv(SceneIllustratorEnv env);
    const SceneIllustratorEnv& env() const { return m_env; }

    /// The editor's illustration request for the scene (not awaited).
    void generate(const QString& sceneId);
    /// The same; ends when the whole flow (celebration, figure check) is over.
    QFuture<void> run(const QString& sceneId);
    /// The scene list's request: the stored texts, title "Bild generieren – …".
    QFuture<void> runFromList(const QString& sceneId);
    /// Takes a tray picture for the scene: `pick` answers the chosen file
    /// (none when there is none or nothing was chosen).
    QFuture<void> pickFromTray(const QString& sceneId,
                               std::function<QFuture<std::optional<QString>>(QWidget* context)> pick);

    /// The full German prompt of `scene` for `choices`, from `idea` (the idea,
    /// else the page text).
    QString composePrompt(const Scene& scene, const QString& idea, const PromptChoices& choices) const;
    /// The idea of the flow: the idea field, else the page text, trimmed.
    QString baseText(const Scene& scene) const;
    /// The book has a scene and every scene has a picture.
    bool allIllustrated() const;
    /// The celebration after a new picture; `wasAllIllustrated` before the run.
    void celebrateGeneration(bool wasAllIllustrated, bool visibleOnly = false);
    /// The figure check of the scene's current picture.
    QFuture<void> checkAnatomy(const QString& sceneId, bool automatic);
    bool offersAnatomyCheck() const { return bool(m_env.checkAnatomy); }

private:
    struct Flow;
    /// Takes its own copy of the id: the flow outlives the caller's string
    /// (the pane's action that started it is replaced while it runs).
    QFuture<void> runFlow(QString sceneId, bool fromList);
    QFuture<void> finishRun(const QString& sceneId, const std::optional<QString>& pathBefore, bool wasAll,
                            bool fromList);
    /// The run once the prompt is known (none: the dialog was cancelled).
    QFuture<void> generateWith(const QString& sceneId, bool fromList, const PromptChoices& composed,
                               const QSet<QString>& excluded, const std::optional<QString>& prompt);
    std::optional<QString> currentImagePath(const QString& sceneId) const;
    bool allVisibleIllustrated() const;
    bool flag(const char* which) const;
    const AiAccess& access() const;

    BookEditorProvider& m_book;
    QPointer<QWidget> m_view;
    SceneIllustratorEnv m_env;
};

/// The collapsible tile with the last prompt under the image idea: a header
/// row ("Zuletzt verwendeter Prompt" with an arrow) that opens and closes the
/// prompt text, selectable in a lightly tinted box. Starts collapsed.
class LastPromptTile : public QWidget {
    Q_OBJECT
public:
    LastPromptTile(const QString& title, const QString& prompt, QWidget* parent = nullptr);
    void setPrompt(const QString& prompt);
    QString prompt() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    QToolButton* header() const { return m_header; }

private:
    bool m_expanded = false;
    QToolButton* m_header = nullptr;
    QLabel* m_text = nullptr;
    QWidget* m_box = nullptr;
};
