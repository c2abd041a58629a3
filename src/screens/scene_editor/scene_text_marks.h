#pragma once

#include <QSyntaxHighlighter>

class SpellCheckService;

/// Draws a wavy red line under every word of the page text that the spell
/// checker does not know; draws nothing while no dictionary is ready.
class SceneSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SceneSpellHighlighter(QTextDocument* document, SpellCheckService& service);

protected:
    void highlightBlock(const QString& text) override;

private:
    SpellCheckService& m_service;
};
