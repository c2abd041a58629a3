/*
 * Chooses the print service from the configured kind and hands its ownership to the caller.
 * Expresta and Peecho are built only when their transport is present; otherwise they leave the
 * switch and share the fallback at the end.
 */
#include "services/pod/pod_service_factory.h"

#include "services/pod/epubli_pod_service.h"
#include "services/pod/expresta_pod_service.h"
#include "services/pod/peecho_pod_service.h"

std::unique_ptr<PodService> createPodService(const PodConfig& config, std::shared_ptr<ExprestaTransport> expresta,
                                             std::shared_ptr<SupabaseLuluTransport> lulu,
                                             std::shared_ptr<PeechoTransport> peecho, LuluDeps luluDeps)
{
    switch (config.kind) {
    case PodProviderKind::lulu:
        // `lulu` is passed on without a null check, unlike the other two transports.
        return std::make_unique<LuluPodService>(config, std::move(lulu), std::move(luluDeps));
    case PodProviderKind::epubli:
        return std::make_unique<EpubliPodService>();
    case PodProviderKind::expresta:
        // Without a backend there is no road to the shop.
        if (expresta)
            return std::make_unique<ExprestaPodService>(std::move(expresta));
        break;
    case PodProviderKind::peecho:
        if (peecho)
            return std::make_unique<PeechoPodService>(std::move(peecho));
        break;
    case PodProviderKind::none:
        break;
    }
    // Keeps the result non-null, so callers can use it unchecked.
    return std::make_unique<UnavailablePodService>();
}
