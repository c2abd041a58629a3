#pragma once

#include "models/drafts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// Cuts a story locally into scene drafts by paragraphs, sentences and word
/// counts; needs no AI and never fails. Stateless.
class StorySplitter {
public:
    /// Scene drafts with empty titles; none for a blank story.
    static QList<SceneDraft> split(const QString& story);
    /// The same cut, then brought into `minScenes` .. `maxScenes` (either may
    /// be absent; a minimum above the maximum counts as the maximum): too
    /// many scenes join the neighbours with the fewest words; too few are cut,
    /// at a paragraph break where a scene has one, else between sentences,
    /// each time the scene with the most words as evenly as it goes. The
    /// minimum is missed only when the story has fewer sentences.
    static QList<SceneDraft> split(const QString& story, std::optional<int> minScenes, std::optional<int> maxScenes);
    /// Sentences of `text`; abbreviations and single capital initials do not
    /// end a sentence, nor does punctuation directly followed by a character.
    static QStringList splitSentences(const QString& text);
    /// Number of whitespace-separated words.
    static int wordCount(const QString& text);

    static constexpr int kMaxUnitWords = 90;
    static constexpr int kShortUnitWords = 30;
    static constexpr int kTailWords = 15;
    static constexpr int kIdeaLength = 120;
};
