#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

/// A value that is either present or absent. Update records and copy-with
/// arguments use it so that "not given" differs from "given as null"
/// (for a nullable field T is std::optional<…>, and a present nullopt clears it).
template <class T>
class Value {
public:
    Value() = default;

    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
    Value(U&& value) : m_present(true), m_value(std::forward<U>(value))
    {
    }

    static Value absent() { return Value(); }

    bool present() const { return m_present; }
    const T& value() const { return m_value; }
    /// The value when present, else `fallback`.
    T valueOr(const T& fallback) const { return m_present ? m_value : fallback; }

    bool operator==(const Value& other) const
    {
        return m_present == other.m_present && (!m_present || m_value == other.m_value);
    }

private:
    bool m_present = false;
    T m_value{};
};
