/*
 * Records the complete output of the PromptBuilder methods for fixed inputs and compares it with
 * one golden file per prompt family. Where a prompt has optional texts, the test lists them as
 * pairs of name and setter, and addStandardCases() turns that list into the same kinds of case for
 * each builder. Flags, enums and special wordings are not reached by the setters and are added by
 * hand. SubjectIn bundles loose parameters so that methods without an input struct fit the same
 * scheme.
 */
#include "golden_file.h"
#include "services/prompts/prompt_builder.h"
#include "models/ai_records.h"
#include "utils/image_text_check.h"

#include <functional>

namespace {

const PromptBuilder kBuilder;

/// Each optional text input of a builder: its name and how to set it.
template <class In>
using Setter = std::pair<const char*, std::function<void(In&, const QString&)>>;

/// The golden cases of a builder: all empty, everything set, each optional
/// alone, and everything blanks only.
template <class In>
void addStandardCases(GoldenFile& golden, const QList<Setter<In>>& setters,
                      const std::function<QString(const In&)>& build, const In& empty = {})
{
    // "Empty" means the start value passed in, which need not be blank throughout: SubjectIn keeps
    // its default noun in each case built from it.
    golden.add(QStringLiteral("all empty"), build(empty));
    In full = empty;
    // The value carries the name of its field, so the golden text shows where each one lands:
    // "title" becomes "  Wert title ". The blanks around it make missing trimming visible.
    for (const auto& [name, set] : setters)
        set(full, QStringLiteral("  Wert %1 ").arg(QString::fromLatin1(name)));
    golden.add(QStringLiteral("everything set"), build(full));
    for (const auto& [name, set] : setters) {
        // A fresh copy for each round, so that no earlier field stays set. The value ends in a
        // question mark, the case in which sentence() must not add a full stop.
        In one = empty;
        set(one, QString::fromLatin1(name) + QStringLiteral(" steht hier?"));
        golden.add(QStringLiteral("only ") + QString::fromLatin1(name), build(one));
    }
    // Fields of blanks are a case of their own: a plain test for an empty string would take them
    // as filled.
    In blanks = empty;
    for (const auto& [name, set] : setters)
        set(blanks, QStringLiteral(" \t \n"));
    golden.add(QStringLiteral("blanks only"), build(blanks));
}

} // namespace

TEST(PromptBuilderGolden, ScenePrompt)
{
    GoldenFile golden(QStringLiteral("scene_prompt"));
    using In = ScenePromptInput;
    // The names are part of the case names ("only idea") and of the values, so renaming one
    // changes the golden file. The entries from shotSize to textSpace write into the nested
    // blocks.
    const QList<Setter<In>> setters{
        {"idea", [](In& i, const QString& v) { i.idea = v; }},
        {"setting", [](In& i, const QString& v) { i.setting = v; }},
        {"characters", [](In& i, const QString& v) { i.characters = v; }},
        {"places", [](In& i, const QString& v) { i.places = v; }},
        {"elements", [](In& i, const QString& v) { i.elements = v; }},
        {"absent", [](In& i, const QString& v) { i.absent = v; }},
        {"style", [](In& i, const QString& v) { i.style = v; }},
        {"shotSize", [](In& i, const QString& v) { i.blocks.shotSize = v; }},
        {"expression", [](In& i, const QString& v) { i.blocks.expression = v; }},
        {"dayTime", [](In& i, const QString& v) { i.blocks.dayTime = v; }},
        {"weather", [](In& i, const QString& v) { i.blocks.weather = v; }},
        {"mood", [](In& i, const QString& v) { i.blocks.mood = v; }},
        {"textSpace", [](In& i, const QString& v) { i.blocks.textSpace = v; }},
        {"textContent", [](In& i, const QString& v) { i.textContent = v; }},
    };
    const auto build = [](const In& in) { return kBuilder.generationPrompt(in); };
    // The input type is spelled out because the compiler cannot deduce it from a lambda, which is
    // not yet a std::function.
    addStandardCases<In>(golden, setters, build);

    // The setters never touch containsText, so even the textContent cases above run with text
    // switched off. The two cases below switch it on.
    In flags;
    // Ends in an ellipsis and a blank, a form that sentence() trims but leaves without an added
    // full stop.
    flags.idea = QStringLiteral("Mia rennt… ");
    flags.colorMode = ColorMode::blackWhite;
    flags.perspective = Perspective::frogsEye;
    flags.withStyleReference = true;
    flags.blocks.withTurnaroundSheet = true;
    flags.containsText = true;
    golden.add(QStringLiteral("flags, text wanted without content"), build(flags));
    // Only the text changes from the case before, so the two sections differ just in how wanted
    // text without content and given text are worded.
    flags.textContent = QStringLiteral("  Zirkus Mondschein  ");
    golden.add(QStringLiteral("flags, given text"), build(flags));
    golden.check();
}

