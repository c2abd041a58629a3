#pragma once

#include "services/openai/openai_client.h"

#include <functional>
#include <optional>

class ManagedKeyService;

/// The key for direct AI requests: the user's own key; without one the
/// backend-issued key, but only while `issuedKeyAllowed` holds (a signed-in
/// user whose account is not blocked). The issued key stays in memory.
OpenAiClient::ApiKeyProvider makeOpenAiKeyProvider(std::function<std::optional<QString>()> ownKey,
                                                   ManagedKeyService* managedKeys,
                                                   std::function<bool()> issuedKeyAllowed);
