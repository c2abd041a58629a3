/*
 * Checks how optional picture choices are read from stored JSON text, changed by copying, and
 * written back. The main table runs each text through tryDecode() and encode(), which separates
 * unusable text from a valid but empty choice. The other tests cover an empty style text, the
 * clear flags of copyWith() and JSON that is no object.
 */
#include "models/prompt_choices.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    std::optional<QString> stored;
    /// None: tryDecode answers none.
    std::optional<QString> reencoded;
};

} // namespace

// Stored text → decoded value → text written back ("" stands for the empty value, whose encode() is none).
TEST(PromptChoicesTest, StoredTextRoundTripsTable)
{
    // A bad enum name leaves its field absent; it does not take the enum's fallback. "Happy"
    // therefore gives an empty value, where enumFromName<Mood> would answer happy. Bad fields do
    // not spoil the object, but a text that is no JSON object gives none.
    const std::vector<DecodeCase> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"[]", std::nullopt},
        {"42", std::nullopt},
        {"{mood", std::nullopt},
        {"{}", ""},
        // Keys come back in field order: perspective before mood.
        {R"({"mood":"happy","perspective":"frogsEye"})", R"({"perspective":"frogsEye","mood":"happy"})"},
        // Wire names are exact; numbers and other kinds are absent.
        {R"({"mood":"Happy"})", ""},
        {R"({"mood":3})", ""},
        {R"({"mood":null,"weather":"snowy"})", R"({"weather":"snowy"})"},
        {R"({"style":42})", ""},
        {R"({"style":""})", R"({"style":""})"},
        // Unknown keys are dropped.
        {R"({"colour":"red","dayTime":"night"})", R"({"dayTime":"night"})"},
        // Each field reads only its own enum: "sad" is a mood and an expression.
        {R"({"expression":"sad","mood":"sad"})", R"({"mood":"sad","expression":"sad"})"},
        {R"({"expression":"happy"})", ""},
        {R"({"textSpace":"left","shotSize":"wide","style":"Aquarell"})",
         R"({"shotSize":"wide","textSpace":"left","style":"Aquarell"})"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<null>").toStdString());
        const auto decoded = PromptChoices::tryDecode(c.stored);
        // Must stop on a mismatch, since the code below dereferences both optionals.
        ASSERT_EQ(decoded.has_value(), c.reencoded.has_value());
        if (!decoded)
            continue;
        if (c.reencoded->isEmpty()) {
            EXPECT_TRUE(decoded->isEmpty());
            EXPECT_EQ(decoded->encode(), std::nullopt);
        } else {
            EXPECT_EQ(decoded->encode(), c.reencoded);
        }
    }
}

TEST(PromptChoicesTest, EmptyStyleTextIsPresent)
{
    const auto c = PromptChoices::tryDecode(QStringLiteral(R"({"style":""})"));
    ASSERT_TRUE(c);
    // Qt treats a null and an empty QString as equal, so this proves that the style is present and
    // has no text.
    EXPECT_EQ(c->style, QString());
    EXPECT_FALSE(c->isEmpty());
}

TEST(PromptChoicesTest, CopyWithClearWinsAndTextSpaceStays)
{
    PromptChoices base;
    base.mood = Mood::happy;
    base.textSpace = TextSpace::left;
    base.style = QStringLiteral("Bleistift");

    EXPECT_EQ(base.copyWith(), base);
    // The flag beats the value passed beside it, so cozy is ignored and mood ends up unset.
    const PromptChoices cleared = base.copyWith({.mood = Mood::cozy, .clearMood = true});
    EXPECT_EQ(cleared.mood, std::nullopt);
    EXPECT_EQ(cleared.textSpace, TextSpace::left);

    // Fields that are not mentioned keep their old value, so happy survives, while the cleared
    // style also loses its key in the encoded text.
    const PromptChoices changed = base.copyWith({.perspective = Perspective::birdsEye, .clearStyle = true});
    EXPECT_EQ(changed.perspective, Perspective::birdsEye);
    EXPECT_EQ(changed.mood, Mood::happy);
    EXPECT_EQ(changed.style, std::nullopt);
    EXPECT_EQ(changed.textSpace, TextSpace::left);
    EXPECT_EQ(changed.encode(), QStringLiteral(R"({"perspective":"birdsEye","mood":"happy","textSpace":"left"})"));
}

TEST(PromptChoicesTest, FromJsonOfNonObjectIsEmpty)
{
    // fromJson() has no way to answer none, so an array gives an empty value here, while
    // tryDecode() rejects the text "[]".
    EXPECT_TRUE(PromptChoices::fromJson(Json::array()).isEmpty());
    EXPECT_TRUE(PromptChoices::fromJson(Json("x")).isEmpty());
}
