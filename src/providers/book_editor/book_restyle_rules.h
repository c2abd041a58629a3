#pragma once

#include "models/book_setup.h"
#include "services/openai/story_tools_types.h"

#include "data/project_repository.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Pure texts and choices of the restyle jobs: no storage, no signals.
namespace restylerules {

/// The group names of restyled pictures, in their display order.
QString styleRefGroup();
QString subjectGroup();
QString coverGroup();
QString pageGroup();

/// The edit prompt: keep everything, change only the drawing style.
QString restylePrompt(const QString& stylePrompt, ColorMode colorMode);
/// The prompt of a picture drawn anew from a description.
QString regeneratePrompt(const QString& stylePrompt, ColorMode colorMode, const QString& description,
                         bool keepComposition);
/// `contentLoose` without keep composition, else `contentDetailed` or `content`.
DescribeMode describeMode(bool keepComposition, bool detailed);

/// "Figur: <name>", "Ort: <name>" or "Gegenstand: <name>"; "(ohne Name)" for a blank name.
QString subjectLabel(const QString& kind, const QString& name);
/// "Seite <number>" followed by ": <title>" when the trimmed title is not blank.
QString pageStatus(const QString& number, const QString& title);
/// "Stil-Referenz" for a single source, else with its number (and " von <total>" when asked).
QString styleRefStatus(int index, int total, bool withTotal);
QString summary(int subjectsMade, int subjects, int styleRefsMade, int styleRefs, int coversMade, int covers,
                int pagesMade, int pages);

/// A set's member files: scene id, slot ("cover", "back") or subject id -> file name.
struct SetMemberFiles {
    QHash<QString, QString> sceneFiles;
    QHash<QString, QString> slotFiles;
    QHash<QString, QString> ownerFiles;
};
/// Worker side: the set's member pictures of the listed scenes, the covers and the subjects.
SetMemberFiles setMemberFiles(ProjectRepository& repo, const QString& bookId, const QString& setId,
                              const QStringList& sceneIds);

/// Runs `step` again and again on `context`'s thread while `more` holds; a failed step ends the loop with its error.
QFuture<void> repeatWhile(QObject* context, std::function<bool()> more, std::function<QFuture<void>()> step);

} // namespace restylerules
