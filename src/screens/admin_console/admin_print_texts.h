#pragma once

#include <QString>

/// German texts of the print-services tab and its API consoles that are not
/// in the catalogue yet.
struct PrintAdminTexts {
    // Tab frame and loading.
    static QString statusLoadFailed(const QString& error) { return QStringLiteral("Status konnte nicht geladen werden: ") + error; }
    static QString refresh() { return QStringLiteral("Aktualisieren"); }
    static QString timeout() { return QStringLiteral("Zeitüberschreitung – der Server hat nicht innerhalb von 15 Sekunden geantwortet."); }
    static QString tabGeneral() { return QStringLiteral("Allgemein"); }

    // General page.
    static QString servicesHeading() { return QStringLiteral("Verfügbare Druckdienste"); }
    static QString servicesHint() { return QStringLiteral("Nur aktive Dienste werden in der App zur Auswahl für den Buchdruck angeboten. Über das Info-Symbol gibt es eine kurze Beschreibung mit Stärken und Schwächen."); }
    static QString info() { return QStringLiteral("Info"); }
    static QString active() { return QStringLiteral("Aktiv"); }
    static QString inactive() { return QStringLiteral("Inaktiv"); }
    static QString close() { return QStringLiteral("Schließen"); }
    static QString paymentHeading() { return QStringLiteral("Bezahlung"); }
    static QString requirePayment() { return QStringLiteral("Bezahlung per PayPal verlangen"); }
    static QString requirePaymentHint() { return QStringLiteral("Vor dem Druckauftrag muss der Verkaufspreis per PayPal bezahlt werden."); }
    static QString toggleFailed() { return QStringLiteral("Konnte den Dienst nicht umschalten"); }
    static QString infoLulu() { return QStringLiteral("Globaler Print-on-Demand-Dienst mit direkter API-Anbindung.\n\nStärken: weltweiter Versand, viele Formate/Bindungen, automatische Bestellung inkl. Preis- und Versandberechnung direkt aus der App.\nSchwächen: Preise in USD/EUR schwanken mit dem Wechselkurs; Druckqualität/Papier je nach Region unterschiedlich; englischsprachiger Support."); }
    static QString infoExpresta() { return QStringLiteral("Europäische Online-Druckerei mit API-Anbindung.\n\nStärken: gute Preise innerhalb der EU, solide Buchqualität, automatische Bestellung + Preisberechnung aus der App.\nSchwächen: kleineres Format-/Bindungsangebot als Lulu; Versand primär innerhalb Europas."); }
    static QString infoEpubli() { return QStringLiteral("Deutscher Self-Publishing-Dienst (Neopubli/CPI-Druck).\n\nStärken: sehr gute Buchqualität, ISBN & Buchhandels-Vertrieb möglich, deutschsprachiger Service.\nSchwächen: keine automatische Bestell-Schnittstelle — die App erzeugt nur die druckfertigen PDFs, Upload/Bestellung erfolgt manuell bei epubli (Vorkasse)."); }
    static QString infoPeecho() { return QStringLiteral("Niederländische Print-API mit Druckereien in ganz Europa.\n\nStärken: Softcover, Hardcover und Layflat ab einem Exemplar, Druck nah am Kunden, Buchrücken wird automatisch erzeugt, automatische Bestellung + Preisberechnung aus der App, Status per Webhook.\nSchwächen: bezahlt wird über Peecho-Guthaben, das vorab aufgeladen werden muss; keine Stornierung über die API; englischsprachiger Support."); }

