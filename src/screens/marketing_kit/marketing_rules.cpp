/*
 * Describes the sections of a marketing kit as a fixed table and answers questions about them by
 * section key. Reading, replacing, copying and prompting each compare the same key strings, so a
 * key is the link between the table, the kit's fields and the German instruction texts. The
 * functions keep no state and return new values. A key that a function doesn't handle gives an
 * empty result instead of an error.
 */
#include "screens/marketing_kit/marketing_rules.h"

#include "services/openai/story_tools_marketing.h"

namespace marketing {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A new row also needs its key in the functions below, which don't derive their
// branches from it.
const std::vector<Section>& sections()
{
    static const std::vector<Section> all = {
        {"tagline", SectionKind::line, "campaign"},
        {"blurbs", SectionKind::list, "menu_book"},
        {"usps", SectionKind::list, "star_outline"},
        {"social", SectionKind::list, "share"},
        {"authorBio", SectionKind::text, "person"},
        {"pressText", SectionKind::text, "article"},
        {"videoScript", SectionKind::text, "movie"},
        {"keywords", SectionKind::chips, "tag"},
        {"categories", SectionKind::chips, "category"},
    };
    return all;
}

// Tone only affects the blurbs, the platform only the social posts, and kdp only the keywords and
// categories, where it swaps a rough amount for an exact one: 7 keywords instead of about 10.
QString sectionInstruction(const QString& key, MarketingTone tone, MarketingPlatform platform, bool kdp)
{
    if (key == u"tagline")
        return QStringLiteral("Ein einprägsamer Slogan (ein Satz).");
    if (key == u"authorBio")
        return QStringLiteral("Kurze Autoren-Biografie (1–2 Sätze).");
    if (key == u"pressText")
        return QStringLiteral("Ein Mini-Pressetext (2–4 Sätze).");
    if (key == u"videoScript")
        return QStringLiteral("Ein kurzes Reel-/Vorlese-Teaser-Skript (wenige Sätze).");
    if (key == u"blurbs")
        return QStringLiteral("Schreibe 2–3 Klappentext-Varianten (je 1–3 Sätze), Ton ") + label(tone) +
               QStringLiteral("; verrate das Ende nicht.");
    if (key == u"usps")
        return QStringLiteral("Nenne 3–5 kurze Verkaufsargumente/Kaufgründe.");
    if (key == u"social")
        return QStringLiteral("Schreibe 2–3 fertige Social-Media-Posts (") +
               storytools::marketingPlatformPhrase(platform) + QStringLiteral(").");
    if (key == u"keywords")
        return kdp ? QStringLiteral("Liefere GENAU 7 Suchbegriffe (KDP-Keywords).")
                   : QStringLiteral("Liefere etwa 10 Suchbegriffe für Buch-Shops.");
    if (key == u"categories")
        return kdp ? QStringLiteral("Nenne GENAU 2 Buch-Kategorien.") : QStringLiteral("Nenne 3–5 Genres/Kategorien.");
    return {};
}

QString textOf(const MarketingKit& kit, const QString& key)
{
    if (key == u"tagline")
        return kit.tagline;
    if (key == u"authorBio")
        return kit.authorBio;
    if (key == u"pressText")
        return kit.pressText;
    if (key == u"videoScript")
        return kit.videoScript;
    return {};
}

QStringList itemsOf(const MarketingKit& kit, const QString& key)
{
    if (key == u"blurbs")
        return kit.blurbs;
    if (key == u"usps")
        return kit.usps;
    if (key == u"social")
        return kit.socialPosts;
    if (key == u"keywords")
        return kit.keywords;
    if (key == u"categories")
        return kit.categories;
    return {};
}

MarketingKit withText(const MarketingKit& kit, const QString& key, const QString& text)
{
    MarketingKit::Changes c;
    if (key == u"tagline")
        c.tagline = text;
    else if (key == u"authorBio")
        c.authorBio = text;
    else if (key == u"pressText")
        c.pressText = text;
    else if (key == u"videoScript")
        c.videoScript = text;
    return kit.copyWith(c);
}

MarketingKit withItems(const MarketingKit& kit, const QString& key, const QStringList& items)
{
    // Only the field that belongs to the key is set in the changes; the passed kit is const and
    // stays as it was.
    MarketingKit::Changes c;
    if (key == u"blurbs")
        c.blurbs = items;
    else if (key == u"usps")
        c.usps = items;
    else if (key == u"social")
        c.socialPosts = items;
    else if (key == u"keywords")
        c.keywords = items;
    else if (key == u"categories")
        c.categories = items;
    return kit.copyWith(c);
}

QString copyText(const MarketingKit& kit, const QString& key)
{
    for (const Section& s : sections()) {
        if (key != QLatin1String(s.key))
            continue;
        // Kind decides which getter fits, since textOf returns nothing for a list key and itemsOf
        // nothing for a text key. Keywords "a" and "b" become "a, b", two blurbs get an empty line
        // between them.
        switch (s.kind) {
        case SectionKind::line:
        case SectionKind::text:
            return textOf(kit, key);
        case SectionKind::list:
            return itemsOf(kit, key).join(QStringLiteral("\n\n"));
        case SectionKind::chips:
            return itemsOf(kit, key).join(QStringLiteral(", "));
        }
    }
    return {};
}

QString pdfPath(const QString& chosen)
{
    // "Kit.PDF" stays as it is and "kit.txt" becomes "kit.txt.pdf". An empty path would turn into
    // ".pdf", so a caller has to sort out a cancelled file choice first.
    return chosen.toLower().endsWith(QStringLiteral(".pdf")) ? chosen : chosen + QStringLiteral(".pdf");
}

} // namespace marketing
