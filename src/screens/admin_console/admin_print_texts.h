/*
 * Gives the print admin screens their display strings through static accessors with no state, each
 * forwarding to one entry of the object that uiTexts(nullptr) returns. The lookup runs on every
 * call and yields a QString by value, so a label that was already filled keeps its old text until
 * it is set again. Arguments are handed on as received: callers format dates, amounts and ids
 * first and decide which text fits the current state. One accessor differs, turning a flag into a
 * mode word before it forwards.
 */
#pragma once

#include "widgets/widget_texts.h"

#include <QString>

/// Texts of the print-services tab and its API consoles, read from the
/// catalogue under the print tab's keys.
struct PrintAdminTexts {
    // Tab frame and loading.
    static QString statusLoadFailed(const QString& error) { return uiTexts(nullptr).adminPrintStatusLoadFailed(error); }
    static QString refresh() { return uiTexts(nullptr).adminPrintRefresh(); }
    static QString timeout() { return uiTexts(nullptr).adminPrintTimeout(); }
    static QString tabGeneral() { return uiTexts(nullptr).adminPrintTabGeneral(); }

    // General page.
    static QString servicesHeading() { return uiTexts(nullptr).adminPrintServicesHeading(); }
    static QString servicesHint() { return uiTexts(nullptr).adminPrintServicesHint(); }
    static QString info() { return uiTexts(nullptr).adminPrintInfo(); }
    // Display wording for people, not a state key. The "active", "inactive" and "missing" values
    // from printadmin::webhookState are what code compares; comparing against these catalogue
    // strings would tie logic to the wording.
    static QString active() { return uiTexts(nullptr).adminPrintActive(); }
    static QString inactive() { return uiTexts(nullptr).adminPrintInactive(); }
    static QString close() { return uiTexts(nullptr).adminPrintClose(); }
    static QString paymentHeading() { return uiTexts(nullptr).adminPrintPaymentHeading(); }
    static QString requirePayment() { return uiTexts(nullptr).adminPrintRequirePayment(); }
    static QString requirePaymentHint() { return uiTexts(nullptr).adminPrintRequirePaymentHint(); }
    static QString toggleFailed() { return uiTexts(nullptr).adminPrintToggleFailed(); }
    static QString infoLulu() { return uiTexts(nullptr).adminPrintInfoLulu(); }
    static QString infoExpresta() { return uiTexts(nullptr).adminPrintInfoExpresta(); }
    static QString infoEpubli() { return uiTexts(nullptr).adminPrintInfoEpubli(); }
    static QString infoPeecho() { return uiTexts(nullptr).adminPrintInfoPeecho(); }