    // Status cards and credentials.
    static QString configured(const QString& name) { return name + QStringLiteral(" ist eingerichtet"); }
    static QString notConfigured(const QString& name) { return name + QStringLiteral(" ist noch nicht eingerichtet"); }
    static QString sandboxMode() { return QStringLiteral("Testmodus (Sandbox)"); }
    static QString productionMode() { return QStringLiteral("Produktivmodus"); }
    static QString lastChanged(const QString& date) { return QStringLiteral(" · zuletzt geändert ") + date; }
    static QString setSuffix(const QString& label) { return label + QStringLiteral(" (gesetzt – leer = behalten)"); }
    static QString keepSuffix(const QString& label) { return label + QStringLiteral(" (gesetzt – leer lassen zum Beibehalten)"); }
    static QString luluCredentials() { return QStringLiteral("Lulu-Zugangsdaten"); }
    static QString luluCredentialsHint(const QString& host) { return QStringLiteral("Aus dem Lulu-Entwicklerportal (") + host + QStringLiteral(") → API-Keys. Die Werte werden serverseitig gespeichert und nie wieder angezeigt; leer lassen, um den vorhandenen Wert zu behalten."); }
    static QString clientKey() { return QStringLiteral("Client-Key"); }
    static QString clientSecret() { return QStringLiteral("Client-Secret"); }
    static QString luluSandboxHint() { return QStringLiteral("Gegen die Lulu-Sandbox – es entstehen keine echten Druckaufträge."); }
    static QString markupHeading() { return QStringLiteral("Verkaufspreis (Aufschlag)"); }
    static QString markupHint() { return QStringLiteral("Aufschlag auf den reinen Druck-/Versandpreis – gilt für alle Nutzer."); }
    static QString markupPercent() { return QStringLiteral("Aufschlag %"); }
    static QString markupFixed() { return QStringLiteral("Aufschlag fix"); }
    static QString markupFixedHint() { return QStringLiteral("in der Angebots-Währung"); }
    static QString webhookTip() { return QStringLiteral("Status-Webhook bei Lulu registrieren (Sandbox oder Live – je nach gespeicherten Zugangsdaten)"); }
    static QString testConnection() { return QStringLiteral("Verbindung testen"); }
    static QString saveFirst() { return QStringLiteral("Zuerst die Zugangsdaten speichern, dann die Verbindung testen."); }
    static QString save() { return QStringLiteral("Speichern"); }
    static QString apiHeading() { return QStringLiteral("API-Befehle"); }
    static QString exprestaApiHint() { return QStringLiteral("Expresta-API-Aufrufe direkt ausführen und die Rohantwort ansehen."); }
    static QString exprestaCredentials() { return QStringLiteral("Expresta-Zugangsdaten"); }
    static QString exprestaCredentialsHint() { return QStringLiteral("E-Mail + „API-Passwort\" aus dem Expresta-Konto (My data → API data). Werden serverseitig gespeichert und nie wieder angezeigt; leer lassen, um den vorhandenen Wert zu behalten."); }
    static QString email() { return QStringLiteral("E-Mail"); }
    static QString apiPassword() { return QStringLiteral("API-Passwort"); }
    static QString exprestaSandboxHint() { return QStringLiteral("Bestellungen laufen gegen den Sandbox-Endpunkt – keine echten Druckaufträge."); }
    static QString sharedPricing() { return QStringLiteral("Verkaufspreis & PayPal-Pflicht gelten gemeinsam (oben gesetzt)."); }

    // Save and test messages.
    static QString luluSaved() { return QStringLiteral("Druckdienst-Konfiguration gespeichert."); }
    static QString exprestaSaved() { return QStringLiteral("Expresta-Konfiguration gespeichert."); }
    static QString saveRefused() { return QStringLiteral("Speichern fehlgeschlagen (keine Berechtigung?)."); }
    static QString changeNotSaved() { return QStringLiteral("Änderung konnte nicht gespeichert werden."); }
    static QString saved() { return QStringLiteral("Gespeichert."); }
    static QString sandboxOn(const QString& host) { return QStringLiteral("Sandbox-Modus an – Bestellungen gehen an ") + host + QStringLiteral("."); }
    static QString sandboxOff(const QString& host) { return QStringLiteral("Sandbox-Modus aus – Bestellungen gehen an ") + host + QStringLiteral(" (echte Produktion)."); }
    static QString saveFailed(const QString& error) { return QStringLiteral("Speichern fehlgeschlagen: ") + error; }
    static QString connectionOk() { return QStringLiteral("Verbindung erfolgreich – die hinterlegten Zugangsdaten sind gültig."); }
    static QString connectionFailed(const QString& error) { return QStringLiteral("Verbindung fehlgeschlagen: ") + error; }

