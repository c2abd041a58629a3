/*
 * Converts a marketing kit between its JSON, its stored text and a Markdown document, and supplies
 * the labels for tone and platform. encode and decode wrap toJson and fromJson for storage, so the
 * keys in those two must stay the same. decode does not report unreadable text but returns the
 * shared empty kit's content.
 */
#include "models/marketing_kit.h"
#include "models/enum_rows.h"
#include "models/json_read.h"
#include "models/markdown_lines.h"

namespace {

// Rows are picked by enum value, so they must stand in the order of the enum's values. The
// compiler checks the number of rows, not their order.
const char* const kToneLabels[] = {"verspielt", "warmherzig", "spannend", "sachlich"};
const char* const kPlatformLabels[] = {"Allgemein", "Instagram", "Facebook", "TikTok", "Pinterest"};

} // namespace

QString label(MarketingTone tone) { return enumrows::text(enumrows::row(kToneLabels, tone)); }
QString label(MarketingPlatform platform) { return enumrows::text(enumrows::row(kPlatformLabels, platform)); }

const MarketingKit& MarketingKit::empty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const MarketingKit kit;
    return kit;
}

MarketingKit MarketingKit::fromJson(const Json& o)
{
    using namespace jsonread;
    // Values go in by position, in the same order as in copyWith. Single texts are strict and
    // throw on a wrong type, whereas a list key holding something other than an array just gives
    // an empty list.
    return {trimmedText(o, "tagline"),    textList(o, "blurbs"),        textList(o, "social_posts"),
            textList(o, "keywords"),      textList(o, "categories"),    textList(o, "usps"),
            trimmedText(o, "author_bio"), trimmedText(o, "press_text"), trimmedText(o, "video_script")};
}

Json MarketingKit::toJson() const
{
    using jsonread::fromList;
    return Json{{"tagline", tagline.toStdString()},
                {"blurbs", fromList(blurbs)},
                {"social_posts", fromList(socialPosts)},
                {"keywords", fromList(keywords)},
                {"categories", fromList(categories)},
                {"usps", fromList(usps)},
                {"author_bio", authorBio.toStdString()},
                {"press_text", pressText.toStdString()},
                {"video_script", videoScript.toStdString()}};
}

QString MarketingKit::encode() const { return json::dump(toJson()); }

MarketingKit MarketingKit::decode(const std::optional<QString>& text)
{
    // Absent text, broken JSON, a non-object and a wrongly typed text all arrive here as nullopt
    // and become an empty kit.
    return jsonread::decodeObject(text, fromJson).value_or(empty());
}

bool MarketingKit::isEmpty() const
{
    return tagline.isEmpty() && blurbs.isEmpty() && socialPosts.isEmpty() && keywords.isEmpty()
        && categories.isEmpty() && usps.isEmpty() && authorBio.isEmpty() && pressText.isEmpty()
        && videoScript.isEmpty();
}

MarketingKit MarketingKit::copyWith(const Changes& c) const
{
    // Each fallback is the field's current value, so a change that is not given keeps it.
    return {c.tagline.valueOr(tagline),     c.blurbs.valueOr(blurbs),         c.socialPosts.valueOr(socialPosts),
            c.keywords.valueOr(keywords),   c.categories.valueOr(categories), c.usps.valueOr(usps),
            c.authorBio.valueOr(authorBio), c.pressText.valueOr(pressText),   c.videoScript.valueOr(videoScript)};
}

QString MarketingKit::toMarkdown(const QString& title) const
{
    MarkdownLines md;
    md.line(QStringLiteral("# Marketing-Kit: ") + title);
    const auto textSection = [&md](const QString& name, const QString& value) {
        // Skips the heading together with a blank text; a text that is kept is written untrimmed.
        if (value.trimmed().isEmpty())
            return;
        md.section(name);
        md.line(value);
    };
    // The calls fix the order of the sections. A kit with only the tagline "Hallo" and the title
    // "Fuchs" gives "# Marketing-Kit: Fuchs", an empty line, "## Slogan" and "Hallo".
    textSection(QStringLiteral("Slogan"), tagline);
    md.bulletSection(QStringLiteral("Klappentexte"), blurbs);
    md.bulletSection(QStringLiteral("Verkaufsargumente"), usps);
    md.bulletSection(QStringLiteral("Social-Media-Posts"), socialPosts);
    textSection(QStringLiteral("Autoren-Bio"), authorBio);
    textSection(QStringLiteral("Pressetext"), pressText);
    textSection(QStringLiteral("Reel-/Vorlese-Teaser"), videoScript);
    md.bulletSection(QStringLiteral("Keywords"), keywords);
    md.bulletSection(QStringLiteral("Kategorien"), categories);
    return md.text();
}
