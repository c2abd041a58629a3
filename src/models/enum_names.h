#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

/// Names of an enum's values in declaration order, its type name and the value
/// a text that matches no name reads as. Declared once per enum by BILVARO_ENUM.
///
/// The values of such an enum are contiguous from 0, so a value's index (its
/// position in the list) is its underlying number.
template <class E>
struct EnumTraits;

template <class E>
concept NamedEnum = requires {
    EnumTraits<E>::names;
    EnumTraits<E>::typeName;
    EnumTraits<E>::fallback;
};

#define BILVARO_ENUM_VALUE_(value) value,
#define BILVARO_ENUM_NAME_(value) #value,

/// Declares `enum class Type` from the X-macro list `LIST` (LIST(X) expands to
/// X(a) X(b) …) together with its EnumTraits; `Fallback` is the value that an
/// unknown, empty or absent name reads as.
#define BILVARO_ENUM(Type, Fallback, LIST)                                                         \
    enum class Type { LIST(BILVARO_ENUM_VALUE_) };                                                 \
    template <>                                                                                    \
    struct EnumTraits<Type> {                                                                      \
        static constexpr std::string_view typeName = #Type;                                        \
        static constexpr std::array names{LIST(BILVARO_ENUM_NAME_)};                               \
        static constexpr Type fallback = Type::Fallback;                                           \
    };

/// Number of values of the enum.
template <NamedEnum E>
constexpr int enumCount()
{
    return static_cast<int>(EnumTraits<E>::names.size());
}

/// Zero-based position of the value in the list.
template <NamedEnum E>
constexpr int enumIndex(E value)
{
    return static_cast<int>(value);
}

/// All values in list order.
template <NamedEnum E>
constexpr auto enumValues()
{
    std::array<E, EnumTraits<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<E>(i);
    return values;
}

/// The value's wire name (its own name), as stored in text columns and JSON.
template <NamedEnum E>
QString enumName(E value)
{
    const auto i = static_cast<std::size_t>(value);
    if (i >= EnumTraits<E>::names.size())
        return {};
    return QString::fromLatin1(EnumTraits<E>::names[i]);
}

/// "Type.value", the form used in logs.
template <NamedEnum E>
QString enumText(E value)
{
    return QString::fromLatin1(EnumTraits<E>::typeName.data(),
                               static_cast<qsizetype>(EnumTraits<E>::typeName.size()))
        + QLatin1Char('.') + enumName(value);
}

/// The first value whose name equals the text exactly (case-sensitive, no
/// trimming), or nullopt.
template <NamedEnum E>
std::optional<E> enumTryFromName(QStringView text)
{
    const auto& names = EnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

/// Parses a wire name; an unknown, empty or absent text gives the enum's
/// fallback. Never fails.
template <NamedEnum E>
E enumFromName(QStringView text)
{
    return enumTryFromName<E>(text).value_or(EnumTraits<E>::fallback);
}

template <NamedEnum E>
E enumFromName(const QString& text)
{
    return enumFromName<E>(QStringView(text));
}

template <NamedEnum E>
E enumFromName(const char* text)
{
    return text ? enumFromName<E>(QString::fromUtf8(text)) : EnumTraits<E>::fallback;
}

template <NamedEnum E>
E enumFromName(const std::optional<QString>& text)
{
    return text ? enumFromName<E>(QStringView(*text)) : EnumTraits<E>::fallback;
}

/// As enumFromName, with a fallback chosen by the caller.
template <NamedEnum E>
E enumFromNameOr(const std::optional<QString>& text, E fallback)
{
    if (!text)
        return fallback;
    return enumTryFromName<E>(QStringView(*text)).value_or(fallback);
}

/// The value at a stored index, or nullopt outside 0 … count − 1.
template <NamedEnum E>
constexpr std::optional<E> enumTryFromIndex(long long index)
{
    if (index < 0 || index >= enumCount<E>())
        return std::nullopt;
    return static_cast<E>(index);
}

/// The value at a stored index; an index outside the list gives `fallback`.
template <NamedEnum E>
constexpr E enumFromIndex(long long index, E fallback = EnumTraits<E>::fallback)
{
    return enumTryFromIndex<E>(index).value_or(fallback);
}
