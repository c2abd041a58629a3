/*
 * Checks the texts about each print service and the collapsible card that shows them. Texts come
 * from the German localisation as multi-line strings, which lines() splits into single points. The
 * widget holds one inner card for the current service, and setKind() replaces it or leaves none.
 * Whether the card is open is kept in LayoutPrefs under one key, so it carries over from one
 * service to the next.
 */
#include "widgets/pod_service_info_card.h"

#include "l10n/app_localizations.h"
#include "services/settings/layout_prefs.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/constants_deployment.h"
#include "widgets/resizable_views.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& infoTexts()
{
    // Loaded on first use and kept until the process ends, so the returned reference stays valid
    // across tests.
    static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(u"de"_s);
    return *german;
}

// Each row found must contain a label named podInfoLine, since its text is read without a null
// check.
QStringList infoLines(QWidget* card, const QString& rowName)
{
    QStringList out;
    for (QWidget* row : card->findChildren<QWidget*>(rowName))
        out << row->findChild<QLabel*>(u"podInfoLine"_s)->text();
    return out;
}

} // namespace

TEST(PodServiceInfoCard, LinesAreTrimmedAndBlankOnesDropped)
{
    // Blanks at both ends go, including the carriage return before a line break, and lines left
    // empty are dropped. Four breaks therefore yield only three entries.
    EXPECT_EQ(PodServiceInfoCard::lines(u" eins \n\n  \nzwei\r\n drei"_s), (QStringList{u"eins"_s, u"zwei"_s, u"drei"_s}));
    EXPECT_TRUE(PodServiceInfoCard::lines(QString()).isEmpty());
}

TEST(PodServiceInfoCard, EveryServiceHasItsTextsAndNoneHasNone)
{
    EXPECT_FALSE(PodServiceInfoCard::textsFor(infoTexts(), PodProviderKind::none));
    // Expected numbers of strengths and weaknesses per service. A line break added or lost in a
    // translation changes the count and shows up here.
    const struct {
        PodProviderKind kind;
        int strengths;
        int weaknesses;
    } cases[] = {
        {PodProviderKind::lulu, 5, 3},
        {PodProviderKind::expresta, 4, 3},
        {PodProviderKind::epubli, 4, 2},
        {PodProviderKind::peecho, 4, 3},
    };
    for (const auto& c : cases) {
        const auto texts = PodServiceInfoCard::textsFor(infoTexts(), c.kind);
        // Stops the test when a service has no texts, because the result is dereferenced right
        // after.
        ASSERT_TRUE(texts);
        EXPECT_FALSE(texts->summary.isEmpty());
        EXPECT_EQ(PodServiceInfoCard::lines(texts->strengths).size(), c.strengths) << int(c.kind);
        EXPECT_EQ(PodServiceInfoCard::lines(texts->weaknesses).size(), c.weaknesses) << int(c.kind);
    }
    const auto epubli = PodServiceInfoCard::textsFor(infoTexts(), PodProviderKind::epubli);
    // The host name comes from the deployment constants, so the expected sentences follow a
    // changed configuration.
    const QString domain = deployment::epubliWebsiteHost();
    EXPECT_EQ(epubli->summary, u"Deutscher Self-Publishing-Dienst: Die App erzeugt die Druckdaten, bestellt und bezahlt "
                               "wird auf "_s + domain + u"."_s);
    EXPECT_EQ(PodServiceInfoCard::lines(epubli->weaknesses).first(),
              u"Keine automatische Bestellung – Hochladen und Bezahlen auf "_s + domain);
}

TEST(PodServiceInfoCard, CardFollowsTheServiceAndKeepsOneOpenFlag)
{
    uicheck::ThemeScope look;
    // Declared before the host, so the prefs outlive the card, which the host deletes as its
    // child.
    LayoutPrefs prefs;
    QWidget host;
    auto* shown = new PodServiceInfoCard(PodProviderKind::none, &prefs, &host);
    PodServiceInfoCard& card = *shown;
    host.resize(560, 400);
    host.show();
    EXPECT_FALSE(card.card());
    // isVisibleTo() asks whether the card itself is hidden relative to the host, independent of
    // whether the host is on screen.
    EXPECT_FALSE(card.isVisibleTo(&host)) << "no service, no space";

    card.setKind(PodProviderKind::lulu);
    ASSERT_TRUE(card.card());
    EXPECT_TRUE(card.isVisibleTo(&host));
    // The host has no layout, so the card gets its size by hand.
    card.resize(560, 400);
    EXPECT_EQ(card.card()->objectName(), u"podInfo-lulu"_s);
    EXPECT_TRUE(card.card()->isExpanded()) << "open by default";
    ASSERT_TRUE(card.card()->body());
    EXPECT_EQ(infoLines(card.card(), u"podInfoWeakness"_s),
              (QStringList{u"Feste Buchgrößen in Zoll – ein anderes Buchformat wird beim Bestellen angepasst"_s,
                           u"Versanddauer je nach Druckort unterschiedlich"_s, u"Support nur auf Englisch"_s}));
    saveWidgetShot(card, "pod_service_info_card");
    uicheck::expectUiClean(card, "pod_service_info_card");

    card.card()->toggle();
    // The fallback passed here is true, so a false can only come from the value that toggle()
    // stored.
    EXPECT_FALSE(prefs.flag(QString::fromLatin1(PodServiceInfoCard::kOpenKey), true));
    card.setKind(PodProviderKind::peecho);
    // The replaced card is removed by a deferred delete. Without this step it would still be a
    // child and the count at the end would be 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(card.card());
    EXPECT_EQ(card.card()->objectName(), u"podInfo-peecho"_s);
    // The new card reads the stored flag; with the default it would be open.
    EXPECT_FALSE(card.card()->isExpanded()) << "one open flag for all services";
    EXPECT_EQ(card.card()->summary(), PodServiceInfoCard::textsFor(infoTexts(), PodProviderKind::peecho)->summary);
    EXPECT_EQ(card.findChildren<CollapsibleCard*>().size(), 1) << "the old card is gone";
}
