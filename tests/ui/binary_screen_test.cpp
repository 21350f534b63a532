// The built program draws the screen of a configuration that needs no
// statistics, so its output is known to the byte on any machine.
#include "golden.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunefold::ui {
namespace {

// Written as the user's config file in the temporary home by SetUp.
constexpr std::string_view k_config = R"([display]
stats = ["title.hello", "newline", "colors", "title.rule", "title.bye"]
ascii = "PACMAN_SMALL"
ascii_color = "#00AFFF"

[display.palette]
style = "dots"
spacing = 1

[display.titles.hello]
text = "Hello, dunefold"
style = "embedded"
width = "content"
padding = 1
left_cap = "┌"
right_cap = "┐"
line = "─"
line_color = "dark_grey"

[display.titles.rule]
text = ""
width = 12
line = "·"

[display.titles.bye]
text = "Bye"
align = "right"
width = 9
text_color = "none"
)";

// Each test gets a fresh temporary home holding only k_config.
class BinaryScreen : public testing::Test {
protected:
    void SetUp() override { test::write_file(m_home / ".config/dunefold/dunefold.toml", k_config); }

    // The isolated environment comes first and the test's extra entries are appended after it;
    // argv[0] is the built program.
    test::ProcessResult run(const std::vector<std::string>& args, const test::EnvOverrides& extra = {}) const {
        test::ProcessOptions options;
        options.env = test::isolated_home_env(m_home.path());
        options.env.insert(options.env.end(), extra.begin(), extra.end());
        std::vector<std::string> argv = {test::dunefold_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_process(argv, options);
    }

    test::TempDir m_home{"dunefold-home"};
};

// Standard output must match the golden file byte for byte; running with DUNEFOLD_UPDATE_GOLDEN=1
// rewrites the golden files instead.
TEST_F(BinaryScreen, StatisticsModePrintsTheScreenAndNothingElse) {
    const auto result = run({});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");  // no spinner byte when standard error is not a terminal
    test::expect_golden("binary_screen", result.out);
}

// Same configuration with NO_COLOR set, compared against its own golden file.
TEST_F(BinaryScreen, NoColorKeepsOnlyBareSequences) {
    const auto result = run({}, {{"NO_COLOR", "1"}});
    EXPECT_EQ(result.exit_code, 0);
    test::expect_golden("binary_screen_no_color", result.out);
}

// "-d" switches to the plain listing, which has its own golden file.
TEST_F(BinaryScreen, DebugModePrintsThePlainListing) {
    const auto result = run({"-d"});
    EXPECT_EQ(result.exit_code, 0);
    test::expect_golden("binary_plain", result.out);
}

// "--ascii NONE" overrides the config's PACMAN_SMALL drawing.
TEST_F(BinaryScreen, AsciiSwitchReplacesTheLogo) {
    const auto result = run({"--ascii", "NONE"});
    EXPECT_EQ(result.exit_code, 0);
    test::expect_golden("binary_screen_no_logo", result.out);
}

}  // namespace
}  // namespace dunefold::ui
