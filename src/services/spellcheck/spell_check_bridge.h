#pragma once

#include "services/spellcheck/spell_check_service.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <stdexcept>

/// The host side of the spell-check channel "bilvaro/spellcheck": answers
/// the method "check" with a list of maps {start, length, suggestions}, or
/// a null value for no answer. A host that has no handler for the channel
/// fails with SpellCheckNoHandler, one that fails the call with
/// SpellCheckHostError.
class SpellCheckHost {
public:
    static constexpr const char* kChannel = "bilvaro/spellcheck";
    virtual ~SpellCheckHost() = default;
    virtual QFuture<QVariant> invoke(const QString& method, const QVariantMap& arguments) = 0;
};

struct SpellCheckNoHandler : std::runtime_error {
    SpellCheckNoHandler() : std::runtime_error("no spell-check handler") {}
};
struct SpellCheckHostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One misspelt range of the checked text (UTF-16 units, end exclusive)
/// with its replacement words.
struct SuggestionSpan {
    int start = 0;
    int end = 0;
    QStringList suggestions;
    bool operator==(const SuggestionSpan&) const = default;
};

/// The text field's spell-check hook over the host channel. The locale the
/// field passes is not used: the language is always `language`.
class WindowsSpellCheckService {
public:
    explicit WindowsSpellCheckService(SpellCheckHost* host) : m_host(host) {}

    /// "en-US" for the book language "en", else "de-DE".
    static QString languageForBook(const QString& bookLanguage);

    QString language = QStringLiteral("de-DE");

    /// The spans of `text`; none when there is no host, it has no handler or
    /// it failed the call. A blank text answers an empty list without a call.
    /// Other failures (an answer that is not a list) reach the caller.
    QFuture<std::optional<QList<SuggestionSpan>>> fetchSpellCheckSuggestions(const QString& locale,
                                                                           const QString& text);

    /// The spans of one host answer, entries that are not maps, lack a start
    /// or have a length below 1 dropped. Throws std::runtime_error for an
    /// answer that is neither null nor a list.
    static QList<SuggestionSpan> parseAnswer(const QVariant& answer);

private:
    SpellCheckHost* m_host;
};

/// A host served by the Hunspell dictionaries of the system.
class HunspellSpellCheckHost : public SpellCheckHost {
public:
    /// `maxSuggestions` replacement words are asked of Hunspell per misspelt
    /// word; 0 answers none (marking alone, which must stay quick while typing).
    explicit HunspellSpellCheckHost(SpellCheckService& spell, int maxSuggestions = 0)
        : m_spell(spell), m_maxSuggestions(maxSuggestions) {}
    QFuture<QVariant> invoke(const QString& method, const QVariantMap& arguments) override;

private:
    SpellCheckService& m_spell;
    int m_maxSuggestions;
};

/// The most replacement words a text field offers for one misspelt word.
constexpr int kMaxSpellSuggestions = 3;

/// The misspelt words of `text` as the scene editor marks them: asked over
/// the channel of a host served by `spell`, in its language. None while the
/// host has no answer.
QList<Misspelling> checkThroughChannel(SpellCheckService& spell, const QString& text);

/// The misspelt word of `text` that holds the position `at` (the caret may
/// stand just after it), with up to kMaxSpellSuggestions replacement words,
/// asked over the same channel; none when the word there is not misspelt.
std::optional<SuggestionSpan> spellSuggestionsAt(SpellCheckService& spell, const QString& text, int at);