    // Status cards and credentials.
    static QString configured(const QString& name) { return uiTexts(nullptr).adminPrintConfigured(name); }
    // Takes the service name as an argument, as its counterpart does, so one pair of entries can
    // serve several services. Which of the two applies is the caller's choice; no flag is read
    // here.
    static QString notConfigured(const QString& name) { return uiTexts(nullptr).adminPrintNotConfigured(name); }
    static QString sandboxMode() { return uiTexts(nullptr).adminPrintSandboxMode(); }
    static QString productionMode() { return uiTexts(nullptr).adminPrintProductionMode(); }
    // Expects a date that is already formatted. printadmin::fmtDateTime gives an empty string for
    // a missing or unreadable time, and nothing here tests for that, so the caller has to leave
    // the line out itself when there is no date.
    static QString lastChanged(const QString& date) { return uiTexts(nullptr).adminPrintLastChangedText(date); }
    // The label goes in as an argument instead of being joined to a suffix here, so the catalogue
    // entry controls the order of the words. Pass the bare label, not one that has already been
    // through this method or keepSuffix.
    static QString setSuffix(const QString& label) { return uiTexts(nullptr).adminPrintSetSuffix(label); }
    static QString keepSuffix(const QString& label) { return uiTexts(nullptr).adminPrintKeepSuffix(label); }
    static QString luluCredentials() { return uiTexts(nullptr).adminPrintLuluCredentials(); }
    // The host comes from the caller. The printadmin namespace offers separate sandbox, live and
    // portal hosts for Lulu, all plain strings, so passing the wrong one compiles and simply shows
    // up in the text.
    static QString luluCredentialsHint(const QString& host) { return uiTexts(nullptr).adminPrintLuluCredentialsHint(host); }
    static QString clientKey() { return uiTexts(nullptr).adminPrintClientKey(); }
    static QString clientSecret() { return uiTexts(nullptr).adminPrintClientSecret(); }
    static QString luluSandboxHint() { return uiTexts(nullptr).adminPrintLuluSandboxHint(); }
    static QString markupHeading() { return uiTexts(nullptr).adminPrintMarkupHeading(); }
    static QString markupHint() { return uiTexts(nullptr).adminPrintMarkupHint(); }
    // Only the label of the field. The number goes through printadmin::trimNum and markupFromText:
    // 1.5 is shown as "1.5", a typed "1,5" is read as 1.5, and a mark-up of 0 is shown as an empty
    // field, which reads back as 0.
    static QString markupPercent() { return uiTexts(nullptr).adminPrintMarkupPercent(); }
    static QString markupFixed() { return uiTexts(nullptr).adminPrintMarkupFixed(); }
    static QString markupFixedHint() { return uiTexts(nullptr).adminPrintMarkupFixedHint(); }
    static QString webhookTip() { return uiTexts(nullptr).adminPrintWebhookTip(); }
    static QString testConnection() { return uiTexts(nullptr).adminPrintTestConnection(); }
    static QString saveFirst() { return uiTexts(nullptr).adminPrintSaveFirst(); }
    static QString save() { return uiTexts(nullptr).adminPrintSave(); }
    static QString apiHeading() { return uiTexts(nullptr).adminPrintApiHeading(); }
    static QString exprestaApiHint() { return uiTexts(nullptr).adminPrintExprestaApiHint(); }
    static QString exprestaCredentials() { return uiTexts(nullptr).adminPrintExprestaCredentials(); }
    static QString exprestaCredentialsHint() { return uiTexts(nullptr).adminPrintExprestaCredentialsHint(); }
    static QString email() { return uiTexts(nullptr).adminPrintEmail(); }
    static QString apiPassword() { return uiTexts(nullptr).adminPrintApiPassword(); }
    static QString exprestaSandboxHint() { return uiTexts(nullptr).adminPrintExprestaSandboxHint(); }
    static QString sharedPricing() { return uiTexts(nullptr).adminPrintSharedPricing(); }

    // Save and test messages.
    static QString luluSaved() { return uiTexts(nullptr).adminPrintLuluSaved(); }
    static QString exprestaSaved() { return uiTexts(nullptr).adminPrintExprestaSaved(); }
    // Has no error argument, unlike saveFailed: credential saves end in a QFuture<bool>, and a
    // plain false carries no reason that could be shown. An exception does, and belongs in
    // saveFailed.
    static QString saveRefused() { return uiTexts(nullptr).adminPrintSaveRefused(); }
    static QString changeNotSaved() { return uiTexts(nullptr).adminPrintChangeNotSaved(); }
    static QString saved() { return uiTexts(nullptr).adminPrintSaved(); }
    // Takes the host to name, as sandboxOff does. The two are separate entries and neither checks
    // the host, so the accessor and its argument have to be chosen from the same flag value.
    static QString sandboxOn(const QString& host) { return uiTexts(nullptr).adminPrintSandboxOn(host); }
    static QString sandboxOff(const QString& host) { return uiTexts(nullptr).adminPrintSandboxOff(host); }
    static QString saveFailed(const QString& error) { return uiTexts(nullptr).adminPrintSaveFailed(error); }
    // Needs no argument because a connection test ends in a QFuture<void>: success brings no data,
    // and only a failure has something to report.
    static QString connectionOk() { return uiTexts(nullptr).adminPrintConnectionOk(); }
    static QString connectionFailed(const QString& error) { return uiTexts(nullptr).adminPrintConnectionFailed(error); }

