// Display labels of the model enums: where they differ from the models' own
// labels, the derived short and sized forms, and full coverage of every value.

#include "l10n/app_localizations_de.h"
#include "l10n/enum_labels.h"
#include "models/enum_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The function-local static builds the German catalogue on the first call and returns that same
// const object afterwards, so the tests share one instance that none of them can change.
const AppLocalizationsDe& labelsDe()
{
    static const AppLocalizationsDe catalogue;
    return catalogue;
}

// Chooses the label function from the static type of the value. The conditions depend on E, so
// branches for other enums are discarded at compile time and the value is never converted to a
// foreign type. E must be one of the enums listed below, because for another type no return
// statement is left; a new enum therefore needs its own line here. UserRole is not in the list,
// which is why the tests call UserRoleL10n directly.
template <class E>
QString display(E value)
{
// Token pasting derives the label scope from the enum name: BookStatus becomes
// BookStatusL10n::displayLabel. The expansion already ends in a semicolon, so the lines using it
// have none.
#define BILVARO_DISPLAY_CASE_(Enum)                                                                \
    if constexpr (std::is_same_v<E, Enum>)                                                         \
        return Enum##L10n::displayLabel(value, labelsDe());
    BILVARO_DISPLAY_CASE_(BookStatus)
    BILVARO_DISPLAY_CASE_(BookLanguage)
    BILVARO_DISPLAY_CASE_(PdfFormat)
    BILVARO_DISPLAY_CASE_(ImageAspect)
    BILVARO_DISPLAY_CASE_(ImageResolution)
    BILVARO_DISPLAY_CASE_(BookFont)
    BILVARO_DISPLAY_CASE_(ScenePageType)
    BILVARO_DISPLAY_CASE_(ScenePageMode)
    BILVARO_DISPLAY_CASE_(SceneLayout)
    BILVARO_DISPLAY_CASE_(SceneTextAlign)
    BILVARO_DISPLAY_CASE_(FlourishStyle)
    BILVARO_DISPLAY_CASE_(IntroEffect)
    BILVARO_DISPLAY_CASE_(SceneParticle)
    BILVARO_DISPLAY_CASE_(SceneSound)
    BILVARO_DISPLAY_CASE_(NarrationSfx)
    BILVARO_DISPLAY_CASE_(Mood)
    BILVARO_DISPLAY_CASE_(Perspective)
    BILVARO_DISPLAY_CASE_(ShotSize)
    BILVARO_DISPLAY_CASE_(DayTime)
    BILVARO_DISPLAY_CASE_(Weather)
    BILVARO_DISPLAY_CASE_(FaceExpression)
    BILVARO_DISPLAY_CASE_(EntityKind)
    BILVARO_DISPLAY_CASE_(CinemaMusic)
    BILVARO_DISPLAY_CASE_(ConsistencyVerdict)
    BILVARO_DISPLAY_CASE_(ProofSeverity)
    BILVARO_DISPLAY_CASE_(FeatureModule)
#undef BILVARO_DISPLAY_CASE_
}

// Holds finished strings rather than enum values, which lets rows of different enum types stand in
// one array.
struct LabelCase {
    QString shown; // enumText of the value, for the failure message
    QString actual;
    QString expected;
};

// Both labels are resolved here, while the table is being built. The expected text must be
// null-terminated, since fromUtf16 gets no length and reads up to the terminator.
template <class E>
LabelCase row(E value, const char16_t* expected)
{
    return {enumText(value), display(value), QString::fromUtf16(expected)};
}

// Checks that a label exists, not how it is worded. Coverage is as complete as enumValues<E>(): a
// value missing from that list is not visited.
template <class E>
void expectEveryValueLabelled()
{
    for (E v : enumValues<E>())
        EXPECT_FALSE(display(v).isEmpty()) << qPrintable(enumText(v));
}

} // namespace

