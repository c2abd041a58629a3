#include "screens/scene_editor/scene_spell_highlighter.h"

#include "services/spellcheck/spell_check_service.h"

#include <QTextCharFormat>

SceneSpellHighlighter::SceneSpellHighlighter(QTextDocument* document, SpellCheckService& service)
    : QSyntaxHighlighter(document)
    , m_service(service)
{
    // A dictionary read later (or another language) marks the whole text anew.
    connect(&m_service, &SpellCheckService::ready, this, &QSyntaxHighlighter::rehighlight);
}

void SceneSpellHighlighter::highlightBlock(const QString& text)
{
    // Only the changed paragraph is checked on a keystroke; the lookups are
    // in memory, the slow dictionary read runs on a worker.
    QTextCharFormat wavy;
    wavy.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    wavy.setUnderlineColor(QColor(0xDC, 0x26, 0x26));
    for (const Misspelling& m : m_service.check(text))
        setFormat(m.start, m.length, wavy);
}
