/*
 * Gives the widgets one short static call per text, so they need neither the catalogue nor its
 * long key names. Each call asks uiTexts without a widget and returns the string by value; nothing
 * is cached here. A widget that was given a text therefore keeps it until its owner calls again.
 * Four methods take a value that the catalogue places into the sentence; the others are fixed.
 */
#pragma once

#include "widgets/widget_texts.h"

#include <QString>

/// Texts of the users and key tabs and their dialogs, read from the catalogue
/// under the users tab's keys.
struct AdminUsersTexts {
    // Users tab.
    static QString searchLabel() { return uiTexts(nullptr).adminUsersSearchLabel(); }
    // Serves as tooltip and accessible name of the export button, and as its visible text when the
    // icon font is missing, so it has to make sense on its own.
    static QString exportTooltip() { return uiTexts(nullptr).adminUsersExportTooltip(); }
    static QString newUser() { return uiTexts(nullptr).adminUsersNewUser(); }
    static QString refresh() { return uiTexts(nullptr).adminUsersRefresh(); }
    static QString roleLabel() { return uiTexts(nullptr).adminUsersRoleLabel(); }
    // Label of the role box's first entry. Its item data is empty, which the tab sends as no role
    // filter at all.
    static QString allRoles() { return uiTexts(nullptr).adminUsersAllRoles(); }
    static QString sortLabel() { return uiTexts(nullptr).adminUsersSortLabel(); }
    // This and the next three name the sort entries. They are display texts only; the values sent
    // to the backend are fixed strings in the tab and do not change with the language.
    static QString sortEmail() { return uiTexts(nullptr).adminUsersSortEmail(); }
    static QString sortCreated() { return uiTexts(nullptr).adminUsersSortCreated(); }
    static QString sortLastSeen() { return uiTexts(nullptr).adminUsersSortLastSeen(); }
    static QString sortUsage() { return uiTexts(nullptr).adminUsersSortUsage(); }
    // Expects a reason that is already fit for display, and returns the whole message shown in
    // place of the list.
    static QString errorPrefix(const QString& text) { return uiTexts(nullptr).adminUsersErrorPrefix(text); }
    // Shown for any successful load without rows, so it also appears when a search or role filter
    // matches nothing.
    static QString noUsers() { return uiTexts(nullptr).adminUsersNoUsers(); }
    static QString loadMore() { return uiTexts(nullptr).adminUsersLoadMore(); }
    // Tooltip of the blocked icon in the avatar, which exists only in the wide layout.
    static QString accountBlocked() { return uiTexts(nullptr).adminUsersAccountBlocked(); }
    // Stands in as the card's title when an account's e-mail is empty, so the card never has a
    // blank heading.
    static QString withoutEmail() { return uiTexts(nullptr).adminUsersWithoutEmail(); }
    static QString blockedSuffix() { return uiTexts(nullptr).adminUsersBlockedSuffix(); }
    static QString historyTooltip() { return uiTexts(nullptr).adminUsersHistoryTooltip(); }
    static QString csvDialogTitle() { return uiTexts(nullptr).adminUsersCsvDialogTitle(); }
    // Goes to the file chooser unchanged as its filter, so the catalogue entry has to be in the
    // form the chooser understands, in every language.
    static QString csvFilter() { return uiTexts(nullptr).adminUsersCsvFilter(); }
    // Fallback reason for an export whose write failed without a text of its own; it is inserted
    // into the export's failure message.
    static QString fileNotWritable() { return uiTexts(nullptr).adminUsersFileNotWritable(); }

    // New user dialog.
    static QString newUserIntro()
    {
        return uiTexts(nullptr).adminUsersNewUserIntro();
    }
    static QString emailLabel() { return uiTexts(nullptr).adminUsersEmailLabel(); }
    static QString passwordLabel() { return uiTexts(nullptr).adminUsersPasswordLabel(); }
    static QString copy() { return uiTexts(nullptr).adminUsersCopy(); }
    static QString newPassword() { return uiTexts(nullptr).adminUsersNewPassword(); }
    static QString passwordCopied() { return uiTexts(nullptr).adminUsersPasswordCopied(); }
    static QString cancel() { return uiTexts(nullptr).adminUsersCancel(); }
    static QString create() { return uiTexts(nullptr).adminUsersCreate(); }
    // The five reasons take no argument: picking the one that fits a failure is up to the caller,
    // and no detail of the failure can be passed in.
    static QString reasonEmailExists() { return uiTexts(nullptr).adminUsersReasonEmailExists(); }
    static QString reasonInvalidEmail() { return uiTexts(nullptr).adminUsersReasonInvalidEmail(); }
    static QString reasonWeakPassword() { return uiTexts(nullptr).adminUsersReasonWeakPassword(); }
    static QString reasonForbidden() { return uiTexts(nullptr).adminUsersReasonForbidden(); }
    static QString reasonNotDeployed() { return uiTexts(nullptr).adminUsersReasonNotDeployed(); }