TEST(EnumLabels, DisplayLabelsThatDifferFromTheModelLabels)
{
    const LabelCase cases[] = {
        row(PdfFormat::square, u"Quadratisch"),
        row(PdfFormat::childrensBook, u"Kinderbuch"),
        row(PdfFormat::epubliSquare, u"epubli quadratisch 20,5 cm"),
        row(ImageAspect::luluLandscape, u"Querformat Lulu (1,29:1) – 9 × 7 und 11 × 8,5 in"),
        row(ImageAspect::dinLandscape, u"DIN quer (1,41:1) – A4 quer"),
        row(ImageAspect::dinPortrait, u"DIN hoch (1:1,41) – A5 und A4 hoch"),
        // Print quality renders 3840 px images: 4K, as the sizes say.
        row(ImageResolution::high, u"Druckqualität (4K · hohe Qualität)"),
        // These enums carry no label of their own.
        row(ConsistencyVerdict::ok, u"Stimmig"),
        row(ConsistencyVerdict::minor, u"Kleine Abweichungen"),
        row(ConsistencyVerdict::major, u"Starke Abweichungen"),
        row(ConsistencyVerdict::absent, u"Nicht erkannt"),
        row(ProofSeverity::low, u"Gering"),
        row(ProofSeverity::medium, u"Mittel"),
        row(ProofSeverity::high, u"Wichtig"),
    };
    // EXPECT_EQ does not stop the loop, so one run reports all differing rows, each identified by
    // its enumText.
    for (const LabelCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << qPrintable(c.shown);
}

TEST(EnumLabels, EveryValueHasALabel)
{
    expectEveryValueLabelled<BookStatus>();
    expectEveryValueLabelled<BookLanguage>();
    expectEveryValueLabelled<PdfFormat>();
    expectEveryValueLabelled<ImageAspect>();
    expectEveryValueLabelled<ImageResolution>();
    expectEveryValueLabelled<BookFont>();
    expectEveryValueLabelled<ScenePageType>();
    expectEveryValueLabelled<ScenePageMode>();
    expectEveryValueLabelled<SceneLayout>();
    expectEveryValueLabelled<SceneTextAlign>();
    expectEveryValueLabelled<FlourishStyle>();
    expectEveryValueLabelled<IntroEffect>();
    expectEveryValueLabelled<SceneParticle>();
    expectEveryValueLabelled<SceneSound>();
    expectEveryValueLabelled<NarrationSfx>();
    expectEveryValueLabelled<Mood>();
    expectEveryValueLabelled<Perspective>();
    expectEveryValueLabelled<ShotSize>();
    expectEveryValueLabelled<DayTime>();
    expectEveryValueLabelled<Weather>();
    expectEveryValueLabelled<FaceExpression>();
    expectEveryValueLabelled<EntityKind>();
    expectEveryValueLabelled<CinemaMusic>();
    expectEveryValueLabelled<ConsistencyVerdict>();
    expectEveryValueLabelled<ProofSeverity>();
    expectEveryValueLabelled<FeatureModule>();
    // Roles need their own loop because display() has no branch for UserRole; the failure message
    // uses the wire name in place of enumText.
    for (UserRole role : allUserRoles())
        EXPECT_FALSE(UserRoleL10n::displayLabel(role, labelsDe()).isEmpty()) << qPrintable(wireName(role));
}

TEST(EnumLabels, DerivedForms)
{
    // The short form leaves out the bracketed part: the full label "Druckqualität (4K · hohe
    // Qualität)" shrinks to "Druckqualität".
    EXPECT_EQ(ImageResolutionL10n::displayShortLabel(ImageResolution::draft, labelsDe()), u"Entwurf"_s);
    EXPECT_EQ(ImageResolutionL10n::displayShortLabel(ImageResolution::standard, labelsDe()), u"Standard"_s);
    EXPECT_EQ(ImageResolutionL10n::displayShortLabel(ImageResolution::high, labelsDe()), u"Druckqualität"_s);

    // The sized form is the display label, a middle dot, then width by height in centimetres with
    // a decimal comma, here 21 × 14,8.
    EXPECT_EQ(PdfFormatL10n::displayLabelWithSize(PdfFormat::a5Landscape, labelsDe()), u"A5 Querformat · 21 × 14,8 cm"_s);
    EXPECT_EQ(PdfFormatL10n::displayLabelWithSize(PdfFormat::square, labelsDe()), u"Quadratisch · 20 × 20 cm"_s);
    // A custom format shows its bare name, whether the two size arguments are passed, as 150 and
    // 220 are here, or left out.
    EXPECT_EQ(PdfFormatL10n::displayLabelWithSize(PdfFormat::custom, labelsDe(), 150, 220), u"Benutzerdefiniert"_s);
    EXPECT_EQ(PdfFormatL10n::displayLabelWithSize(PdfFormat::custom, labelsDe()), u"Benutzerdefiniert"_s);

    EXPECT_EQ(EntityKindL10n::displayLabelPlural(EntityKind::place, labelsDe()), u"Orte"_s);
    EXPECT_EQ(EntityKindL10n::displayLabelPlural(EntityKind::element, labelsDe()), u"Geschichtselemente"_s);

    // Tracks beyond the five originals show their own title.
    EXPECT_EQ(CinemaMusicL10n::displayLabel(CinemaMusic::gymnopedie, labelsDe()), label(CinemaMusic::gymnopedie));
}

TEST(EnumLabels, SharedWordings)
{
    EXPECT_EQ(display(BookStatus::editing), u"Lektorat"_s);
    // Comparing two labels with each other, not with a literal, allows the wording to change as
    // long as both enums change together.
    EXPECT_EQ(display(Perspective::totale), display(ShotSize::wide));
    // The three effect enums share one text for none, while particles use "Keine", so a single
    // common label for none would fail here.
    EXPECT_EQ(display(SceneSound::none), u"Kein Effekt"_s);
    EXPECT_EQ(display(IntroEffect::none), u"Kein Effekt"_s);
    EXPECT_EQ(display(NarrationSfx::none), u"Kein Effekt"_s);
    EXPECT_EQ(display(SceneParticle::none), u"Keine"_s);
    // The language name appears in its own language even though the catalogue is German.
    EXPECT_EQ(display(BookLanguage::en), u"English"_s);
    // The role and the book status must read alike; together with the first check of this test
    // that fixes the role label as "Lektorat".
    EXPECT_EQ(UserRoleL10n::displayLabel(UserRole::lektorat, labelsDe()), display(BookStatus::editing));
    EXPECT_EQ(UserRoleL10n::displayLabel(UserRole::kinomodus, labelsDe()), u"Kinomodus"_s);
    EXPECT_EQ(display(FeatureModule::cinema), u"Kinomodus"_s);
    EXPECT_EQ(UserRoleL10n::displayLabel(UserRole::nurLesen, labelsDe()), u"Nur Lesen"_s);
}

TEST(EnumLabels, AuditActionShowsItsCode)
{
    // A known code, an unknown one and an empty string all come back unchanged. This differs from
    // AuditEntry::actionLabel(), which turns pod_order_stuck into German text.
    for (const QString& code : {u"pod_order_stuck"_s, u"some_new_action"_s, QString()}) {
        AuditEntry entry;
        entry.action = code;
        EXPECT_EQ(AuditEntryL10n::displayActionLabel(entry, labelsDe()), code);
    }
}
