/*
 * Gathers the wizard's services from the context and opens the wizard with them. Most go along as
 * raw pointers that the context keeps owning, while the AI adapter and the switches are made anew
 * for each launch.
 */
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

namespace {

/// The wizard follows the settings' AI and mascot switches; without the
/// settings AI is off and the hints show.
class SettingsWizardSwitches final : public NewBookWizardSwitches {
public:
    explicit SettingsWizardSwitches(SettingsProvider* settings) : m_settings(settings) {}

    // Asked of the settings on each call, so a switch changed later counts at the next query.
    bool aiAvailable() const override { return m_settings && m_settings->aiAvailable(); }
    bool pumTips() const override { return !m_settings || m_settings->pumTips(); }

private:
    // Turns null when the provider is destroyed, which brings back the answers for missing
    // settings.
    QPointer<SettingsProvider> m_settings;
};

} // namespace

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
    deps.switches = std::make_shared<SettingsWizardSwitches>(context.settingsProvider.get());
    return deps;
}

void showNewBookWizard(QWidget* window, AppContext& context, const std::optional<QString>& projectId,
                       const std::function<void(const QString& bookId)>& onBookReady)
{
    // The deps argument selects the wizard's own overload of this name, so this is no recursion.
    showNewBookWizard(window, newBookWizardDeps(context), projectId, onBookReady);
}