    // Go-live checklist.
    static QString goLiveHeading(int done, int total) { return uiTexts(nullptr).adminPrintGoLiveHeading(done, total); }
    static QString goLiveHint() { return uiTexts(nullptr).adminPrintGoLiveHint(); }
    // First of the three points whose state is worked out rather than ticked: credentials, sandbox
    // and webhook. They match the three-element mark and subtitle arrays of the tab, so another
    // automatic point needs larger arrays as well as new texts.
    static QString goLiveCredentials() { return uiTexts(nullptr).adminPrintGoLiveCredentials(); }
    static QString goLiveCredentialsHint(const QString& host) { return uiTexts(nullptr).adminPrintGoLiveCredentialsHint(host); }
    static QString goLiveSandboxOff() { return uiTexts(nullptr).adminPrintGoLiveSandboxOff(); }
    static QString goLiveSandboxOnHint(const QString& host) { return uiTexts(nullptr).adminPrintGoLiveSandboxOnHint(host); }
    static QString goLiveSandboxOffHint() { return uiTexts(nullptr).adminPrintGoLiveSandboxOffHint(); }
    // The webhook result is an optional bool and counts as done only when it is exactly true. An
    // unset result, as before any check, therefore leaves this point open just as false does.
    static QString goLiveWebhook() { return uiTexts(nullptr).adminPrintGoLiveWebhook(); }
    static QString goLiveWebhookInactive() { return uiTexts(nullptr).adminPrintGoLiveWebhookInactive(); }
    static QString goLiveWebhookMissing() { return uiTexts(nullptr).adminPrintGoLiveWebhookMissing(); }
    static QString goLiveWebhookOther() { return uiTexts(nullptr).adminPrintGoLiveWebhookOther(); }
    static QString check() { return uiTexts(nullptr).adminPrintCheck(); }
    static QString checking() { return uiTexts(nullptr).adminPrintChecking(); }
    static QString registerWebhook() { return uiTexts(nullptr).adminPrintRegisterWebhook(); }
    static QString reactivate() { return uiTexts(nullptr).adminPrintReactivate(); }
    static QString log() { return uiTexts(nullptr).adminPrintLog(); }
    // First of four title and hint pairs for the points ticked by hand. With the three automatic
    // points they make the seven that goLiveDone counts, so adding or removing a pair also changes
    // the total passed to goLiveHeading.
    static QString manualPaymentTitle() { return uiTexts(nullptr).adminPrintManualPaymentTitle(); }
    static QString manualPaymentHint() { return uiTexts(nullptr).adminPrintManualPaymentHint(); }
    static QString manualProofTitle() { return uiTexts(nullptr).adminPrintManualProofTitle(); }
    static QString manualProofHint() { return uiTexts(nullptr).adminPrintManualProofHint(); }
    static QString manualPricesTitle() { return uiTexts(nullptr).adminPrintManualPricesTitle(); }
    static QString manualPricesHint() { return uiTexts(nullptr).adminPrintManualPricesHint(); }
    static QString manualContactTitle() { return uiTexts(nullptr).adminPrintManualContactTitle(); }
    static QString manualContactHint() { return uiTexts(nullptr).adminPrintManualContactHint(); }

