#pragma once

#include "services/pod/pod_models.h"
#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

class BackendClient;

/// The failure for an answer outside 200 … 299; `reported` tells whether the
/// backend client raised it as a function error (else it came as an answer).
using PodStatusError = std::function<PodException(int status, const Json& answer, bool reported)>;
/// Looks at a successful answer; throws PodException to refuse it.
using PodAnswerCheck = std::function<void(const Json& answer)>;

/// Invokes the print backend function `function` with `body` for a signed-in
/// user: the answer of a successful status, else a PodException (error status
/// through `statusError`, no answer as "Verbindung zum Druckdienst
/// fehlgeschlagen: …"). Signed out, it fails before anything is sent.
QFuture<Json> invokePodFunction(const std::shared_ptr<BackendClient>& backend, const QString& function,
                                const Json& body, PodStatusError statusError, PodAnswerCheck check = {});
