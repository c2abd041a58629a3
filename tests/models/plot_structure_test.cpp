#include "models/plot_structure.h"

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<PlotBeat>& beats)
{
    QStringList out;
    for (const PlotBeat& b : beats)
        out << b.title;
    return out;
}

} // namespace

TEST(StoryStructureBeats, TemplatesGiveTheirBeats)
{
    const auto& all = StoryStructure::all();
    ASSERT_EQ(all.size(), 15);
    const QList<PlotBeat> three = all[0].toBeats();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], (PlotBeat{"Akt 1 – Einleitung (25%)", "Figuren, Welt, auslösendes Ereignis", {}}));

    const QList<PlotBeat> hero = all[4].toBeats();
    EXPECT_EQ(hero.size(), 12);
    for (const PlotBeat& b : hero)
        EXPECT_TRUE(b.content.isEmpty());
    EXPECT_EQ(titles(all[9].toBeats()).count("Deshalb …"), 3);
    EXPECT_EQ(all[9].toBeats().size(), 8);

    for (const StoryStructure& s : all) {
        EXPECT_TRUE(s.templateText.startsWith("## ")) << s.name.toStdString();
        EXPECT_FALSE(s.templateText.endsWith('\n'));
        EXPECT_FALSE(titles(s.toBeats()).contains(s.templateText.section('\n', 0, 0).mid(3)));
        EXPECT_GE(s.explanation.size(), 400) << s.name.toStdString();
        EXPECT_LE(s.explanation.size(), 750) << s.name.toStdString();
    }
}

TEST(StoryStructureBeats, BoldTitlesAndPlainLines)
{
    const StoryStructure custom{"x", "", "## X\n- **Wort**: Rest\n- **\n  - *Stern* Text  \nkein Beat", "", false};
    const QList<PlotBeat> beats = custom.toBeats();
    ASSERT_EQ(beats.size(), 2);
    EXPECT_EQ(beats[0], (PlotBeat{"Wort", "Rest", {}}));
    EXPECT_EQ(beats[1], (PlotBeat{"Stern Text", "", {}}));
}

TEST(PlotStructureJson, EncodeAndDecodeRules)
{
    EXPECT_EQ(PlotStructure{}.encode(), std::nullopt);
    EXPECT_EQ((PlotStructure{"  ", {}}).encode(), std::nullopt);
    const PlotStructure one{"", {PlotBeat{"Anfang", "", {}}}};
    EXPECT_EQ(one.encode(), R"({"name":"","beats":[{"title":"Anfang"}]})");

    const std::vector<std::optional<QString>> absent = {
        std::nullopt, "", "  ", "[]", "{x", R"({"beats": "a"})", R"({"name": 1})",
        R"({"beats": [{"title": 3}]})",
    };
    for (const auto& text : absent)
        EXPECT_EQ(PlotStructure::decode(text), std::nullopt) << (text ? text->toStdString() : "<absent>");

    const auto decoded = PlotStructure::decode(
        R"({"name": " Held ", "beats": [1, {"title": " A ", "sceneIds": [4, "s1"]}, {}]})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->name, " Held ");
    ASSERT_EQ(decoded->beats.size(), 2);
    EXPECT_EQ(decoded->beats[0], (PlotBeat{" A ", "", {"s1"}}));
    EXPECT_EQ(PlotStructure::decode(decoded->encode()), decoded);
}
