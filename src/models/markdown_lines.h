#pragma once

#include <QString>
#include <QStringList>

/// Builds a Markdown document line by line; every line ends with one line break.
class MarkdownLines {
public:
    void line(const QString& text)
    {
        m_text += text;
        m_text += QLatin1Char('\n');
    }
    void blank() { line(QString()); }
    /// An empty line and the heading "## <name>".
    void section(const QString& name)
    {
        blank();
        line(QStringLiteral("## ") + name);
    }
    /// `prefix` and `value`, only when the value is not empty.
    void lineIf(const QString& prefix, const QString& value)
    {
        if (!value.isEmpty())
            line(prefix + value);
    }
    /// One "- " line per entry.
    void bullets(const QStringList& entries)
    {
        for (const QString& e : entries)
            line(QStringLiteral("- ") + e);
    }
    /// An empty line, the heading and the entries as bullets; nothing for an empty list.
    void bulletSection(const QString& name, const QStringList& entries)
    {
        if (entries.isEmpty())
            return;
        section(name);
        bullets(entries);
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};
