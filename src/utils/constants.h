#pragma once

#include <QList>
#include <QString>
#include <optional>

/// One narration voice choice.
struct TtsVoiceOption {
    QString id;        ///< stored by a book as its narration voice
    QString label;     ///< German label in voice menus
    QString voice;     ///< the provider's speech voice
    std::optional<QString> instructions;  ///< speaking instruction, or none
    QString gender;    ///< "female", "male" or "neutral"
    double speed = 1.0;
};

/// One built-in art-style preset.
struct BookArtStyle {
    QString name;    ///< German display name
    QString prompt;  ///< style description put into image prompts

    /// File name of the style's sample image, derived from the name.
    QString sampleFileName() const;
    /// "assets/style_samples/" + sampleFileName().
    QString sampleAsset() const;
};

/// Program-wide constants and small pure helpers shared by several features.
struct AppConstants {
    /// Rough AI token count of a text: trimmed length / 4, rounded up.
    static int estimateTokens(const QString& text);

    /// Every narration voice, menu order.
    static const QList<TtsVoiceOption>& ttsVoices();
    /// The option with that id; "fable" for an unknown or empty id.
    static const TtsVoiceOption& ttsVoiceOption(const QString& id);
    /// The options of exactly that gender, table order.
    static QList<TtsVoiceOption> ttsVoicesOf(const QString& gender);

    /// The 22 art-style presets, the style picker's starting order.
    static const QList<BookArtStyle>& bookArtStyles();
};
