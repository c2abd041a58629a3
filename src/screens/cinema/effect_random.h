#pragma once

#include <cstdint>
#include <random>

/// The deterministic generator behind the presentation's random-looking
/// effects: the same seed gives the same draws on every machine, so an
/// effect shows the same pattern in the presentation and in its previews.
class EffectRandom {
public:
    explicit EffectRandom(std::uint32_t seed) : m_engine(seed) {}
    /// The next real in [0, 1).
    double next() { return double(m_engine()) / 4294967296.0; }
    /// The next whole number in [0, n).
    int nextInt(int n) { return int(next() * n); }

private:
    std::mt19937 m_engine;
};
