#pragma once

#include "screens/wizard/new_book_wizard.h"

#include <QString>
#include <functional>
#include <optional>

class AppContext;
class QWidget;

/// The wizard's services from the program's context: repository and its
/// worker, the shelf list (creation refreshes it), preferences, AI usage,
/// the story tools and analysis, and the settings' AI and mascot switches.
NewBookWizardDeps newBookWizardDeps(AppContext& context);

/// Shows the new book wizard (see showNewBookWizard) with the program's services.
void showNewBookWizard(QWidget* window, AppContext& context, const std::optional<QString>& projectId,
                       const std::function<void(const QString& bookId)>& onBookReady);
