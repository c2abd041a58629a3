#pragma once

#include "models/model_json_error.h"
#include "models/enum_names.h"
#include "utils/date_time.h"
#include "utils/json.h"
#include "utils/value.h"

#include <QString>
#include <optional>

// Records of the tester feedback board. Wire names equal the value names.

#define BILVARO_FEEDBACK_KIND_VALUES(X) X(bug) X(idea)
BILVARO_ENUM(FeedbackKind, idea, BILVARO_FEEDBACK_KIND_VALUES)
#undef BILVARO_FEEDBACK_KIND_VALUES

#define BILVARO_FEEDBACK_STATUS_VALUES(X) X(open) X(planned) X(done) X(rejected)
BILVARO_ENUM(FeedbackStatus, open, BILVARO_FEEDBACK_STATUS_VALUES)
#undef BILVARO_FEEDBACK_STATUS_VALUES

/// Where an entry was reported from; every field may be none.
struct FeedbackContext {
    std::optional<QString> bookId;
    std::optional<QString> bookTitle;
    std::optional<QString> sceneId;
    std::optional<QString> sceneTitle;
    std::optional<qint64> sceneNumber;
    /// The operating system's version.
    std::optional<QString> osVersion;
    /// The end of the in-memory debug log, attached to bug reports.
    std::optional<QString> logTail;

    struct Changes {
        Value<std::optional<QString>> logTail;
        Value<std::optional<QString>> osVersion;
    };

    /// None or a non-object gives the empty context.
    static FeedbackContext fromJson(const std::optional<Json>& object);
    /// Only what is set; the empty context gives an empty object.
    Json toJson() const;
    bool hasBook() const { return bookId && !bookId->isEmpty(); }
    bool hasScene() const { return sceneId && !sceneId->isEmpty(); }
    FeedbackContext copyWith(const Changes& changes) const;
    bool operator==(const FeedbackContext&) const = default;
};

/// One entry of the feedback board.
struct FeedbackEntry {
    QString id;
    FeedbackKind kind = FeedbackKind::idea;
    QString title;
    QString body;
    FeedbackStatus status = FeedbackStatus::open;
    /// The administrator's answer.
    QString adminNote;
    /// The app version that contains the change.
    QString doneVersion;
    /// The version the entry was reported from.
    QString appVersion;
    QString platform;
    FeedbackContext context;
    /// Object path in the backend's feedback storage.
    QString screenshotPath;
    std::optional<QString> duplicateOf;
    std::optional<QString> duplicateOfTitle;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> lastActivity;
    qint64 commentCount = 0;
    /// The signed-in user wrote it.
    bool mine = false;
    std::optional<QString> authorEmail;
    qint64 votes = 0;
    /// The signed-in user has voted.
    bool voted = false;

    struct Changes {
        Value<QString> adminNote;
        Value<qint64> commentCount;
        Value<QString> doneVersion;
        Value<FeedbackStatus> status;
        Value<bool> voted;
        Value<qint64> votes;
    };

    /// Throws ModelJsonError when a text key holds another type.
    static FeedbackEntry fromJson(const Json& object);
    bool isDuplicate() const { return duplicateOf && !duplicateOf->isEmpty(); }
    bool hasScreenshot() const { return !screenshotPath.isEmpty(); }
    FeedbackEntry copyWith(const Changes& changes) const;
    bool operator==(const FeedbackEntry&) const = default;
};

/// One comment on a feedback entry.
struct FeedbackComment {
    QString id;
    QString body;
    std::optional<DateTime> createdAt;
    bool mine = false;
    std::optional<QString> authorEmail;
    /// The author manages the board.
    bool authorIsManager = false;

    static FeedbackComment fromJson(const Json& object);
    bool operator==(const FeedbackComment&) const = default;
};
