#pragma once

#include "models/model_json_error.h"
#include "models/enum_names.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the AI functions and the grammar service answer. Readers are lenient
// about missing values; a value of the wrong JSON type throws ModelJsonError
// unless a reader says otherwise.

/// Token counts of one AI answer.
struct TokenUsage {
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 totalTokens = 0;

    /// None when `usage` is none or holds none of the three counts.
    static std::optional<TokenUsage> fromJson(const std::optional<Json>& usage);
    bool operator==(const TokenUsage&) const = default;
};

/// The readability note for one scene.
struct SceneReadability {
    qint64 scene = 0;
    QString ageRange;
    QString note;

    static SceneReadability fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const SceneReadability&) const = default;
};

/// The AI's readability and age assessment of a book.
struct ReadabilityReport {
    QString ageRange;
    QString readingLevel;
    double avgSentenceWords = 0;
    QString assessment;
    QStringList difficultWords;
    QStringList tips;
    QList<SceneReadability> scenes;
    QString targetAge;
    bool fitsTarget = true;
    QString targetNote;

    static ReadabilityReport fromJson(const Json& object);
    Json toJson() const;
    /// Age range, assessment, tips and scenes are all empty.
    bool isEmpty() const;
    /// German Markdown document.
    QString toMarkdown(const QString& title) const;
    bool operator==(const ReadabilityReport&) const = default;
};

#define BILVARO_PROOF_CATEGORY_VALUES(X) X(spelling) X(style) X(consistency) X(ageAppropriate) X(other)
BILVARO_ENUM(ProofCategory, other, BILVARO_PROOF_CATEGORY_VALUES)
#undef BILVARO_PROOF_CATEGORY_VALUES

#define BILVARO_PROOF_SEVERITY_VALUES(X) X(low) X(medium) X(high)
BILVARO_ENUM(ProofSeverity, medium, BILVARO_PROOF_SEVERITY_VALUES)
#undef BILVARO_PROOF_SEVERITY_VALUES

#define BILVARO_ANNOTATION_STATUS_VALUES(X) X(open) X(done) X(discarded)
BILVARO_ENUM(AnnotationStatus, open, BILVARO_ANNOTATION_STATUS_VALUES)
#undef BILVARO_ANNOTATION_STATUS_VALUES

/// An editorial note on a scene text; a scene keeps its list in `editor_notes`.
struct SceneAnnotation {
    QString id;
    QString note;
    /// The quoted passage; empty when none.
    QString quote;
    /// Character offset of the quote in the scene text; -1 for no position.
    qint64 start = -1;
    ProofCategory category = ProofCategory::other;
    AnnotationStatus status = AnnotationStatus::open;
    std::optional<DateTime> createdAt;

    static SceneAnnotation fromJson(const Json& object);
    Json toJson() const;
    /// The stored list; blank or unreadable text gives the empty list, and
    /// annotations without id or with wrongly typed values are left out.
    static QList<SceneAnnotation> decode(const std::optional<QString>& text);
    /// None for the empty list (the column is cleared).
    static std::optional<QString> encode(const QList<SceneAnnotation>& annotations);
    bool operator==(const SceneAnnotation&) const = default;
};

/// One finding of the AI proofreading.
struct ProofFinding {
    /// Number of the scene in the book.
    qint64 scene = 0;
    ProofCategory category = ProofCategory::other;
    QString quote;
    QString comment;
    QString suggestion;
    ProofSeverity severity = ProofSeverity::medium;

    /// "category|scene|quote": the identity under which resolved and dismissed
    /// findings are remembered across runs.
    QString fingerprint() const;
    ProofFinding copyWith(const QString& newSuggestion) const;
    bool operator==(const ProofFinding&) const = default;
};

/// One match of a LanguageTool grammar check.
struct LanguageToolMatch {
    qint64 offset = 0;
    qint64 length = 0;
    QString message;
    QString shortMessage;
    QStringList replacements;
    QString ruleId;
    QString categoryId;
    QString categoryName;

    static LanguageToolMatch fromJson(const Json& object);
    /// Style, redundancy, plain-English and typography matches.
    bool isStyle() const;
    bool operator==(const LanguageToolMatch&) const = default;
};

/// Settings of the grammar service.
struct LanguageToolConfig {
    static QString publicApiUrl() { return QStringLiteral("https://api.languagetool.org"); }

    QString url;
    QString username;
    QString apiKey;

    /// The trimmed url, or the public API when it is empty.
    QString effectiveUrl() const;
    bool operator==(const LanguageToolConfig&) const = default;
};

#define BILVARO_CONSISTENCY_VERDICT_VALUES(X) X(ok) X(minor) X(major) X(absent)
BILVARO_ENUM(ConsistencyVerdict, absent, BILVARO_CONSISTENCY_VERDICT_VALUES)
#undef BILVARO_CONSISTENCY_VERDICT_VALUES

/// Result of comparing one character with one scene illustration.
struct CharacterConsistencyFinding {
    qint64 scene = 0;
    QString title;
    /// The character is visible in the picture.
    bool appears = false;
    ConsistencyVerdict verdict = ConsistencyVerdict::absent;
    QString note;

    static CharacterConsistencyFinding fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const CharacterConsistencyFinding&) const = default;
};

/// An anatomical problem found in an illustration.
struct AnatomyIssue {
    QString problem;
    /// Where in the picture; may be empty.
    QString location;

    /// Issues of an answer {"issues": [...]}; other shapes and invalid JSON
    /// give none; a wrongly typed problem or location throws ModelJsonError.
    static QList<AnatomyIssue> parseList(const QString& text);
    /// "problem (location)", or the problem alone.
    QString label() const;
    bool operator==(const AnatomyIssue&) const = default;
};
