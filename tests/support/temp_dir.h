#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/// A temporary folder that is removed with the object.
class TestTempDir {
public:
    TestTempDir();
    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

/// The whole content of a file, or empty when it cannot be read.
QByteArray readFileBytes(const QString& path);
