/*
 * Asks the AI for illustration ideas, several requests at a time, and gathers the answers into one
 * future. generateSceneIdeas fills a shared run and starts its workers; a worker is no thread but
 * a chain of calls that takes a draft, asks, stores the answer in wizardIdeaDone and takes the
 * next. The chains share the run's counters without a lock, so the call has to be made on the
 * context object's thread. The last worker to find no draft left finishes the promise.
 */
#include "services/wizard/wizard_ideas.h"

#include "services/wizard/wizard_ai.h"
#include "utils/async.h"

#include <QPointer>
#include <QPromise>
#include <algorithm>
#include <memory>

namespace {

struct WizardIdeaRun {
    WizardAi* ai = nullptr;
    QList<SceneDraft> input;
    QList<SceneDraft> result;
    WizardIdeaContext context;
    QPointer<QObject> owner;
    std::function<void(int, int)> progress;
    QPromise<QList<SceneDraft>> promise;
    int next = 0;
    int finished = 0;
    int workers = 0;
};

void wizardIdeaWorker(const std::shared_ptr<WizardIdeaRun>& run);

void wizardIdeaDone(const std::shared_ptr<WizardIdeaRun>& run, int index, const QString& idea)
{
    run->result[index] = SceneDraft{QString(), run->input.at(index).text, idea};
    ++run->finished;
    if (run->progress)
        run->progress(run->finished, static_cast<int>(run->input.size()));
    wizardIdeaWorker(run);
}

void wizardIdeaWorker(const std::shared_ptr<WizardIdeaRun>& run)
{
    const int index = run->next;
    if (index >= run->input.size()) {
        if (--run->workers == 0) {
            run->promise.addResult(run->result);
            run->promise.finish();
        }
        return;
    }
    // Advanced before the draft is handled, because wizardIdeaDone calls the worker again and
    // would otherwise get the same draft.
    ++run->next;
    // Leaving without counting `workers` down keeps it above 0: no result is added, and once the
    // last reference to the run goes, the destructor of QPromise cancels the future.
    if (!run->owner)
        return;
    const SceneDraft& draft = run->input.at(index);
    const QString own = draft.illustrationIdea;
    if (draft.text.trimmed().isEmpty()) {
        wizardIdeaDone(run, index, own);
        return;
    }
    QFuture<QString> asked;
    try {
        asked = run->ai->suggestIllustrationIdea(run->context.characters, run->context.objects, run->context.language,
                                                 run->context.places, draft.text, run->context.setting);
    } catch (...) {
        wizardIdeaDone(run, index, own);
        return;
    }
    onFinished(asked, run->owner.data(), [run, index, own](QFuture<QString> answer) {
        if (cancelledWithoutFailure(answer))
            return;
        QString idea = own;
        try {
            const QString text = answer.result().trimmed();
            if (!text.isEmpty())
                idea = text;
        } catch (...) {
            // One scene without an idea never stops the others.
        }
        wizardIdeaDone(run, index, idea);
    });
}

} // namespace

QFuture<QList<SceneDraft>> generateSceneIdeas(WizardAi& ai, const QList<SceneDraft>& drafts,
                                              const WizardIdeaContext& ideaContext, QObject* context,
                                              std::function<void(int finished, int total)> progress)
{
    auto run = std::make_shared<WizardIdeaRun>();
    run->ai = &ai;
    run->input = drafts;
    run->result = QList<SceneDraft>(drafts.size());
    run->context = ideaContext;
    run->owner = context;
    run->progress = std::move(progress);
    run->promise.start();
    QFuture<QList<SceneDraft>> future = run->promise.future();
    const int workers = std::min<int>(kWizardIdeaWorkers, static_cast<int>(drafts.size()));
    if (workers == 0) {
        run->promise.addResult(QList<SceneDraft>());
        run->promise.finish();
        return future;
    }
    // Set in full before the first worker starts. Blank drafts finish inside the call, so with
    // four blank drafts the first worker takes them all and brings the count only to 3; the fourth
    // worker reaches 0.
    run->workers = workers;
    for (int i = 0; i < workers; ++i)
        wizardIdeaWorker(run);
    return future;
}