    // Go-live checklist.
    static QString goLiveHeading(int done, int total) { return QStringLiteral("Go-live-Checkliste (%1 von %2)").arg(done).arg(total); }
    static QString goLiveHint() { return QStringLiteral("Was vor dem ersten echten Kundendruck erledigt sein muss. Die ersten drei Punkte prüft die App, den Rest hakst du selbst ab."); }
    static QString goLiveCredentials() { return QStringLiteral("Lulu-Zugangsdaten hinterlegt"); }
    static QString goLiveCredentialsHint(const QString& host) { return QStringLiteral("Für den Live-Betrieb müssen es die Schlüssel des Produktiv-Kontos sein (") + host + QStringLiteral("), nicht die Sandbox-Schlüssel."); }
    static QString goLiveSandboxOff() { return QStringLiteral("Sandbox-Modus aus"); }
    static QString goLiveSandboxOnHint(const QString& host) { return QStringLiteral("Schalter oben ausschalten und speichern – sonst gehen Bestellungen an ") + host + QStringLiteral("."); }
    static QString goLiveSandboxOffHint() { return QStringLiteral("Bestellungen gehen an die echte Lulu-Produktion."); }
    static QString goLiveWebhook() { return QStringLiteral("Status-Webhook in dieser Umgebung registriert und aktiv"); }
    static QString goLiveWebhookInactive() { return QStringLiteral("Registriert, aber von Lulu deaktiviert – das passiert nach mehreren fehlgeschlagenen Zustellungen. Bis zur Reaktivierung kommen keine Statusmeldungen an (die App fragt dann nur beim Öffnen nach)."); }
    static QString goLiveWebhookMissing() { return QStringLiteral("In dieser Umgebung ist kein Webhook eingetragen – mit „Registrieren“ eintragen."); }
    static QString goLiveWebhookOther() { return QStringLiteral("Der Webhook ist je Umgebung (Sandbox/Live) getrennt – nach dem Umschalten auf Live einmal neu registrieren. „Protokoll“ zeigt Lulus Zustellversuche."); }
    static QString check() { return QStringLiteral("Prüfen"); }
    static QString checking() { return QStringLiteral("Prüfe …"); }
    static QString registerWebhook() { return QStringLiteral("Registrieren"); }
    static QString reactivate() { return QStringLiteral("Reaktivieren"); }
    static QString log() { return QStringLiteral("Protokoll"); }
    static QString manualPaymentTitle() { return QStringLiteral("Zahlungsmittel im Lulu-Konto hinterlegt"); }
    static QString manualPaymentHint() { return QStringLiteral("Ohne hinterlegte Karte bleibt jeder Auftrag auf UNPAID stehen und wird nie gedruckt."); }
    static QString manualProofTitle() { return QStringLiteral("Echte 1-Stück-Bestellung an mich selbst als Abnahme"); }
    static QString manualProofHint() { return QStringLiteral("Mit Live-Schlüsseln einmal den ganzen Weg gehen: Datei-Prüfung, Zahlung, Webhook-Status, Lieferung."); }
    static QString manualPricesTitle() { return QStringLiteral("Verkaufspreise, Aufschlag und Lieferzeit auf der Website abgeglichen"); }
    static QString manualPricesHint() { return QStringLiteral("Aufschlag unten, Lieferzeit in den Versandoptionen; Website nennt 5–10 Werktage."); }
    static QString manualContactTitle() { return QStringLiteral("Kontakt-E-Mail für Lulu-Rückfragen eingetragen"); }
    static QString manualContactHint() { return QStringLiteral("Lulu schreibt an die Kontaktadresse des Auftrags, z. B. bei Problemen mit den Dateien."); }

