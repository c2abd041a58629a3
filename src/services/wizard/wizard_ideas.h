#pragma once

#include "models/book_setup.h"
#include "models/drafts.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class WizardAi;

/// What every illustration idea of one run is written from.
struct WizardIdeaContext {
    QString characters;
    QString objects;
    QString places;
    QString setting;
    BookLanguage language = BookLanguage::de;
};

/// Asks an illustration idea for every draft with min(4, n) requests in
/// flight, handing the drafts out in order; each result keeps its draft's
/// place. A failed or blank answer keeps the draft's own idea; a blank draft
/// is not sent. `progress(finished, total)` follows every finished draft.
/// The answers are taken on `context`'s thread; when `context` goes first the
/// returned future is cancelled.
QFuture<QList<SceneDraft>> generateSceneIdeas(WizardAi& ai, const QList<SceneDraft>& drafts,
                                              const WizardIdeaContext& ideaContext, QObject* context,
                                              std::function<void(int finished, int total)> progress = {});

/// How many idea requests run at once at most.
constexpr int kWizardIdeaWorkers = 4;