TEST(PromptBuilderGolden, EditAspectAndFixPrompts)
{
    GoldenFile golden(QStringLiteral("edit_prompts"));
    golden.add(QStringLiteral("edit empty"), kBuilder.editInstructionPrompt({}));
    golden.add(QStringLiteral("edit wish"), kBuilder.editInstructionPrompt(QStringLiteral(" Mach den Hut rot ")));
    golden.add(QStringLiteral("aspect 3:2"), kBuilder.aspectChangePrompt(3, 2));
    golden.add(QStringLiteral("text fix empty"), PromptBuilder::textFixPrompt({}));
    // The first entry has the right wording and the wrong one found in the image; the second has
    // no wrong one to quote.
    golden.add(QStringLiteral("text fix two"),
               PromptBuilder::textFixPrompt({{QStringLiteral("Der kleine Drache"), QStringLiteral("der klene drache")},
                                             {QStringLiteral("Mia Sonne"), std::nullopt}}));
    // The empty place in the second entry covers an issue that is listed without brackets behind
    // it.
    golden.add(QStringLiteral("anatomy two"),
               PromptBuilder::anatomyFixPrompt({{QStringLiteral("sechs Finger"), QStringLiteral("linke Hand")},
                                                {QStringLiteral("drei Beine"), QString()}}));
    golden.check();
}

namespace {

// Holds the arguments of four builder methods, each of which reads only part of them. The order of
// the members matters: the tests below fill objects by position, from name and description up to
// withStyleReference.
struct SubjectIn {
    QString name, description, style, textContent, kindNoun = QStringLiteral("der Ort");
    ColorMode colorMode = ColorMode::color;
    bool withStyleReference = false, containsText = false, isPlace = false;
};

} // namespace