    // Lulu statistics and webhook.
    static QString statsHeading() { return QStringLiteral("Lulu-Statistik"); }
    static QString statsHeadingSum(qint64 sum) { return QStringLiteral("Lulu-Statistik (%1 Aufträge)").arg(sum); }
    static QString load() { return QStringLiteral("Laden"); }
    static QString statsHint(bool sandbox) { return QStringLiteral("Aufträge je Status direkt aus dem Lulu-Konto (alle Kunden, ") + (sandbox ? QStringLiteral("Sandbox") : QStringLiteral("Live")) + QStringLiteral(") und die neuesten Druckaufträge mit Lulus Gesamtkosten."); }
    static QString statsEmpty() { return QStringLiteral("Noch keine Druckaufträge in diesem Konto."); }
    static QString statsFailed(const QString& error) { return QStringLiteral("Statistik konnte nicht geladen werden: ") + error; }
    static QString job(const QString& id) { return QStringLiteral("Auftrag ") + id; }
    static QString reference(const QString& id) { return QStringLiteral("Referenz ") + id; }
    static QString webhookCheckFailed(const QString& error) { return QStringLiteral("Webhook-Prüfung fehlgeschlagen: ") + error; }
    static QString webhookActive(const QString& id, const QString& url) { return QStringLiteral("Webhook bei Lulu aktiv (") + id + QStringLiteral("): ") + url; }
    static QString webhookFailedTitle() { return QStringLiteral("Webhook konnte nicht registriert werden"); }
    static QString webhookFailedBody(const QString& error, const QString& url) { return error + QStringLiteral("\n\nZiel: ") + url + QStringLiteral("\n\nHinweis: In der App muss Lulu als Druckdienst ausgewählt sein, und die gespeicherten Zugangsdaten müssen zur Umgebung (Sandbox/Live) passen."); }
    static QString ok() { return QStringLiteral("OK"); }
    static QString logTitle() { return QStringLiteral("Webhook-Zustellungen (Lulu)"); }
    static QString logEmpty() { return QStringLiteral("Lulu hat noch keine Statusmeldung an den Server geschickt."); }
    static QString logFailed(const QString& error) { return QStringLiteral("Protokoll konnte nicht geladen werden: ") + error; }
    static QString logDelivery(const QString& code, const QString& attempts) { return QStringLiteral(" · HTTP ") + code + QStringLiteral(" · ") + attempts + QStringLiteral(" Versuch(e)"); }

    // Server print orders.
    static QString ordersHeading() { return QStringLiteral("Druckaufträge (Server)"); }
    static QString ordersHint() { return QStringLiteral("Von der App registrierte Bestellungen mit dem Status, den der Druckdienst per Webhook gemeldet hat (Lulu: PRINT_JOB_STATUS_CHANGED)."); }
    static QString ordersEmpty() { return QStringLiteral("Noch keine Aufträge registriert."); }
    static QString ordersFailed(const QString& error) { return QStringLiteral("Aufträge konnten nicht geladen werden: ") + error; }
    static QString noAccount() { return QStringLiteral("– (kein Konto)"); }
    static QString noStatus() { return QStringLiteral("noch kein Status"); }
    static QString paid(const QString& amount, const QString& currency) { return QStringLiteral("bezahlt ") + amount + QStringLiteral(" ") + currency; }
    static QString paypalCapture(const QString& id) { return QStringLiteral(" (PayPal ") + id + QStringLiteral(")"); }
    static QString copyOrderNumber() { return QStringLiteral("Auftragsnummer kopieren"); }
    static QString copied() { return QStringLiteral("Kopiert."); }

