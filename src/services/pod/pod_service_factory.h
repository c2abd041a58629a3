#pragma once

#include "services/pod/lulu_pod_service.h"
#include "models/pod_config.h"
#include "services/pod/pod_service.h"

#include <memory>

class ExprestaTransport;
class PeechoTransport;

/// The print service for a configuration; a fresh one per call, so that a
/// changed configuration also drops a cached access token. The transports
/// exist only with a backend client: with one, the Lulu service goes through
/// the backend even when a client key and secret are stored. `luluDeps`
/// tells the direct road where to go and what to run on.
std::unique_ptr<PodService> createPodService(const PodConfig& config,
                                             std::shared_ptr<ExprestaTransport> expresta = {},
                                             std::shared_ptr<SupabaseLuluTransport> lulu = {},
                                             std::shared_ptr<PeechoTransport> peecho = {},
                                             LuluDeps luluDeps = {});
