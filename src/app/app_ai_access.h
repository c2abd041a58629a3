#pragma once

#include "widgets/ai_availability.h"

#include <memory>

class AppContext;

/// The program's answers to the AI buttons, read from the context when asked:
/// the settings' key, the signed-in account, the cloud's configuration, and
/// the account and settings screens as far as the navigator offers them.
std::unique_ptr<AiAccess> makeAppAiAccess(AppContext& context);
