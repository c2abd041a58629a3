#include "app/presentation_gate_env.h"

#include "app/app_context.h"
#include "services/openai/image_generation_service.h"

PresentationGateEnv presentationGateEnvOf(AppContext& context)
{
    PresentationGateEnv env;
    env.cloud = context.cloud.get();
    env.settings = context.settingsProvider.get();
    env.prefs = context.prefs.get();
    env.projects = context.projectList.get();
    env.repository = context.projectRepository();
    env.executor = context.executor.get();
    env.images = context.imageGeneration.get();
    return env;
}
