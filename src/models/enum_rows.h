#pragma once

#include "models/enum_names.h"

#include <QString>
#include <cstddef>
#include <optional>

// Helpers for the constant per-value tables behind the enums' data fields.
namespace enumrows {

/// The row of a per-value table for `value`; the table has one row per value.
template <class Row, std::size_t N, NamedEnum E>
const Row& row(const Row (&table)[N], E value)
{
    static_assert(N == static_cast<std::size_t>(enumCount<E>()), "one row per enum value");
    return table[static_cast<std::size_t>(value)];
}

inline QString text(const char* utf8) { return QString::fromUtf8(utf8); }

/// nullptr stands for an absent text.
inline std::optional<QString> optionalText(const char* utf8)
{
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(utf8);
}

} // namespace enumrows
