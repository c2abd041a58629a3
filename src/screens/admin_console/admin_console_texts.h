/*
 * Forwards each text of the console to the shared catalogue at the moment of the call, without a
 * widget and without storing anything, so a label that is already set keeps its wording until its
 * owner sets it again.
 */
#pragma once

#include "widgets/widget_texts.h"

#include <QString>

/// Texts of the admin console shell, issues, overview and AI usage tabs, read
/// from the catalogue under the console's keys.
struct AdminConsoleTexts {
    // The five tab labels are matched to tab positions by adminTabLabel() in the screen, so the
    // order of the functions here has no effect.
    static QString tabOverview() { return uiTexts(nullptr).adminConsoleTabOverview(); }
    static QString tabUsers() { return uiTexts(nullptr).adminConsoleTabUsers(); }
    static QString tabAiUsage() { return uiTexts(nullptr).adminConsoleTabAiUsage(); }
    static QString tabPrint() { return uiTexts(nullptr).adminConsoleTabPrint(); }
    static QString tabKeys() { return uiTexts(nullptr).adminConsoleTabKeys(); }
    // Used for more than the tooltip: when the icon font is missing, the app-bar button shows the
    // first letter of this text. That holds for the sent mails, appearance and close texts too, so
    // none of them should be empty, and different first letters keep the buttons apart.
    static QString monitoringTooltip()
    {
        return uiTexts(nullptr).adminConsoleMonitoringTooltip();
    }
    static QString sentMailsTooltip()
    {
        return uiTexts(nullptr).adminConsoleSentMailsTooltip();
    }
    static QString appearance() { return uiTexts(nullptr).adminConsoleAppearance(); }
    static QString close() { return uiTexts(nullptr).adminConsoleClose(); }

    // The number goes to the catalogue as it is, so its wording and placement are decided there.
    // The screen creates its banner only for a count above zero.
    static QString issuesBanner(qint64 count)
    {
        return uiTexts(nullptr).adminConsoleIssuesBanner(count);
    }
    static QString issuesShow() { return uiTexts(nullptr).adminConsoleIssuesShow(); }
    static QString issuesTitle() { return uiTexts(nullptr).adminConsoleIssuesTitle(); }
    static QString issuesNone() { return uiTexts(nullptr).adminConsoleIssuesNone(); }
    static QString copyEmail() { return uiTexts(nullptr).adminConsoleCopyEmail(); }
    static QString emailCopied() { return uiTexts(nullptr).adminConsoleEmailCopied(); }
    static QString resolve() { return uiTexts(nullptr).adminConsoleResolve(); }
    // Takes no error value, so the reason for a failure cannot be part of this text; the same goes
    // for saveFailed() and rateFailed().
    static QString resolveFailed() { return uiTexts(nullptr).adminConsoleResolveFailed(); }
    static QString hintPayment()
    {
        return uiTexts(nullptr).adminConsoleHintPayment();
    }
    static QString hintRejected()
    {
        return uiTexts(nullptr).adminConsoleHintRejected();
    }
    static QString hintDelayed() { return uiTexts(nullptr).adminConsoleHintDelayed(); }

    static QString overviewHeading() { return uiTexts(nullptr).adminConsoleOverviewHeading(); }
    // Serves as the tooltip of the dashboard's refresh button and, without the icon font, as its
    // visible label, so it should stay short.
    static QString refresh() { return uiTexts(nullptr).adminConsoleRefresh(); }
    static QString statUsers() { return uiTexts(nullptr).adminConsoleStatUsers(); }
    // Stands under a count of the last 30 days, as do the images and exports captions; the users
    // caption stands under the overall total. The wording has to fit those periods.
    static QString statNewUsers() { return uiTexts(nullptr).adminConsoleStatNewUsers(); }
    static QString statImages() { return uiTexts(nullptr).adminConsoleStatImages(); }
    static QString statExports() { return uiTexts(nullptr).adminConsoleStatExports(); }
    static QString activity() { return uiTexts(nullptr).adminConsoleActivity(); }
    // Labels the range buttons of the dashboard, which passes 7, 30 and 90.
    static QString days(int count) { return uiTexts(nullptr).adminConsoleDays(count); }
    // The chart's legend adds a colon and the total to the three series names, as in "name: 12",
    // so they carry no punctuation of their own.
    static QString seriesImages() { return uiTexts(nullptr).adminConsoleSeriesImages(); }
    static QString seriesExports() { return uiTexts(nullptr).adminConsoleSeriesExports(); }
    static QString seriesNewUsers() { return uiTexts(nullptr).adminConsoleSeriesNewUsers(); }
    // Shown in place of the chart when fewer than two days are there to draw, which includes an
    // empty answer.
    static QString chartEmpty() { return uiTexts(nullptr).adminConsoleChartEmpty(); }

    static QString noFlags() { return uiTexts(nullptr).adminConsoleNoFlags(); }
    static QString chipLimit() { return uiTexts(nullptr).adminConsoleChipLimit(); }
    static QString chipAnomaly() { return uiTexts(nullptr).adminConsoleChipAnomaly(); }
    static QString textTokens() { return uiTexts(nullptr).adminConsoleTextTokens(); }
    static QString today() { return uiTexts(nullptr).adminConsoleToday(); }
    static QString thresholdsHeading() { return uiTexts(nullptr).adminConsoleThresholdsHeading(); }
    static QString imagesPerDay() { return uiTexts(nullptr).adminConsoleImagesPerDay(); }
    static QString tokensPerDay() { return uiTexts(nullptr).adminConsoleTokensPerDay(); }
    static QString save() { return uiTexts(nullptr).adminConsoleSave(); }
    static QString thresholdsSaved() { return uiTexts(nullptr).adminConsoleThresholdsSaved(); }
    static QString saveFailed() { return uiTexts(nullptr).adminConsoleSaveFailed(); }
    static QString reload() { return uiTexts(nullptr).adminConsoleReload(); }
    static QString noUsage() { return uiTexts(nullptr).adminConsoleNoUsage(); }

    // None of the price texts takes an argument, so a factor, rate or currency value has to be
    // shown by the caller next to the text.
    static QString priceHeading() { return uiTexts(nullptr).adminConsolePriceHeading(); }
    static QString priceExplain()
    {
        return uiTexts(nullptr).adminConsolePriceExplain();
    }
    static QString factor() { return uiTexts(nullptr).adminConsoleFactor(); }
    static QString factorHint() { return uiTexts(nullptr).adminConsoleFactorHint(); }
    static QString currency() { return uiTexts(nullptr).adminConsoleCurrency(); }
    static QString rate() { return uiTexts(nullptr).adminConsoleRate(); }
    static QString rateAuto() { return uiTexts(nullptr).adminConsoleRateAuto(); }
    static QString rateHint() { return uiTexts(nullptr).adminConsoleRateHint(); }
    static QString autoRateTitle() { return uiTexts(nullptr).adminConsoleAutoRateTitle(); }
    static QString autoRateSubtitle()
    {
        return uiTexts(nullptr).adminConsoleAutoRateSubtitle();
    }
    static QString fetchRate() { return uiTexts(nullptr).adminConsoleFetchRate(); }
    static QString priceSaved() { return uiTexts(nullptr).adminConsolePriceSaved(); }
    static QString rateFailed() { return uiTexts(nullptr).adminConsoleRateFailed(); }
};
