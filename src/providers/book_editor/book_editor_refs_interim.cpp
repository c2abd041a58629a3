// Interim reference choice of the scene jobs: the enabled style references.

#include "providers/book_editor/book_editor_provider.h"

#include <QSet>
#include <QStringList>

QStringList BookEditorProvider::consistencyReferences(const Scene& scene, const QSet<QString>& exclude)
{
    QStringList files = styleReferenceImages().mid(0, 8);
    files.removeIf([&](const QString& file) { return exclude.contains(file); });
    return files;
}

bool BookEditorProvider::sceneSendsTurnaroundSheet(const Scene& scene)
{
    return false;
}
