#include "app/new_book_wizard_launch.h"

#include "app/app_context.h"
#include "data/repository_executor.h"
#include "providers/ai_usage_provider.h"
#include "providers/author_list_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "services/settings/layout_prefs.h"
#include "services/wizard/wizard_ai.h"

#include <QPointer>

NewBookWizardDeps newBookWizardDeps(AppContext& context)
{
    NewBookWizardDeps deps;
    deps.repository = context.projectRepository();
    deps.executor = context.executor.get();
    deps.projectList = context.projectList.get();
    deps.prefs = context.prefs.get();
    deps.aiUsage = context.aiUsage.get();
    deps.authors = context.authorList.get();
    deps.ai = std::make_shared<ServiceWizardAi>(context.storyTools.get(), context.storyAnalysis.get());
    QPointer<SettingsProvider> settings(context.settingsProvider.get());
    deps.aiAvailable = [settings] { return settings && settings->aiAvailable(); };
    deps.pumTips = [settings] { return !settings || settings->pumTips(); };
    return deps;
}

void showNewBookWizard(QWidget* window, AppContext& context, const std::optional<QString>& projectId,
                       const std::function<void(const QString& bookId)>& onBookReady)
{
    showNewBookWizard(window, newBookWizardDeps(context), projectId, onBookReady);
}
