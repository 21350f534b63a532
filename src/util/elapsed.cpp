/*
 * Formats a duration as text in the largest of s, ms and µs that reaches at least one, else in ns,
 * with any fraction written exactly and without trailing zeros.
 */
#include "util/elapsed.hpp"

#include <cstdint>

namespace dunefold::util {

namespace {

// whole.fraction where fraction has `digits` digits, trailing zeros removed.
std::string with_fraction(std::uint64_t whole, std::uint64_t fraction, int digits, const char* unit) {
    std::string out = std::to_string(whole);
    if (fraction != 0) {
        std::string frac = std::to_string(fraction);
        // The remainder is below 10^digits, so it never has more than `digits` characters; left
        // padding restores its leading zeros, e.g. 1,005,000,000 ns gives fraction 5000000, padded
        // to 005000000, stripped to 005, so "1.005s".
        frac.insert(0, static_cast<std::size_t>(digits) - frac.size(), '0');
        while (!frac.empty() && frac.back() == '0') {
            frac.pop_back();
        }
        out += "." + frac;
    }
    return out + unit;
}

}  // namespace

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    // Negative durations are clamped to zero, so they print as "0ns".
    const auto ns = static_cast<std::uint64_t>(elapsed.count() < 0 ? 0 : elapsed.count());
    if (ns >= 1'000'000'000) {
        return with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    }
    if (ns >= 1'000'000) {
        return with_fraction(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    }
    if (ns >= 1'000) {
        return with_fraction(ns / 1'000, ns % 1'000, 3, "µs");
    }
    return std::to_string(ns) + "ns";
}

}  // namespace dunefold::util