    // PayPal.
    static QString paypalSandboxTitle() { return QStringLiteral("PayPal läuft im Testmodus (Sandbox)"); }
    static QString paypalLiveTitle() { return QStringLiteral("PayPal läuft live – Kunden zahlen echtes Geld"); }
    static QString paypalHasCredentials() { return QStringLiteral("Zugangsdaten für dieses Konto sind hinterlegt."); }
    static QString paypalMissingCredentials() { return QStringLiteral("Für dieses Konto fehlen Client-ID und Secret – Kunden können nicht bezahlen."); }
    static QString paypalSandboxHint() { return QStringLiteral("An: Zahlungen gehen an das PayPal-Testkonto, es fließt kein Geld. Aus: echte Zahlungen über das Live-Konto. Wirkt nach dem Speichern sofort für alle Kunden."); }
    static QString paypalHelp() { return QStringLiteral("Client-ID und Secret stehen im PayPal-Entwicklerportal (developer.paypal.com) unter „Apps & Credentials“, getrennt für Sandbox und Live. Leere Felder bleiben unverändert; die Werte verlassen den Server nicht."); }
    static QString paypalSandboxAccount() { return QStringLiteral("Testkonto (Sandbox)"); }
    static QString paypalLiveAccount() { return QStringLiteral("Live-Konto"); }
    static QString clientId() { return QStringLiteral("Client-ID"); }
    static QString secret() { return QStringLiteral("Secret"); }
    static QString paypalSaved() { return QStringLiteral("PayPal-Einstellungen gespeichert"); }

    // Peecho.
    static QString peechoCredentials() { return QStringLiteral("Peecho-Zugangsdaten"); }
    static QString peechoCredentialsHint() { return QStringLiteral("Im Peecho-Dashboard unter „Settings → API“: Merchant-API-Key und Secret-Key. Test- und Live-Konto haben eigene Schlüssel und eigene Produktnummern. Leere Felder bleiben unverändert; die Werte verlassen den Server nicht."); }
    static QString merchantKey() { return QStringLiteral("Merchant-API-Key"); }
    static QString secretKey() { return QStringLiteral("Secret-Key"); }
    static QString peechoSandboxHint() { return QStringLiteral("Bestellungen gehen an die Peecho-Testumgebung (test.www.peecho.com) – dort wird nichts gedruckt und nichts abgebucht. Für den Live-Betrieb ausschalten und die Live-Schlüssel eintragen."); }
    static QString peechoWebhookHeading() { return QStringLiteral("Status-Webhook"); }
    static QString peechoWebhookHint() { return QStringLiteral("Diese Adresse im Peecho-Dashboard unter „Settings → API → Webhooks“ als „Status update URL“ eintragen. Dann kommen Statusänderungen und Sendungsverfolgung sofort in der App an."); }
    static QString copyAddress() { return QStringLiteral("Adresse kopieren"); }
    static QString webhookCopied() { return QStringLiteral("Webhook-Adresse kopiert"); }
    static QString creditHeading() { return QStringLiteral("Guthaben"); }
    static QString creditHint() { return QStringLiteral("Peecho bucht jeden Auftrag vom Guthaben des Peecho-Kontos ab (Settings → API → Credit). Reicht es nicht, schlägt die Bestellung fehl und der Auftrag bleibt unbezahlt bei Peecho stehen. Kunden zahlen vorher per PayPal, wenn das in „Allgemein“ eingeschaltet ist."); }
    static QString peechoSaved() { return QStringLiteral("Peecho-Zugangsdaten gespeichert"); }

    // API console.
    static QString apiNeedsCredentials() { return QStringLiteral("Zuerst die Zugangsdaten speichern, um die API-Konsole zu nutzen."); }
    static QString apiCommand() { return QStringLiteral("Befehl"); }
    static QString apiRequired(const QString& name) { return name + QStringLiteral(" (Pflicht)"); }
    static QString apiPeriod() { return QStringLiteral("Zeitraum"); }
    static QString apiSend() { return QStringLiteral("Absenden"); }
    static QString apiMissing(const QString& name) { return QStringLiteral("Pflichtparameter fehlt: ") + name; }
    static QString apiError() { return QStringLiteral("Fehler"); }
    static QString apiResult() { return QStringLiteral("Ergebnis"); }
    static QString apiTable() { return QStringLiteral("Tabelle"); }
    static QString apiJson() { return QStringLiteral("JSON"); }
    static QString apiCopy() { return QStringLiteral("Kopieren"); }
    static QString apiCopied() { return QStringLiteral("In die Zwischenablage kopiert."); }
    static QString apiEmpty() { return QStringLiteral("Leeres Ergebnis."); }
};
