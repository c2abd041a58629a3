#pragma once

#include "utils/user_error.h"
#include "data/repository_texts.h"

#include <QString>
#include <exception>
#include <map>
#include <optional>
#include <vector>

/// One text of the book in which a search found the query.
struct TextSearchHit {
    /// "Seite <n>" (": <title>" when the title is not blank) or "Ursprungsgeschichte".
    QString label;
    int count = 0;
    /// The surroundings of the first occurrence.
    QString snippet;

    bool operator==(const TextSearchHit&) const = default;
};

/// What a replace-all changed, for its one-level undo.
struct TextEditUndo {
    /// Scene id -> text before the replacement, in scene order.
    std::vector<std::pair<QString, QString>> previousSceneTexts;
    std::optional<QString> previousSourceStory;
};

/// A replace-all that a failing write stopped part way: the texts written
/// before the failure stay replaced, and the undo record holds exactly those.
class TextReplaceError : public UserError {
public:
    TextReplaceError(int replacedTexts, std::exception_ptr cause, const QString& causeText)
        : UserError(repositoryTexts().bookEditorReplaceAborted() + causeText), m_replacedTexts(replacedTexts),
          m_cause(std::move(cause))
    {
    }
    /// Texts (scenes and the source story) already written with the replacement.
    int replacedTexts() const { return m_replacedTexts; }
    std::exception_ptr cause() const { return m_cause; }

private:
    int m_replacedTexts = 0;
    std::exception_ptr m_cause;
};

// The literal matching rules of find and replace: the query is taken as it
// stands (no pattern characters), occurrences never overlap, and without case
// sensitivity text and query are compared in lower case.
namespace textsearch {

/// A query that is empty after trimming finds nothing.
bool isBlankQuery(const QString& query);
int countOccurrences(const QString& text, const QString& query, bool caseSensitive);
/// 25 characters either side of the first occurrence, line breaks as blanks,
/// "…" where the text was cut; empty when there is none.
QString snippet(const QString& text, const QString& query, bool caseSensitive);
/// Every occurrence replaced by `replacement` exactly as given ("$1" stays "$1").
QString replaceAll(const QString& text, const QString& query, const QString& replacement, bool caseSensitive);

} // namespace textsearch
