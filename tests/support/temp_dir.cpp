/*
 * Makes a temporary folder for a test, builds paths inside it and reads whole files back as bytes.
 */
#include "support/temp_dir.h"
#include "utils/user_error.h"

#include <QFile>

#include <QDir>
#include <stdexcept>

TestTempDir::TestTempDir()
{
    // QTemporaryDir does not throw when it fails, so this is asked before the path is kept.
    if (!m_dir.isValid())
        throw UserError(QStringLiteral("cannot create a temporary folder"));
    m_path = m_dir.path();
}

QString TestTempDir::filePath(const QString& name) const { return QDir(m_path).filePath(name); }

QByteArray readFileBytes(const QString& path)
{
    // A missing file and an empty one give the same result.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