TEST(PromptBuilderGolden, SubjectPrompts)
{
    const QList<Setter<SubjectIn>> setters{
        {"name", [](SubjectIn& i, const QString& v) { i.name = v; }},
        {"description", [](SubjectIn& i, const QString& v) { i.description = v; }},
        {"style", [](SubjectIn& i, const QString& v) { i.style = v; }},
    };
    {
        // Each block has its own golden file and its own build function. A failed ASSERT inside
        // check() leaves only check(), so the blocks after it still run.
        GoldenFile golden(QStringLiteral("character_prompt"));
        const auto build = [](const SubjectIn& i) {
            // The parameters are in alphabetical order, not in the order of the struct.
            // Description and name are both strings, so a swap would compile and show up only in
            // the golden text.
            return kBuilder.characterPrompt(i.colorMode, i.description, i.name, i.style, i.withStyleReference);
        };
        addStandardCases<SubjectIn>(golden, setters, build);
        // The fifth {} clears the default noun, which does no harm because characterPrompt() does
        // not take it.
        SubjectIn ref{QStringLiteral("Mia"), {}, {}, {}, {}, ColorMode::blackWhite, true};
        golden.add(QStringLiteral("style reference, black and white"), build(ref));
        golden.check();
    }
    {
        GoldenFile golden(QStringLiteral("entity_prompt"));
        // A copy, because the turnaround sheet block further down needs the list without
        // textContent.
        auto withText = setters;
        withText.append({"textContent", [](SubjectIn& i, const QString& v) { i.textContent = v; }});
        const auto build = [](const SubjectIn& i) {
            return kBuilder.entityPrompt(i.colorMode, i.containsText, i.description, i.isPlace, i.kindNoun, i.name,
                                         i.style, i.textContent, i.withStyleReference);
        };
        addStandardCases<SubjectIn>(golden, withText, build);
        SubjectIn place{QStringLiteral("Leuchtturm"), QStringLiteral("rot-weiß gestreift"), {}, {}, QStringLiteral("der Ort")};
        place.isPlace = true;
        golden.add(QStringLiteral("place"), build(place));
        // Used twice: first with given words, then with the words cleared but containsText still
        // on, which means that text is allowed without saying which.
        SubjectIn object{QStringLiteral("Schild"), {}, {}, QStringLiteral(" Zum Hafen "), QStringLiteral("der Gegenstand")};
        object.containsText = true;
        object.withStyleReference = true;
        golden.add(QStringLiteral("object with given text and style reference"), build(object));
        object.textContent.clear();
        golden.add(QStringLiteral("object with text allowed"), build(object));
        golden.check();
    }
    {
        GoldenFile golden(QStringLiteral("turnaround_sheet_prompt"));
        const auto build = [](const SubjectIn& i) {
            return kBuilder.turnaroundSheetPrompt(i.colorMode, i.description, i.name, i.style);
        };
        addStandardCases<SubjectIn>(golden, setters, build);
        golden.check();
    }
    {
        GoldenFile golden(QStringLiteral("style_reference_prompt"));
        // Only the style is optional here, so "everything set" and "only style" differ merely in
        // the value and its end mark.
        const QList<Setter<SubjectIn>> style{{"style", [](SubjectIn& i, const QString& v) { i.style = v; }}};
        const auto build = [](const SubjectIn& i) { return kBuilder.styleReferencePrompt(i.colorMode, i.style); };
        addStandardCases<SubjectIn>(golden, style, build);
        golden.add(QStringLiteral("black and white"),
                   kBuilder.styleReferencePrompt(ColorMode::blackWhite, QStringLiteral("Aquarell")));
        golden.check();
    }
}

TEST(PromptBuilderGolden, SpecialPagePrompts)
{
    GoldenFile golden(QStringLiteral("extra_page_prompt"));
    // The standard cases are written out because the method takes loose arguments and has to run
    // once per kind. The name of the kind goes in front, since case names must be unique within a
    // golden file.
    for (const SpecialPageKind kind : enumValues<SpecialPageKind>()) {
        const QString k = enumName(kind);
        golden.add(k + QStringLiteral(" all empty"), kBuilder.specialPagePrompt(kind, {}, ColorMode::color, {}, {}));
        // Also switches to black and white, so this section differs from the empty one in its
        // colour wording as well as its texts.
        golden.add(k + QStringLiteral(" everything set"),
                   kBuilder.specialPagePrompt(kind, QStringLiteral("  Für Oma Lotte  "), ColorMode::blackWhite,
                                              QStringLiteral(" Über mich "), QStringLiteral("  ♥  ")));
        golden.add(k + QStringLiteral(" blanks only"),
                   kBuilder.specialPagePrompt(kind, QStringLiteral("  "), ColorMode::color, QStringLiteral(" \t"),
                                              QStringLiteral(" ")));
    }
    golden.check();
}

