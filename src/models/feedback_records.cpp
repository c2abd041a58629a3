/*
 * Turns the board's JSON into entries, comments and report contexts, and writes contexts back to
 * JSON. Texts are read strictly, so a wrongly typed one throws and the whole record fails, while
 * numbers, flags and times fall back to a default or to none. An entry reads its nested context
 * with the same rules, so a bad text in there fails the entry too.
 */
#include "models/feedback_records.h"
#include "models/json_read.h"

using namespace jsonread;

namespace {

/// Board times are shown in local time.
std::optional<DateTime> localTime(const Json& o, const char* key)
{
    const auto t = dateTime(o, key);
    return t ? std::optional<DateTime>(t->toLocal()) : std::nullopt;
}

// Leaves out the empty text as well as none, so a context field read as "" is absent after being
// written again.
void putText(Json& o, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        o[key] = value->toStdString();
}

} // namespace

FeedbackContext FeedbackContext::fromJson(const std::optional<Json>& object)
{
    if (!object || !object->is_object())
        return {};
    const Json& o = *object;
    // The values are matched to the fields by position. Most neighbours share one type, so a
    // swapped pair would still compile and fill the wrong fields.
    return {optionalText(o, "book_id"),    optionalText(o, "book_title"), optionalText(o, "scene_id"),
            optionalText(o, "scene_title"), lenientOptionalInteger(o, "scene_number"), optionalText(o, "os_version"),
            optionalText(o, "log_tail")};
}

Json FeedbackContext::toJson() const
{
    Json o = Json::object();
    putText(o, "book_id", bookId);
    putText(o, "book_title", bookTitle);
    putText(o, "scene_id", sceneId);
    putText(o, "scene_title", sceneTitle);
    // Tests whether a number is given, not its value, so scene number 0 is written too.
    if (sceneNumber)
        o["scene_number"] = *sceneNumber;
    putText(o, "os_version", osVersion);
    putText(o, "log_tail", logTail);
    return o;
}

FeedbackContext FeedbackContext::copyWith(const Changes& c) const
{
    FeedbackContext copy = *this;
    // A change that is not given falls back to the current field.
    copy.logTail = c.logTail.valueOr(logTail);
    copy.osVersion = c.osVersion.valueOr(osVersion);
    return copy;
}

FeedbackEntry FeedbackEntry::fromJson(const Json& o)
{
    FeedbackEntry e;
    e.id = text(o, "id");
    e.kind = enumFromName<FeedbackKind>(optionalText(o, "kind"));
    e.title = text(o, "title");
    e.body = text(o, "body");
    e.status = enumFromName<FeedbackStatus>(optionalText(o, "status"));
    e.adminNote = text(o, "admin_note");
    e.doneVersion = text(o, "done_version");
    e.appVersion = text(o, "app_version");
    e.platform = text(o, "platform");
    // An absent or null context leaves the entry with its default, empty one.
    if (const Json* context = member(o, "context"))
        e.context = FeedbackContext::fromJson(*context);
    e.screenshotPath = text(o, "screenshot_path");
    e.duplicateOf = optionalText(o, "duplicate_of");
    e.duplicateOfTitle = optionalText(o, "duplicate_of_title");
    e.createdAt = localTime(o, "created_at");
    e.lastActivity = localTime(o, "last_activity");
    // Also taken when last_activity is present but not a readable time; with neither, the field
    // stays none.
    if (!e.lastActivity)
        e.lastActivity = localTime(o, "updated_at");
    // Lenient, so a count sent as the text "3" gives 0 and 2.9 gives 2.
    e.commentCount = lenientInteger(o, "comment_count");
    e.mine = isTrue(o, "mine");
    e.authorEmail = optionalText(o, "author_email");
    e.votes = lenientInteger(o, "votes");
    e.voted = isTrue(o, "voted");
    return e;
}

FeedbackEntry FeedbackEntry::copyWith(const Changes& c) const
{
    FeedbackEntry copy = *this;
    copy.adminNote = c.adminNote.valueOr(adminNote);
    copy.commentCount = c.commentCount.valueOr(commentCount);
    copy.doneVersion = c.doneVersion.valueOr(doneVersion);
    copy.status = c.status.valueOr(status);
    copy.voted = c.voted.valueOr(voted);
    copy.votes = c.votes.valueOr(votes);
    return copy;
}

FeedbackComment FeedbackComment::fromJson(const Json& o)
{
    return {text(o, "id"),        text(o, "body"),
            localTime(o, "created_at"), isTrue(o, "mine"),
            optionalText(o, "author_email"), isTrue(o, "author_is_manager")};
}
