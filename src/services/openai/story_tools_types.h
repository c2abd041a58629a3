#pragma once

#include "models/ai_records.h"
#include "models/enum_names.h"
#include "utils/user_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <stdexcept>

/// The system and user prompt of one request, passed on unchanged.
struct PromptPair {
    QString system;
    QString user;
    bool operator==(const PromptPair&) const = default;
};

/// One subject found in a story.
struct SubjectSuggestion {
    QString name;
    QString description;
    bool operator==(const SubjectSuggestion&) const = default;
};

/// The characters, places and objects of a story.
struct ExtractedSubjects {
    QList<SubjectSuggestion> characters;
    QList<SubjectSuggestion> places;
    QList<SubjectSuggestion> elements;
    bool isEmpty() const { return characters.isEmpty() && places.isEmpty() && elements.isEmpty(); }
    bool operator==(const ExtractedSubjects&) const = default;
};

/// A proposed name with a short reason.
struct NameProposal {
    QString name;
    QString note;
    bool operator==(const NameProposal&) const = default;
};

/// A proposed book title; the subtitle may be empty.
struct TitleProposal {
    QString title;
    QString subtitle;
    bool operator==(const TitleProposal&) const = default;
};

/// The drawing style of an image, long and as a short style prompt.
struct StyleAnalysis {
    QString detailed;
    QString shortPrompt;
    bool operator==(const StyleAnalysis&) const = default;
};

/// An improved image prompt with coaching tips.
struct PromptCoaching {
    QString prompt;
    QStringList tips;
    bool operator==(const PromptCoaching&) const = default;
};

/// What an image description covers.
#define BILVARO_DESCRIBE_MODE_VALUES(X) X(styleOnly) X(content) X(contentDetailed) X(contentLoose)
BILVARO_ENUM(DescribeMode, content, BILVARO_DESCRIBE_MODE_VALUES)
#undef BILVARO_DESCRIBE_MODE_VALUES

/// A scene illustration compared with a character's reference.
struct SceneIllustration {
    QByteArray image;
    /// Scene number, counted from 1.
    qint64 number = 0;
    QString title;
};

/// A scene handed to the proofreading.
struct ProofSceneItem {
    qint64 number = 0;
    QString text;
    QString title;
};

/// A page handed to the readability analysis.
struct ReadabilityPage {
    qint64 number = 0;
    QString text;
};

/// A run of requests stopped at a failing request. The message is the
/// failure's German text; `cause()` is the original exception and
/// `findings()` what the run had already found, so a screen can keep them.
template <class Finding>
class InterruptedRun : public UserError {
public:
    InterruptedRun(const QString& message, const QString& detail, std::exception_ptr cause, QList<Finding> findings)
        : UserError(message, detail), m_cause(std::move(cause)), m_findings(std::move(findings))
    {
    }
    std::exception_ptr cause() const { return m_cause; }
    const QList<Finding>& findings() const { return m_findings; }

private:
    std::exception_ptr m_cause;
    QList<Finding> m_findings;
};

using ProofreadingInterrupted = InterruptedRun<ProofFinding>;
using ConsistencyCheckInterrupted = InterruptedRun<CharacterConsistencyFinding>;