    // Lulu statistics and webhook.
    static QString statsHeading() { return uiTexts(nullptr).adminPrintStatsHeading(); }
    // Expects the finished total. printadmin::statusCounts returns one count per status, so counts
    // of 5 and 3 have to be added to 8 before the call. The type is qint64 to match those counts.
    static QString statsHeadingSum(qint64 sum) { return uiTexts(nullptr).adminPrintStatsHeadingSum(sum); }
    static QString load() { return uiTexts(nullptr).adminPrintLoad(); }
    // Takes the sandbox flag itself, not a "live" flag: true selects the test environment. Passing
    // the opposite flag would label the figures with the wrong mode.
    static QString statsHint(bool sandbox)
    {
        // The two mode words are literals inserted into the catalogue text, so they stay the same
        // whatever the catalogue holds. A translated mode word would need entries of its own.
        return uiTexts(nullptr).adminPrintStatsHint(sandbox ? QStringLiteral("Sandbox") : QStringLiteral("Live"));
    }
    // Meant for a loaded but empty result. The tab keeps its counts in an optional, so an unset
    // value (nothing loaded) can be told apart from an empty list.
    static QString statsEmpty() { return uiTexts(nullptr).adminPrintStatsEmpty(); }
    static QString statsFailed(const QString& error) { return uiTexts(nullptr).adminPrintStatsFailed(error); }
    // Takes the id as text. printadmin::textOf turns a numeric JSON id such as 42 into "42" and a
    // missing one into "", which would be inserted here unchecked.
    static QString job(const QString& id) { return uiTexts(nullptr).adminPrintJob(id); }
    static QString reference(const QString& id) { return uiTexts(nullptr).adminPrintReference(id); }
    static QString webhookCheckFailed(const QString& error) { return uiTexts(nullptr).adminPrintWebhookCheckFailed(error); }
    // Both parameters are strings, so swapping them compiles without a warning. The id comes first
    // and the address second; webhookFailedBody also has its address last.
    static QString webhookActive(const QString& id, const QString& url) { return uiTexts(nullptr).adminPrintWebhookActive(id, url); }
    static QString webhookFailedTitle() { return uiTexts(nullptr).adminPrintWebhookFailedTitle(); }
    static QString webhookFailedBody(const QString& error, const QString& url) { return uiTexts(nullptr).adminPrintWebhookFailedBody(error, url); }
    static QString ok() { return uiTexts(nullptr).adminPrintOk(); }
    static QString logTitle() { return uiTexts(nullptr).adminPrintLogTitle(); }
    static QString logEmpty() { return uiTexts(nullptr).adminPrintLogEmpty(); }
    static QString logFailed(const QString& error) { return uiTexts(nullptr).adminPrintLogFailed(error); }
    // Code and attempts are strings, so numbers from a JSON answer must be converted first, for
    // example 200 to "200". Keep the order, since the compiler cannot notice a swap.
    static QString logDelivery(const QString& code, const QString& attempts) { return uiTexts(nullptr).adminPrintLogDelivery(code, attempts); }

    // Server print orders.
    static QString ordersHeading() { return uiTexts(nullptr).adminPrintOrdersHeading(); }
    static QString ordersHint() { return uiTexts(nullptr).adminPrintOrdersHint(); }
    // An answer without orders differs from an unusable one: printadmin::resultObjects gives an
    // empty list for the former and no value for an answer that is not an object.
    static QString ordersEmpty() { return uiTexts(nullptr).adminPrintOrdersEmpty(); }
    static QString ordersFailed(const QString& error) { return uiTexts(nullptr).adminPrintOrdersFailed(error); }
    static QString noAccount() { return uiTexts(nullptr).adminPrintNoAccount(); }
    static QString noStatus() { return uiTexts(nullptr).adminPrintNoStatus(); }
    // The amount is inserted as given, without rounding here. printadmin::amountText supplies the
    // two decimals with a comma, so 1234.5 arrives as "1234,50"; the currency is passed
    // separately.
    static QString paid(const QString& amount, const QString& currency) { return uiTexts(nullptr).adminPrintPaid(amount, currency); }
    static QString paypalCapture(const QString& id) { return uiTexts(nullptr).adminPrintPaypalCapture(id); }
    static QString copyOrderNumber() { return uiTexts(nullptr).adminPrintCopyOrderNumber(); }
    static QString copied() { return uiTexts(nullptr).adminPrintCopied(); }

