#pragma once

#include "data/app_database.h"
#include "utils/user_error.h"

#include <QString>
#include <functional>
#include <stdexcept>

/// How many subjects a recovery brought back (scene links are not counted here).
struct SubjectRecoveryResult {
    int charactersRestored = 0;
    int entitiesRestored = 0;
    int referencesRestored = 0;
    bool operator==(const SubjectRecoveryResult&) const = default;
};

/// There is no set-aside copy of the database beside the live file.
class NoBackupFoundException : public UserError {
public:
    NoBackupFoundException() : UserError(QStringLiteral("Keine Sicherungsdatei gefunden.")) {}
};

/// The working copy of a set-aside database could not be made.
class RecoveryCopyException : public UserError {
public:
    explicit RecoveryCopyException(const QString& message) : UserError(message) {}
};

/// Brings back, for one book, the characters, places and elements, reference
/// images and scene links that a set-aside copy (`<live file>.broken-<ms>`)
/// holds but the live database lacks; nothing that exists is changed. The
/// newest copy that holds the book is used, through a temporary working copy
/// (`_recovery_<uuid>.sqlite`) that is upgraded like any file and removed
/// afterwards. When anything was restored, `touchProject(bookId)` moves the
/// book's change stamp (empty: `projects.updated_at` is set to now).
/// Throws NoBackupFoundException when there is no set-aside copy.
SubjectRecoveryResult recoverSubjectsFromBackup(AppDatabase& live, const QString& bookId,
                                                const std::function<void(const QString&)>& touchProject = {});
