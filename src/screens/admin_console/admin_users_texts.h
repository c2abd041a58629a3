#pragma once

#include <QString>

/// German texts of the users and key tabs and their dialogs that the text
/// catalogue does not hold yet.
struct AdminUsersTexts {
    // Users tab.
    static QString searchLabel() { return QStringLiteral("Nach E-Mail suchen"); }
    static QString exportTooltip() { return QStringLiteral("Gefilterte Liste als CSV exportieren"); }
    static QString newUser() { return QStringLiteral("Benutzer anlegen"); }
    static QString refresh() { return QStringLiteral("Aktualisieren"); }
    static QString roleLabel() { return QStringLiteral("Rolle"); }
    static QString allRoles() { return QStringLiteral("Alle Rollen"); }
    static QString sortLabel() { return QStringLiteral("Gruppierung"); }
    static QString sortEmail() { return QStringLiteral("E-Mail"); }
    static QString sortCreated() { return QStringLiteral("Neueste zuerst"); }
    static QString sortLastSeen() { return QStringLiteral("Zuletzt aktiv"); }
    static QString sortUsage() { return QStringLiteral("Bildverbrauch"); }
    static QString errorPrefix(const QString& text) { return QStringLiteral("Fehler: ") + text; }
    static QString noUsers() { return QStringLiteral("Keine Benutzer gefunden."); }
    static QString loadMore() { return QStringLiteral("Mehr laden"); }
    static QString accountBlocked() { return QStringLiteral("Konto gesperrt"); }
    static QString withoutEmail() { return QStringLiteral("(ohne E-Mail)"); }
    static QString blockedSuffix() { return QStringLiteral(" · gesperrt"); }
    static QString historyTooltip() { return QStringLiteral("Verbrauchshistorie dieses Kontos"); }
    static QString csvDialogTitle() { return QStringLiteral("Benutzerliste als CSV speichern"); }
    static QString csvFilter() { return QStringLiteral("CSV-Dateien (*.csv)"); }
    static QString fileNotWritable() { return QStringLiteral("Die Datei konnte nicht geschrieben werden."); }

    // New user dialog.
    static QString newUserIntro()
    {
        return QStringLiteral("Legt ein Konto von Hand an – z. B. einen Demo-Zugang für die Google-Play-Prüfung. "
                              "Das Konto ist sofort nutzbar (keine E-Mail-Bestätigung nötig).");
    }
    static QString emailLabel() { return QStringLiteral("E-Mail-Adresse"); }
    static QString passwordLabel() { return QStringLiteral("Passwort"); }
    static QString copy() { return QStringLiteral("Kopieren"); }
    static QString newPassword() { return QStringLiteral("Neues Passwort erzeugen"); }
    static QString passwordCopied() { return QStringLiteral("Passwort kopiert."); }
    static QString cancel() { return QStringLiteral("Abbrechen"); }
    static QString create() { return QStringLiteral("Anlegen"); }
    static QString reasonEmailExists() { return QStringLiteral("Diese E-Mail-Adresse hat bereits ein Konto."); }
    static QString reasonInvalidEmail() { return QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben."); }
    static QString reasonWeakPassword() { return QStringLiteral("Das Passwort muss mindestens 8 Zeichen haben."); }
    static QString reasonForbidden() { return QStringLiteral("Keine Berechtigung zum Anlegen von Konten."); }
    static QString reasonNotDeployed() { return QStringLiteral("Die Funktion „admin-create-user\" ist noch nicht deployt."); }

    // Edit and history dialogs.
    static QString blockedTitle() { return QStringLiteral("Konto gesperrt"); }
    static QString blockedSubtitle()
    {
        return QStringLiteral("Gesperrte Konten können keinerlei KI-Funktionen nutzen und nichts exportieren "
                              "(z. B. bei Missbrauch/Rückbuchung).");
    }
    static QString testerTitle() { return QStringLiteral("Tester"); }
    static QString testerSubtitle() { return QStringLiteral("Darf in der App Feedback einreichen und Vorschläge hochvoten."); }
    static QString save() { return QStringLiteral("Speichern"); }
    static QString saveFailed() { return QStringLiteral("Speichern fehlgeschlagen."); }
    static QString confirmRoleTitle() { return QStringLiteral("Rolle bestätigen"); }
    static QString confirmRoleAction() { return QStringLiteral("Rolle vergeben"); }
    static QString confirmRoleBody(const QString& roleLabel)
    {
        return QStringLiteral("Soll dieses Konto wirklich die Rolle „%1“ erhalten? Es kann dann andere Konten "
                              "verwalten.")
            .arg(roleLabel);
    }
    static QString close() { return QStringLiteral("Schließen"); }
    static QString tabImages() { return QStringLiteral("Bildverbrauch"); }
    static QString tabExports() { return QStringLiteral("Exporte"); }
    static QString unitImages() { return QStringLiteral("Bilder"); }
    static QString unitExports() { return QStringLiteral("Exporte"); }
    static QString noUsage() { return QStringLiteral("Kein protokollierter Verbrauch in den letzten 60 Tagen."); }

    // Central OpenAI keys.
    static QString keysTitle() { return QStringLiteral("OpenAI-Schlüssel (Direktzugriff)"); }
    static QString keysIntro()
    {
        return QStringLiteral("Zentral hinterlegte OpenAI-Schlüssel für den direkten API-Zugriff der App. Genau ein "
                              "Schlüssel ist aktiv. Achtung: der aktive Schlüssel wird an angemeldete Apps "
                              "ausgeliefert und ist dort auslesbar — nur für vertrauenswürdige/eigene Schlüssel "
                              "verwenden.");
    }
    static QString newKeyHeading() { return QStringLiteral("Neuen Schlüssel hinterlegen"); }
    static QString keyLabelField() { return QStringLiteral("Bezeichnung (optional)"); }
    static QString keyLabelHint() { return QStringLiteral("z. B. Produktion, Test …"); }
    static QString keyField(const QString& prefix) { return QStringLiteral("OpenAI-Schlüssel (%1…)").arg(prefix); }
    static QString activateNow() { return QStringLiteral("Direkt als aktiv setzen"); }
    static QString add() { return QStringLiteral("Hinzufügen"); }
    static QString storedKeys() { return QStringLiteral("Hinterlegte Schlüssel"); }
    static QString noKeys() { return QStringLiteral("Noch keine Schlüssel hinterlegt."); }
    static QString activeKey() { return QStringLiteral("Aktiver Schlüssel"); }
    static QString makeActive() { return QStringLiteral("Als aktiv setzen"); }
    static QString withoutLabel() { return QStringLiteral("(ohne Bezeichnung)"); }
    static QString activeSuffix() { return QStringLiteral("  ·  aktiv"); }
    static QString deleteLabel() { return QStringLiteral("Löschen"); }
    static QString keyAdded() { return QStringLiteral("Schlüssel hinzugefügt"); }
    static QString keyNotSaved() { return QStringLiteral("Konnte den Schlüssel nicht speichern"); }
    static QString keyActivated() { return QStringLiteral("Aktiver Schlüssel gewechselt"); }
    static QString deleteTitle() { return QStringLiteral("Schlüssel löschen"); }
    static QString deleteQuestion(const QString& name)
    {
        return QStringLiteral("Den Schlüssel „") + name + QStringLiteral("\" wirklich löschen?");
    }
    static QString keyDeleted() { return QStringLiteral("Schlüssel gelöscht"); }
};
