/*
 * Passes spell-check questions through a generic method call and turns the answers back into typed
 * ranges. The bridge packs text and language into a map, the host runs the shared
 * `SpellCheckService` and answers with a list of maps, and the parser makes spans with an
 * exclusive end from it. The two free functions at the end build a host and a bridge for one call
 * and read the future on return, so they depend on a host that answers synchronously.
 */
#include "services/spellcheck/spell_check_bridge.h"

#include "services/spellcheck/spell_check_service.h"

#include <QPromise>
#include <QRegularExpression>
#include <memory>

namespace {

/// A number of the channel's encoding, converted to an integer; none otherwise.
std::optional<int> channelNumber(const QVariant& value)
{
    // The stored type decides, not whether a conversion would work, so the string "3" yields no
    // number. Fractions are cut toward zero: 2.9 becomes 2.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return static_cast<int>(value.toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace

QString WindowsSpellCheckService::languageForBook(const QString& bookLanguage)
{
    // The comparison is exact, so "EN" or "en-GB" also yields "de-DE".
    return bookLanguage == QLatin1String("en") ? QStringLiteral("en-US") : QStringLiteral("de-DE");
}

QList<SuggestionSpan> WindowsSpellCheckService::parseAnswer(const QVariant& answer)
{
    QList<SuggestionSpan> out;
    if (!answer.isValid() || answer.isNull())
        return out;
    if (answer.typeId() != QMetaType::QVariantList && answer.typeId() != QMetaType::QStringList)
        throw std::runtime_error("spell-check answer is not a list");
    for (const QVariant& entry : answer.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        const std::optional<int> from = channelNumber(map.value(QStringLiteral("start")));
        const std::optional<int> count = channelNumber(map.value(QStringLiteral("length")));
        // A length below 1 would give an empty or reversed range, so the entry is dropped and the
        // remaining entries are still read.
        if (!from || !count || *count < 1)
            continue;
        // Start 4 with length 3 becomes the span 4 to 7. A missing suggestion list leaves the span
        // in place without words.
        SuggestionSpan span{*from, *from + *count, {}};
        for (const QVariant& word : map.value(QStringLiteral("suggestions")).toList()) {
            if (word.typeId() == QMetaType::QString)
                span.suggestions << word.toString();
        }
        out.append(span);
    }
    return out;
}

QFuture<std::optional<QList<SuggestionSpan>>> WindowsSpellCheckService::fetchSpellCheckSuggestions(
    const QString&, const QString& text)
{
    using Result = std::optional<QList<SuggestionSpan>>;
    // Tested before the host, so blank text yields an empty list even without one. An empty list
    // means nothing was found, `nullopt` that nobody answered.
    if (text.trimmed().isEmpty())
        return QtFuture::makeReadyFuture<Result>(QList<SuggestionSpan>{});
    if (!m_host)
        return QtFuture::makeReadyFuture<Result>(std::nullopt);
    QVariantMap arguments{{QStringLiteral("text"), text}, {QStringLiteral("language"), language}};
    QFuture<QVariant> call;
    // A host can fail by throwing from `invoke` or through its future. These handlers cover the
    // first way, the `onFailed` handlers below the second.
    try {
        call = m_host->invoke(QStringLiteral("check"), arguments);
    } catch (const SpellCheckNoHandler&) {
        return QtFuture::makeReadyFuture<Result>(std::nullopt);
    } catch (const SpellCheckHostError&) {
        return QtFuture::makeReadyFuture<Result>(std::nullopt);
    }
    // With a finished call the continuation runs right here, which lets synchronous callers read
    // the result at once. The plain `std::runtime_error` of `parseAnswer` matches neither handler
    // and stays in the future.
    return call.then([](const QVariant& answer) -> Result { return parseAnswer(answer); })
        .onFailed([](const SpellCheckNoHandler&) -> Result { return std::nullopt; })
        .onFailed([](const SpellCheckHostError&) -> Result { return std::nullopt; });
}

QFuture<QVariant> HunspellSpellCheckHost::invoke(const QString& method, const QVariantMap& arguments)
{
    if (method != QLatin1String("check"))
        return QtFuture::makeExceptionalFuture<QVariant>(std::make_exception_ptr(SpellCheckNoHandler()));
    // This changes the language of the shared service, not just of this call. While its dictionary
    // is still loading, `check` finds nothing and the answer is an empty list, not a null value.
    m_spell.setLanguage(arguments.value(QStringLiteral("language")).toString());
    QVariantList answer;
    const QString text = arguments.value(QStringLiteral("text")).toString();
    for (const Misspelling& m : m_spell.check(text)) {
        QVariantList suggestions;
        // With a maximum of 0, `suggest` returns before it asks Hunspell.
        for (const QString& word : m_spell.suggest(text.mid(m.start, m.length), m_maxSuggestions))
            suggestions.append(word);
        answer.append(QVariantMap{{QStringLiteral("start"), m.start},
                                  {QStringLiteral("length"), m.length},
                                  {QStringLiteral("suggestions"), suggestions}});
    }
    return QtFuture::makeReadyFuture<QVariant>(QVariant(answer));
}

QList<Misspelling> checkThroughChannel(SpellCheckService& spell, const QString& text)
{
    HunspellSpellCheckHost host(spell);
    WindowsSpellCheckService bridge(&host);
    // Without this the bridge's default "de-DE" would be sent, and the host would switch the
    // shared service to it.
    bridge.language = spell.language();
    // The Hunspell host answers at once, so the spans are there on return.
    QFuture<std::optional<QList<SuggestionSpan>>> answer = bridge.fetchSpellCheckSuggestions({}, text);
    QList<Misspelling> out;
    if (!answer.isFinished())
        return out;
    const std::optional<QList<SuggestionSpan>> spans = answer.result();
    for (const SuggestionSpan& span : spans.value_or(QList<SuggestionSpan>{}))
        out.append({span.start, span.end - span.start});
    return out;
}

std::optional<SuggestionSpan> spellSuggestionsAt(SpellCheckService& spell, const QString& text, int at)
{
    // Only the word under the position is sent: suggestions are slow to make.
    for (auto it = SpellCheckService::wordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart(0));
        const int end = int(m.capturedEnd(0));
        // The end itself is accepted so that a caret just behind a word still finds it: in "Hallo
        // Welt", 5 belongs to the first word and 6 to the second. A non-letter separates
        // neighbouring matches, so no position fits two words.
        if (at < start || at > end)
            continue;
        HunspellSpellCheckHost host(spell, kMaxSpellSuggestions);
        WindowsSpellCheckService bridge(&host);
        bridge.language = spell.language();
        QFuture<std::optional<QList<SuggestionSpan>>> answer = bridge.fetchSpellCheckSuggestions({}, m.captured(0));
        if (!answer.isFinished())
            return std::nullopt;
        const QList<SuggestionSpan> spans = answer.result().value_or(QList<SuggestionSpan>{});
        if (spans.isEmpty())
            return std::nullopt;
        SuggestionSpan span = spans.first();
        // The host saw only the single word, so its offsets count from there. For "Das Huas" the
        // span 0 to 4 moves by 4 and becomes 4 to 8.
        span.start += start;
        span.end += start;
        return span;
    }
    return std::nullopt;
}
