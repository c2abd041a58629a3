#pragma once

#include <QString>

/// German texts of the admin console shell, issues, overview and AI usage
/// tabs that the catalogue does not hold yet.
struct AdminConsoleTexts {
    static QString tabOverview() { return QStringLiteral("Übersicht"); }
    static QString tabUsers() { return QStringLiteral("Benutzer"); }
    static QString tabAiUsage() { return QStringLiteral("KI-Verbrauch"); }
    static QString tabPrint() { return QStringLiteral("Druckdienst"); }
    static QString tabKeys() { return QStringLiteral("OpenAI-Schlüssel"); }
    static QString monitoringTooltip()
    {
        return QStringLiteral("Server-Monitoring – Datenbank, Speicher, Funktionen und Fehler");
    }
    static QString sentMailsTooltip()
    {
        return QStringLiteral("Versendete E-Mails – alle Mails an Kunden, gruppiert nach Empfänger");
    }
    static QString appearance() { return QStringLiteral("Darstellung"); }
    static QString close() { return QStringLiteral("Schließen"); }

    static QString issuesBanner(qint64 count)
    {
        return count == 1 ? QStringLiteral("1 offener Fall braucht deine Aufmerksamkeit – bitte prüfen.")
                          : QStringLiteral("%1 offene Fälle brauchen deine Aufmerksamkeit – bitte prüfen.").arg(count);
    }
    static QString issuesShow() { return QStringLiteral("Anzeigen"); }
    static QString issuesTitle() { return QStringLiteral("Offene Fälle"); }
    static QString issuesNone() { return QStringLiteral("Keine offenen Fälle."); }
    static QString copyEmail() { return QStringLiteral("E-Mail kopieren"); }
    static QString emailCopied() { return QStringLiteral("E-Mail kopiert."); }
    static QString resolve() { return QStringLiteral("Erledigt"); }
    static QString resolveFailed() { return QStringLiteral("Konnte nicht als erledigt markiert werden."); }
    static QString hintPayment()
    {
        return QStringLiteral(
            "→ Lulu-Konto: Zahlungsmittel hinterlegt? Auftrag im Lulu-Dashboard bezahlen, sonst wird nichts gedruckt.");
    }
    static QString hintRejected()
    {
        return QStringLiteral("→ Grund bei Lulu prüfen (Dateien/Format), Kunden informieren, ggf. Zahlung erstatten.");
    }
    static QString hintDelayed() { return QStringLiteral("→ Produktion verzögert – bei Lulu nachfragen."); }

    static QString overviewHeading() { return QStringLiteral("Geschäftsüberblick"); }
    static QString refresh() { return QStringLiteral("Aktualisieren"); }
    static QString statUsers() { return QStringLiteral("Konten"); }
    static QString statNewUsers() { return QStringLiteral("davon neu (30 T.)"); }
    static QString statImages() { return QStringLiteral("Bilder (30 T.)"); }
    static QString statExports() { return QStringLiteral("Exporte (30 T.)"); }
    static QString activity() { return QStringLiteral("Aktivität"); }
    static QString days(int count) { return QStringLiteral("%1 T.").arg(count); }
    static QString seriesImages() { return QStringLiteral("KI-Bilder"); }
    static QString seriesExports() { return QStringLiteral("Exporte"); }
    static QString seriesNewUsers() { return QStringLiteral("Neue Konten"); }
    static QString chartEmpty() { return QStringLiteral("Noch keine Daten für diesen Zeitraum."); }

    static QString noFlags() { return QStringLiteral("Keine Auffälligkeiten"); }
    static QString chipLimit() { return QStringLiteral("Grenze"); }
    static QString chipAnomaly() { return QStringLiteral("Anomalie"); }
    static QString textTokens() { return QStringLiteral("Text-Token"); }
    static QString today() { return QStringLiteral("heute"); }
    static QString thresholdsHeading() { return QStringLiteral("Alarm-Schwellen (pro Tag, 0 = aus)"); }
    static QString imagesPerDay() { return QStringLiteral("Bilder / Tag"); }
    static QString tokensPerDay() { return QStringLiteral("Text-Token / Tag"); }
    static QString save() { return QStringLiteral("Speichern"); }
    static QString thresholdsSaved() { return QStringLiteral("Alarm-Schwellen gespeichert."); }
    static QString saveFailed() { return QStringLiteral("Speichern fehlgeschlagen."); }
    static QString reload() { return QStringLiteral("Erneut laden"); }
    static QString noUsage() { return QStringLiteral("Kein KI-Verbrauch im gewählten Zeitraum."); }

    static QString priceHeading() { return QStringLiteral("KI-Preis (Anzeige beim Nutzer)"); }
    static QString priceExplain()
    {
        return QStringLiteral("Angezeigte KI-Kosten = OpenAI-Kosten × Faktor × USD-Kurs, in der gewählten Währung. "
                              "Faktor 1 = ohne Aufschlag.");
    }
    static QString factor() { return QStringLiteral("Faktor (Marge)"); }
    static QString factorHint() { return QStringLiteral("z. B. 1,5"); }
    static QString currency() { return QStringLiteral("Währung"); }
    static QString rate() { return QStringLiteral("USD→Währung Kurs"); }
    static QString rateAuto() { return QStringLiteral("USD→Währung Kurs (autom.)"); }
    static QString rateHint() { return QStringLiteral("z. B. 0,92"); }
    static QString autoRateTitle() { return QStringLiteral("Kurs täglich automatisch beziehen"); }
    static QString autoRateSubtitle()
    {
        return QStringLiteral("Jeder Client holt den USD→Währung-Kurs einmal pro Tag aus dem Internet (Frankfurter/EZB). "
                              "Der eingetragene Kurs dient nur als Rückfall.");
    }
    static QString fetchRate() { return QStringLiteral("Kurs jetzt abrufen"); }
    static QString priceSaved() { return QStringLiteral("KI-Preis gespeichert."); }
    static QString rateFailed() { return QStringLiteral("Kurs konnte nicht abgerufen werden."); }
};
