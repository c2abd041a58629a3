#pragma once

#include "models/book_setup.h"
#include "models/prompt_choices.h"

#include <QList>
#include <QString>
#include <optional>

struct AnatomyIssue;
struct TextMismatch;

/// The optional building blocks of a scene prompt besides its contexts: the
/// prompt phrases of the composer's chips (empty when unset) and whether
/// reference images cut from a model sheet go with the request.
struct SceneBlocks {
    QString dayTime;
    QString expression;
    QString mood;
    QString shotSize;
    QString textSpace;
    QString weather;
    bool withTurnaroundSheet = false;
};

/// Inputs of the scene prompt, named as the book state hands them over.
struct ScenePromptInput {
    /// Subjects of the book that are not in this scene.
    QString absent;
    QString characters;
    ColorMode colorMode = ColorMode::color;
    bool containsText = false;
    QString elements;
    /// The scene's image idea (a batch passes the scene text for a blank idea).
    QString idea;
    std::optional<Perspective> perspective;
    QString places;
    QString setting;
    QString style;
    QString textContent;
    bool withStyleReference = false;
    SceneBlocks blocks;
};

/// What the front- and back-cover scene prompts share.
struct CoverSceneInput {
    QString characters;
    ColorMode colorMode = ColorMode::color;
    QString dayTime;
    QString elements;
    QString mood;
    std::optional<Perspective> perspective;
    QString places;
    QString setting;
    QString shotSize;
    QString style;
    bool textInImage = false;
    QString title;
    QString weather;
    bool withStyleReference = false;
};

/// Inputs of the front-cover scene prompt.
struct CoverPromptInput : CoverSceneInput {
    /// The layout instruction of coverLayoutPromptFor.
    QString textLayout;
};

/// Inputs of the back-cover scene prompt.
struct BackCoverPromptInput : CoverSceneInput {
    /// The layout instruction of backCoverLayoutPromptFor.
    QString layout;
};

/// Inputs of the wrap-around panorama of front, spine and back.
struct PanoramaPromptInput {
    /// Layout instruction of the back cover (left half).
    QString backLayout;
    QString characters;
    ColorMode colorMode = ColorMode::color;
    /// Layout instruction of the front cover (right half).
    QString coverLayout;
    QString elements;
    QString places;
    QString setting;
    QString style;
    bool textInImage = false;
    QString title;
    bool withStyleReference = false;
};

/// Composes the German prompts for the image model: scenes, targeted edits,
/// subjects, model sheets, special pages, panorama and covers. Stateless.
///
/// Several fixed sentences are markers that the prompt composer finds and
/// strips by their exact text, so they are produced character for character
/// (low opening quote U+201E, straight closing quote, en dashes).
class PromptBuilder {
public:
    static const QString kNoTextSentence;
    static const QString kExplicitTextSentence;
    static const QString kAllowTextSentence;
    /// Opening of the given-text sentence, up to and including the „.
    static const QString kGivenTextOpening;
    static const QString kStyleReferenceSentence;
    static const QString kModelSheetSentence;
    /// Number of views of the model sheet and its grid (columns × rows).
    static constexpr int kSheetViews = 6;
    static constexpr int kSheetColumns = 3;
    static constexpr int kSheetRows = 2;

    QString generationPrompt(const ScenePromptInput& in) const;
    QString editInstructionPrompt(const QString& wish) const;
    QString aspectChangePrompt(int width, int height) const;

    QString characterPrompt(ColorMode colorMode, const QString& description, const QString& name,
                            const QString& style, bool withStyleReference) const;
    QString entityPrompt(ColorMode colorMode, bool containsText, const QString& description,
                         bool isPlace, const QString& kindNoun, const QString& name,
                         const QString& style, const QString& textContent,
                         bool withStyleReference) const;
    QString turnaroundSheetPrompt(ColorMode colorMode, const QString& description,
                                  const QString& name, const QString& style) const;
    QString styleReferencePrompt(ColorMode colorMode, const QString& style) const;
    /// `text` is the dedication text or the author's biography, `heading` the
    /// heading of the author page, `symbol` the dedication symbol.
    QString specialPagePrompt(SpecialPageKind kind, const QString& text, ColorMode colorMode,
                              const QString& heading, const QString& symbol) const;
    QString panoramaWrapPrompt(const PanoramaPromptInput& in) const;
    QString coverPrompt(const CoverPromptInput& in) const;
    QString backCoverPrompt(const BackCoverPromptInput& in) const;

    /// The prompt with every text statement replaced by exactly one: the
    /// explicit-text sentence when `allowText`, else the no-text sentence.
    static QString setTextClause(const QString& prompt, bool allowText);
    static bool promptAllowsText(const QString& prompt);
    static bool promptHasStyleReference(const QString& prompt);
    static QString setStyleReferenceClause(const QString& prompt, bool on);
    static QString textFixPrompt(const QList<TextMismatch>& mismatches);
    static QString anatomyFixPrompt(const QList<AnatomyIssue>& issues);

    /// Phrase of a cell of the 5 × 5 cover grid (0 … 24, row by row).
    static QString cellPhrase(int cell);

    /// Trimmed; a full stop appended unless it ends in . ! ? or …; empty stays empty.
    static QString sentence(const QString& text);
    /// The no-text, allow-text or given-text sentence.
    static QString textClause(bool allowText, const QString& text);
};
