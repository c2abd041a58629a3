/*
 * Judges from a project's fields whether a dedication page exists and whether it is even-sided.
 */
#include "models/dedication.h"

#include "records/tables.h"

namespace dedication {

bool hasDedicationPage(const Project& project)
{
    if (!project.showDedication)
        return false;
    // Whitespace alone counts as empty.
    return !project.dedicationText.trimmed().isEmpty() || !project.dedicationSymbol.trimmed().isEmpty();
}

bool dedicationOnEvenPage(const Project& project)
{
    return project.dedicationPageSide == QLatin1String("even");
}

} // namespace dedication
