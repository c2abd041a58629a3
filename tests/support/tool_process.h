#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace testtools {

/// Starts an outside checker the tests call by name. Debian ships the e-book
/// checker as a jar behind a link, which needs binfmt support to start
/// directly, so a jar starts through java. A check of a few small files
/// spends most of its work compiling the checker's own code: the quick
/// compiler tier alone and the serial collector halve that.
inline void startTool(QProcess& process, const QString& name, const QStringList& args)
{
    const QString resolved = QFileInfo(QStandardPaths::findExecutable(name)).canonicalFilePath();
    if (resolved.endsWith(QLatin1String(".jar")))
        process.start(QStringLiteral("java"), QStringList{QStringLiteral("-XX:TieredStopAtLevel=1"),
                                                          QStringLiteral("-XX:+UseSerialGC"), QStringLiteral("-jar"),
                                                          resolved}
                                                  + args);
    else
        process.start(name, args);
}

} // namespace testtools
