#pragma once

#include "models/marketing_kit.h"

#include <QString>
#include <QStringList>
#include <vector>

/// The sections of a marketing kit and the texts built from it.
namespace marketing {

enum class SectionKind { line, text, list, chips };

struct Section {
    const char* key;
    SectionKind kind;
    const char* icon;
};
/// The nine sections in screen order.
const std::vector<Section>& sections();

/// The AI instruction for regenerating one section.
QString sectionInstruction(const QString& key, MarketingTone tone, MarketingPlatform platform, bool kdp);
/// What "Alles kopieren" of a section copies: the text, list items split by
/// an empty line, chips joined by ", ".
QString copyText(const MarketingKit& kit, const QString& key);
QString textOf(const MarketingKit& kit, const QString& key);
QStringList itemsOf(const MarketingKit& kit, const QString& key);
/// The kit with one section replaced.
MarketingKit withText(const MarketingKit& kit, const QString& key, const QString& text);
MarketingKit withItems(const MarketingKit& kit, const QString& key, const QStringList& items);
/// The chosen PDF path with ".pdf" appended unless it already ends so (any case).
QString pdfPath(const QString& chosen);

} // namespace marketing
