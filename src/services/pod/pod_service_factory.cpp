#include "services/pod/pod_service_factory.h"

#include "services/pod/epubli_pod_service.h"

std::unique_ptr<PodService> createPodService(const PodConfig& config, std::shared_ptr<ExprestaRemoteTransport> expresta,
                                             std::shared_ptr<SupabaseLuluTransport> lulu,
                                             std::shared_ptr<PeechoRemoteTransport> peecho, LuluDeps luluDeps)
{
    switch (config.kind) {
    case PodProviderKind::lulu:
        return std::make_unique<LuluPodService>(config, std::move(lulu), std::move(luluDeps));
    case PodProviderKind::epubli:
        return std::make_unique<EpubliPodService>();
    case PodProviderKind::expresta:
    case PodProviderKind::peecho:
        // These services come with their own transports; until they are
        // built, or without a backend, nothing can be ordered from them.
        (void)expresta;
        (void)peecho;
        return std::make_unique<UnavailablePodService>();
    case PodProviderKind::none:
        break;
    }
    return std::make_unique<UnavailablePodService>();
}