    // PayPal.
    static QString paypalSandboxTitle() { return uiTexts(nullptr).adminPrintPaypalSandboxTitle(); }
    static QString paypalLiveTitle() { return uiTexts(nullptr).adminPrintPaypalLiveTitle(); }
    // Takes no account argument. The tab holds one configured flag for the PayPal sandbox and
    // another for live, so the caller has to test the flag of the mode being shown: with sandbox
    // on, stored live credentials alone do not count.
    static QString paypalHasCredentials() { return uiTexts(nullptr).adminPrintPaypalHasCredentials(); }
    static QString paypalMissingCredentials() { return uiTexts(nullptr).adminPrintPaypalMissingCredentials(); }
    static QString paypalSandboxHint() { return uiTexts(nullptr).adminPrintPaypalSandboxHint(); }
    static QString paypalHelp() { return uiTexts(nullptr).adminPrintPaypalHelp(); }
    static QString paypalSandboxAccount() { return uiTexts(nullptr).adminPrintPaypalSandboxAccount(); }
    static QString paypalLiveAccount() { return uiTexts(nullptr).adminPrintPaypalLiveAccount(); }
    // Carries no hint of the account, and neither does secret. Where both accounts are shown, the
    // two account headings are what tells the pairs apart.
    static QString clientId() { return uiTexts(nullptr).adminPrintClientId(); }
    static QString secret() { return uiTexts(nullptr).adminPrintSecret(); }
    static QString paypalSaved() { return uiTexts(nullptr).adminPrintPaypalSaved(); }

    // Peecho.
    static QString peechoCredentials() { return uiTexts(nullptr).adminPrintPeechoCredentials(); }
    static QString peechoCredentialsHint() { return uiTexts(nullptr).adminPrintPeechoCredentialsHint(); }
    static QString merchantKey() { return uiTexts(nullptr).adminPrintMerchantKey(); }
    static QString secretKey() { return uiTexts(nullptr).adminPrintSecretKey(); }
    static QString peechoSandboxHint() { return uiTexts(nullptr).adminPrintPeechoSandboxHint(); }
    static QString peechoWebhookHeading() { return uiTexts(nullptr).adminPrintPeechoWebhookHeading(); }
    static QString peechoWebhookHint() { return uiTexts(nullptr).adminPrintPeechoWebhookHint(); }
    static QString copyAddress() { return uiTexts(nullptr).adminPrintCopyAddress(); }
    // A separate entry from copied and apiCopied, so rewording one copy confirmation leaves the
    // other two as they are.
    static QString webhookCopied() { return uiTexts(nullptr).adminPrintWebhookCopied(); }
    static QString creditHeading() { return uiTexts(nullptr).adminPrintCreditHeading(); }
    static QString creditHint() { return uiTexts(nullptr).adminPrintCreditHint(); }
    static QString peechoSaved() { return uiTexts(nullptr).adminPrintPeechoSaved(); }

    // API console.
    static QString apiNeedsCredentials() { return uiTexts(nullptr).adminPrintApiNeedsCredentials(); }
    static QString apiCommand() { return uiTexts(nullptr).adminPrintApiCommand(); }
    static QString apiRequired(const QString& name) { return uiTexts(nullptr).adminPrintApiRequired(name); }
    static QString apiPeriod() { return uiTexts(nullptr).adminPrintApiPeriod(); }
    static QString apiSend() { return uiTexts(nullptr).adminPrintApiSend(); }
    static QString apiMissing(const QString& name) { return uiTexts(nullptr).adminPrintApiMissing(name); }
    // Unlike the failure texts that take an error string, this one has no place for details; a
    // caller that wants to show the cause must display it separately.
    static QString apiError() { return uiTexts(nullptr).adminPrintApiError(); }
    static QString apiResult() { return uiTexts(nullptr).adminPrintApiResult(); }
    static QString apiTable() { return uiTexts(nullptr).adminPrintApiTable(); }
    static QString apiJson() { return uiTexts(nullptr).adminPrintApiJson(); }
    static QString apiCopy() { return uiTexts(nullptr).adminPrintApiCopy(); }
    static QString apiCopied() { return uiTexts(nullptr).adminPrintApiCopied(); }
    static QString apiEmpty() { return uiTexts(nullptr).adminPrintApiEmpty(); }
};