    // Edit and history dialogs.
    static QString blockedTitle() { return uiTexts(nullptr).adminUsersBlockedTitle(); }
    static QString blockedSubtitle()
    {
        return uiTexts(nullptr).adminUsersBlockedSubtitle();
    }
    static QString testerTitle() { return uiTexts(nullptr).adminUsersTesterTitle(); }
    static QString testerSubtitle() { return uiTexts(nullptr).adminUsersTesterSubtitle(); }
    static QString save() { return uiTexts(nullptr).adminUsersSave(); }
    static QString saveFailed() { return uiTexts(nullptr).adminUsersSaveFailed(); }
    static QString confirmRoleTitle() { return uiTexts(nullptr).adminUsersConfirmRoleTitle(); }
    static QString confirmRoleAction() { return uiTexts(nullptr).adminUsersConfirmRoleAction(); }
    // Takes the role's label as the reader should see it, since it becomes part of the sentence; a
    // wire name would show up as it is.
    static QString confirmRoleBody(const QString& roleLabel)
    {
        return uiTexts(nullptr).adminUsersConfirmRoleBody(roleLabel);
    }
    static QString close() { return uiTexts(nullptr).adminUsersClose(); }
    static QString tabImages() { return uiTexts(nullptr).adminUsersTabImages(); }
    static QString tabExports() { return uiTexts(nullptr).adminUsersTabExports(); }
    static QString unitImages() { return uiTexts(nullptr).adminUsersUnitImages(); }
    static QString unitExports() { return uiTexts(nullptr).adminUsersUnitExports(); }
    static QString noUsage() { return uiTexts(nullptr).adminUsersNoUsage(); }

    // Central OpenAI keys.
    static QString keysTitle() { return uiTexts(nullptr).adminUsersKeysTitle(); }
    static QString keysIntro()
    {
        return uiTexts(nullptr).adminUsersKeysIntro();
    }
    static QString newKeyHeading() { return uiTexts(nullptr).adminUsersNewKeyHeading(); }
    static QString keyLabelField() { return uiTexts(nullptr).adminUsersKeyLabelField(); }
    static QString keyLabelHint() { return uiTexts(nullptr).adminUsersKeyLabelHint(); }
    // The prefix is handed on to the catalogue and becomes part of the field's label; nothing here
    // checks a key against it.
    static QString keyField(const QString& prefix) { return uiTexts(nullptr).adminUsersKeyField(prefix); }
    static QString activateNow() { return uiTexts(nullptr).adminUsersActivateNow(); }
    static QString add() { return uiTexts(nullptr).adminUsersAdd(); }
    static QString storedKeys() { return uiTexts(nullptr).adminUsersStoredKeys(); }
    static QString noKeys() { return uiTexts(nullptr).adminUsersNoKeys(); }
    static QString activeKey() { return uiTexts(nullptr).adminUsersActiveKey(); }
    static QString makeActive() { return uiTexts(nullptr).adminUsersMakeActive(); }
    // Takes no name, unlike deleteQuestion below, which inserts the name it is given as it stands;
    // an empty name is not replaced there.
    static QString withoutLabel() { return uiTexts(nullptr).adminUsersWithoutLabel(); }
    static QString activeSuffix() { return uiTexts(nullptr).adminUsersActiveSuffix(); }
    static QString deleteLabel() { return uiTexts(nullptr).adminUsersDeleteLabel(); }
    static QString keyAdded() { return uiTexts(nullptr).adminUsersKeyAdded(); }
    static QString keyNotSaved() { return uiTexts(nullptr).adminUsersKeyNotSaved(); }
    static QString keyActivated() { return uiTexts(nullptr).adminUsersKeyActivated(); }
    static QString deleteTitle() { return uiTexts(nullptr).adminUsersDeleteTitle(); }
    // Returns only the question. Title and button text come from separate calls, so a dialog has
    // to combine them itself.
    static QString deleteQuestion(const QString& name)
    {
        return uiTexts(nullptr).adminUsersDeleteQuestion(name);
    }
    static QString keyDeleted() { return uiTexts(nullptr).adminUsersKeyDeleted(); }
};
