// Text helpers run for every line of the screen; these keep an eye on them.
#include "color/color.hpp"
#include "util/ansi.hpp"
#include "util/utf8.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace dunefold;

// A typical coloured stat line, repeated to the requested length.
std::string styled_line(std::size_t repeats) {
    // Each repeat adds a bold indexed label, a plain separator and an RGB-coloured value holding
    // non-ASCII characters, so both escape stripping and character counting meet multi-byte UTF-8.
    std::string line;
    for (std::size_t i = 0; i < repeats; ++i) {
        line += color::fg_bold("Installed", color::Indexed{11});
        line += ": ";
        line += color::fg("1234 (d\u00fcne \u2801)", color::Rgb{255, 128, 0});
    }
    return line;
}

void strip_ansi_line(benchmark::State& state) {
    // The line is built outside the timed loop so only strip_ansi is measured; Arg(1) and Arg(64)
    // give one and 64 repeats.
    const std::string line = styled_line(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(util::strip_ansi(line));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(strip_ansi_line)->Arg(1)->Arg(64);

void char_count_line(benchmark::State& state) {
    // Stripped first, so char_count sees only the text without escape sequences.
    const std::string line = util::strip_ansi(styled_line(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(util::char_count(line));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(char_count_line)->Arg(1)->Arg(64);

void parse_color_spec(benchmark::State& state) {
    for (auto _ : state) {
        // One named spec with surrounding spaces and mixed case and one hex spec cover both
        // branches of parse_color.
        benchmark::DoNotOptimize(color::parse_color("  Bright_Yellow "));
        benchmark::DoNotOptimize(color::parse_color("#FF8000"));
    }
}
BENCHMARK(parse_color_spec);

}  // namespace
