#include "utils/loadable_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace loadablemodule {

QFunctionPointer entry(const QString& name, const char* entry, QString* failure)
{
    // Only these two folders, never the library search path: a module of
    // the same name elsewhere is not ours.
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
#ifdef BILVARO_MODULE_BUILD_DIR
    folders << QStringLiteral(BILVARO_MODULE_BUILD_DIR);
#endif
    QString reason = QStringLiteral("Modul %1 nicht gefunden").arg(name);
    // A name, never a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        folders.clear();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".so"));
        if (!QFileInfo::exists(path))
            continue;
        QLibrary lib(path);
        if (!lib.load()) {
            reason = QStringLiteral("Modul %1 lässt sich nicht laden (%2)").arg(name, lib.errorString());
            continue;
        }
        if (QFunctionPointer found = lib.resolve(entry))
            return found;
        reason = QStringLiteral("Modul %1 ohne %2").arg(name, QString::fromLatin1(entry));
    }
    if (failure)
        *failure = reason;
    return nullptr;
}

} // namespace loadablemodule