TEST(PromptBuilderGolden, PanoramaPrompt)
{
    GoldenFile golden(QStringLiteral("panorama_prompt"));
    using In = PanoramaPromptInput;
    // The two layouts are plain placeholder texts here, which keeps this golden file independent
    // of the wording that the cover layout functions produce.
    const QList<Setter<In>> setters{
        {"title", [](In& i, const QString& v) { i.title = v; }},
        {"setting", [](In& i, const QString& v) { i.setting = v; }},
        {"characters", [](In& i, const QString& v) { i.characters = v; }},
        {"places", [](In& i, const QString& v) { i.places = v; }},
        {"elements", [](In& i, const QString& v) { i.elements = v; }},
        {"style", [](In& i, const QString& v) { i.style = v; }},
        {"coverLayout", [](In& i, const QString& v) { i.coverLayout = v; }},
        {"backLayout", [](In& i, const QString& v) { i.backLayout = v; }},
    };
    const auto build = [](const In& in) { return kBuilder.panoramaWrapPrompt(in); };
    addStandardCases<In>(golden, setters, build);
    // Text in the image is on while both layouts are empty, a combination that the setter cases do
    // not reach.
    In flags;
    flags.textInImage = true;
    flags.withStyleReference = true;
    flags.colorMode = ColorMode::blackWhite;
    golden.add(QStringLiteral("text in image and style reference"), build(flags));
    golden.check();
}

TEST(PromptBuilderGolden, CoverPrompt)
{
    GoldenFile golden(QStringLiteral("cover_prompt"));
    using In = CoverPromptInput;
    const QList<Setter<In>> setters{
        {"title", [](In& i, const QString& v) { i.title = v; }},
        {"setting", [](In& i, const QString& v) { i.setting = v; }},
        {"characters", [](In& i, const QString& v) { i.characters = v; }},
        {"places", [](In& i, const QString& v) { i.places = v; }},
        {"elements", [](In& i, const QString& v) { i.elements = v; }},
        {"style", [](In& i, const QString& v) { i.style = v; }},
        {"shotSize", [](In& i, const QString& v) { i.shotSize = v; }},
        {"dayTime", [](In& i, const QString& v) { i.dayTime = v; }},
        {"weather", [](In& i, const QString& v) { i.weather = v; }},
        {"mood", [](In& i, const QString& v) { i.mood = v; }},
        {"textLayout", [](In& i, const QString& v) { i.textLayout = v; }},
    };
    const auto build = [](const In& in) { return kBuilder.coverPrompt(in); };
    addStandardCases<In>(golden, setters, build);
    In flags;
    flags.title = QStringLiteral("Der Mondfuchs");
    flags.textInImage = true;
    flags.withStyleReference = true;
    flags.perspective = Perspective::birdsEye;
    golden.add(QStringLiteral("text in image without layout"), build(flags));
    // Nothing but the layout changes between the two cases, so comparing their sections shows what
    // a layout does to the text part of the prompt.
    flags.textLayout = QStringLiteral(" Aufbau: frei. ");
    golden.add(QStringLiteral("text in image with layout"), build(flags));
    golden.check();
}

TEST(PromptBuilderGolden, BackCoverPrompt)
{
    GoldenFile golden(QStringLiteral("back_cover_prompt"));
    using In = BackCoverPromptInput;
    const QList<Setter<In>> setters{
        {"title", [](In& i, const QString& v) { i.title = v; }},
        {"setting", [](In& i, const QString& v) { i.setting = v; }},
        {"characters", [](In& i, const QString& v) { i.characters = v; }},
        {"places", [](In& i, const QString& v) { i.places = v; }},
        {"elements", [](In& i, const QString& v) { i.elements = v; }},
        {"style", [](In& i, const QString& v) { i.style = v; }},
        {"shotSize", [](In& i, const QString& v) { i.shotSize = v; }},
        {"dayTime", [](In& i, const QString& v) { i.dayTime = v; }},
        {"weather", [](In& i, const QString& v) { i.weather = v; }},
        {"mood", [](In& i, const QString& v) { i.mood = v; }},
        {"layout", [](In& i, const QString& v) { i.layout = v; }},
    };
    const auto build = [](const In& in) { return kBuilder.backCoverPrompt(in); };
    addStandardCases<In>(golden, setters, build);
    // Title and layout stay empty although text in the image is on, so the recorded prompt shows
    // the flags without any user text.
    In flags;
    flags.textInImage = true;
    flags.withStyleReference = true;
    flags.perspective = Perspective::wideAngle;
    flags.colorMode = ColorMode::blackWhite;
    golden.add(QStringLiteral("text in image and style reference"), build(flags));
    golden.check();
}
