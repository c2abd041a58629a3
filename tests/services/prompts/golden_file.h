/*
 * Collects named prompt texts in memory and compares them with a text file, or writes that file
 * anew when the environment asks for it. A test creates the object, calls add() for each case and
 * must finish with check(), because nothing is compared or written before.
 */
#pragma once

#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <gtest/gtest.h>

/// Named outputs against a golden file of "=== name ===" sections under
/// fixtures/prompts. With BILVARO_WRITE_GOLDEN=1 the file is rewritten instead
/// (then read it through by hand before committing).
class GoldenFile {
public:
    explicit GoldenFile(const QString& name)
        : path_(QStringLiteral(BILVARO_TEST_FIXTURES "/prompts/") + name + QStringLiteral(".txt"))
    {
    }

    void add(const QString& caseName, const QString& output) { cases_.append({caseName, output}); }

    void check() const
    {
        if (qEnvironmentVariableIntValue("BILVARO_WRITE_GOLDEN") == 1) {
            QFile f(path_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (const auto& [name, output] : cases_)
                f.write((QStringLiteral("=== ") + name + QStringLiteral(" ===\n") + output
                         + QStringLiteral("\n"))
                            .toUtf8());
            return;
        }
        const QMap<QString, QString> golden = read();
        // Names that occur twice fall together in the map, so they fail here, as does a missing
        // file, which reads as an empty map.
        ASSERT_EQ(golden.size(), cases_.size()) << path_.toStdString();
        for (const auto& [name, output] : cases_) {
            ASSERT_TRUE(golden.contains(name)) << name.toStdString();
            EXPECT_EQ(output, golden.value(name)) << "case " << name.toStdString();
        }
    }

private:
    QMap<QString, QString> read() const
    {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QString all = QString::fromUtf8(f.readAll());
        QMap<QString, QString> out;
        const QStringList parts = all.split(QStringLiteral("=== "));
        for (const QString& part : parts) {
            const qsizetype end = part.indexOf(QStringLiteral(" ===\n"));
            // The piece before the first marker is empty and has no closing marker.
            if (end < 0)
                continue;
            // 5 is the length of " ===\n", so the body starts on the line after the name.
            QString body = part.mid(end + 5);
            body.chop(1); // the line break closing each section
            out.insert(part.left(end), body);
        }
        return out;
    }

    QString path_;
    QList<QPair<QString, QString>> cases_;
};
