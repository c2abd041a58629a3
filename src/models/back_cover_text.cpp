/*
 * Picks the blurb, letting a summary that is not blank win.
 */
#include "models/back_cover_text.h"

#include "records/tables.h"

QString effectiveBackCoverText(const Project& project)
{
    const QString summary = project.summary.trimmed();
    return summary.isEmpty() ? project.backCoverText.trimmed() : summary;
}
