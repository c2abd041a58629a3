/*
 * Checks how book settings and export records are turned into JSON text and back, together with
 * the wire names, labels and paper thickness behind them. Two rules of failure run through the
 * tests: settings that are an object are accepted and unusable fields fall back one by one,
 * whereas an export record without one of its required texts is refused as a whole. Encoding is
 * compared as exact text, because key order and number format are part of what is kept.
 */
#include "services/pod/epubli_pod_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(EpubliData, DecodeFillsDefaultsAndTheHardcoverBleed)
{
    // With only the binding given, the other fields take their defaults. The cover bleed default
    // depends on the binding, 11 mm for hardcover against 3 for the others tried below, so it has
    // to be chosen after the binding is read.
    const auto hard = EpubliBookSettings::decode(uR"({"binding":"hardcover"})"_s);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->binding, BookBinding::hardcover);
    EXPECT_EQ(hard->color, PrintColor::color);
    EXPECT_EQ(hard->paper, EpubliPaper::white140);
    EXPECT_DOUBLE_EQ(hard->bleedInterior, 3.0);
    EXPECT_DOUBLE_EQ(hard->bleedCover, 11.0);

    // A negative bleed counts as missing, but 0 is a valid choice and must survive; a number
    // written as text is not converted.
    EXPECT_DOUBLE_EQ(EpubliBookSettings::decode(uR"({"bleedCover":-1})"_s)->bleedCover, 3.0);
    EXPECT_DOUBLE_EQ(EpubliBookSettings::decode(uR"({"bleedInterior":0})"_s)->bleedInterior, 0.0);
    EXPECT_DOUBLE_EQ(EpubliBookSettings::decode(uR"({"bleedInterior":"5"})"_s)->bleedInterior, 3.0);
    // "saddleStitch" is the enumerator's spelling, not the wire name "saddle_stitch", so the
    // binding falls back while color and paper are still read.
    const auto odd = EpubliBookSettings::decode(uR"({"binding":"saddleStitch","color":"bw","paper":"gloss250"})"_s);
    EXPECT_EQ(odd->binding, BookBinding::paperback);
    EXPECT_EQ(odd->color, PrintColor::blackWhite);
    EXPECT_EQ(odd->paper, EpubliPaper::gloss250);
}

TEST(EpubliData, DecodeRefusesWhatIsNoObject)
{
    // Refusal means an empty optional, which lets callers tell "no settings stored" from settings
    // made up of defaults.
    for (const QString& text : {u"[1,2]"_s, u"keine Daten"_s, QString(), u"   "_s})
        EXPECT_FALSE(EpubliBookSettings::decode(text)) << qPrintable(text);
    EXPECT_FALSE(EpubliBookSettings::decode(std::nullopt));
}

TEST(EpubliData, EncodeKeepsTheKeyOrderAndReadsBack)
{
    // None of these values is a default, so a field lost on the way would show up in the round
    // trip. The integer 0 is written as 0.0 because the bleeds are floating-point.
    EpubliBookSettings s;
    s.binding = BookBinding::saddleStitch;
    s.color = PrintColor::blackWhite;
    s.paper = EpubliPaper::cream80;
    s.bleedInterior = 0;
    s.bleedCover = 5.5;
    EXPECT_EQ(s.encode(),
              uR"({"binding":"saddle_stitch","color":"bw","paper":"cream80","bleedInterior":0.0,"bleedCover":5.5})"_s);
    EXPECT_EQ(EpubliBookSettings::decode(s.encode()), s);
}

TEST(EpubliData, WireNamesLabelsAndFallbacks)
{
    // Wire names match exactly, including case: "BW" is not "bw" and gives color. Unknown names
    // map to the same fallbacks that decode uses.
    EXPECT_EQ(epubli::bindingFromWire(u"saddle_stitch"_s), BookBinding::saddleStitch);
    EXPECT_EQ(epubli::bindingFromWire(u"saddleStitch"_s), BookBinding::paperback);
    EXPECT_EQ(epubli::colorFromWire(u"bw"_s), PrintColor::blackWhite);
    EXPECT_EQ(epubli::colorFromWire(u"BW"_s), PrintColor::color);
    EXPECT_EQ(epubli::paperTypeFromWire(u"coated"_s), PaperType::coated);
    EXPECT_EQ(epubli::paperTypeFromWire(u"x"_s), PaperType::standard);
    EXPECT_EQ(epubli::paperFromWire(u"white80"_s), EpubliPaper::white80);
    EXPECT_EQ(epubli::paperFromWire(u"white90"_s), EpubliPaper::white140);
    EXPECT_DOUBLE_EQ(epubli::caliperMm(EpubliPaper::white170), 0.2);
    EXPECT_EQ(epubli::label(BookBinding::coil), u"Ringbindung"_s);
    EXPECT_EQ(epubli::label(PrintColor::blackWhite), u"Schwarz-Weiß"_s);
    EXPECT_EQ(epubli::label(EpubliPaper::cream80), u"80–90 g cremeweiß, matt"_s);
    EXPECT_EQ(epubli::label(PaperType::coated), u"Glänzend"_s);
}

TEST(EpubliData, ExportRecordNeedsItsFourTexts)
{
    // The time is written in UTC with milliseconds, and the dash in the file names stays plain
    // UTF-8 without escapes.
    const EpubliExport record{u"fp1"_s, u"/tmp/out"_s, u"Buch – Innenteil.pdf"_s, u"Buch – Umschlag.pdf"_s,
                              DateTime::utc(2026, 3, 1, 9, 30)};
    const Json json = record.toJson();
    EXPECT_EQ(json.dump(), R"({"fp":"fp1","dir":"/tmp/out","interior":"Buch – Innenteil.pdf","cover":"Buch – Umschlag.pdf","at":"2026-03-01T09:30:00.000Z"})");
    EXPECT_EQ(EpubliExport::fromJson(json), record);

    Json noDate = json;
    noDate.erase("at");
    // Taken before parsing, since a missing or unreadable date is replaced by the current time,
    // which can then only be equal or later.
    const DateTime before = DateTime::now();
    const auto dated = EpubliExport::fromJson(noDate);
    ASSERT_TRUE(dated);
    EXPECT_FALSE(dated->at.isBefore(before));
    Json badDate = json;
    badDate["at"] = "gestern";
    EXPECT_FALSE(EpubliExport::fromJson(badDate)->at.isBefore(before));

    Json noCover = json;
    noCover.erase("cover");
    EXPECT_FALSE(EpubliExport::fromJson(noCover));
    // A number is not turned into text, so a record with a wrongly typed directory is refused like
    // one where a text is missing.
    Json numberDir = json;
    numberDir["dir"] = 3;
    EXPECT_FALSE(EpubliExport::fromJson(numberDir));
    EXPECT_FALSE(EpubliExport::fromJson(Json::array()));
}
