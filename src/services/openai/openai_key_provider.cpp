/*
 * Builds a callable that consults ownKey and issuedKeyAllowed anew on each call, so the choice
 * between the two key sources is never remembered.
 */
#include "services/openai/openai_key_provider.h"

#include "services/cloud/managed_key_service.h"

OpenAiClient::ApiKeyProvider makeOpenAiKeyProvider(std::function<std::optional<QString>()> ownKey,
                                                   ManagedKeyService* managedKeys,
                                                   std::function<bool()> issuedKeyAllowed)
{
    // managedKeys is captured as a bare pointer, so the service must outlive the returned
    // callable.
    return [ownKey = std::move(ownKey), managedKeys, issuedKeyAllowed = std::move(issuedKeyAllowed)] {
        if (ownKey) {
            const std::optional<QString> own = ownKey();
            // A key of nothing but whitespace counts as absent.
            if (own && !own->trimmed().isEmpty())
                return QtFuture::makeReadyFuture(std::optional<QString>(own->trimmed()));
        }
        if (!managedKeys || !issuedKeyAllowed || !issuedKeyAllowed())
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return managedKeys->activeKey();
    };
}
