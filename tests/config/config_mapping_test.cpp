/*
 * Checks how parse_config maps a TOML document onto Config. An empty document yields the built-in
 * defaults, and well-formed documents set only the keys they name. One wrongly typed or
 * out-of-range value rejects the whole document. Accepted cases pair a document with a check
 * function run on the parsed value; rejected cases only require ok() to be false. Every case is
 * traced by its name.
 */
#include "config/config_mapping.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace dunefold::config {
namespace {

struct AcceptedCase {
    std::string name;
    std::string document;
    // Called only after ok() has been asserted. A fatal assertion inside it returns from the
    // lambda alone, so the remaining cases still run.
    std::function<void(const Config&)> check;
};

TEST(ConfigMapping, EmptyDocumentGivesTheBuiltInDefaults) {
    const auto result = parse_config("");
    ASSERT_TRUE(result.ok()) << result.error();
    // ok() is checked first, so error() is printed on failure and value() is read only on success.
    const Config& c = result.value();
    EXPECT_EQ(c.display.stats, default_stats());
    EXPECT_EQ(c.display.ascii, "PACMAN_DEFAULT");
    EXPECT_EQ(c.display.ascii_color, "yellow");
    EXPECT_EQ(c.display.image, "");
    EXPECT_EQ(c.display.glyph.glyph, ": ");
    EXPECT_EQ(c.display.glyph.color, "");
    EXPECT_FALSE(c.display.glyph.align);
    EXPECT_EQ(c.display.palette.style, "blocks");
    EXPECT_EQ(c.display.palette.spacing, 1u);
    EXPECT_EQ(c.display.colors.label, "bright_yellow");
    EXPECT_EQ(c.display.colors.stat, "");
    EXPECT_TRUE(c.display.colors.overrides.empty());
    EXPECT_TRUE(c.display.labels.empty());
    EXPECT_TRUE(c.display.titles.empty());
    EXPECT_EQ(c.display.title.text, "default");
    EXPECT_EQ(c.display.title.style, TitleStyle::Stacked);
    // Width holds either a text or an integer, so the expected value is built from an explicit
    // std::string to pick the text alternative.
    EXPECT_EQ(c.display.title.width, TitleWidth(std::string("title")));
    EXPECT_EQ(c.display.title.align, std::nullopt);
    EXPECT_EQ(c.display.title.padding, 0u);
    EXPECT_EQ(c.cache.ttl_minutes, 15u);
    EXPECT_EQ(c.disk.path, "/");
}

// Keys and table names are case-sensitive, and unknown ones are skipped, so "[Display]" leaves
// ascii at its default.
TEST(ConfigMapping, AcceptsWellFormedDocuments) {
    const AcceptedCase cases[] = {
        {"cache period zero keeps the display defaults", "[cache]\nttl_minutes = 0\n",
         [](const Config& c) {
             // A period of zero is accepted and leaves every other setting at its default.
             EXPECT_EQ(c.cache.ttl_minutes, 0u);
             EXPECT_EQ(c.display.stats, default_stats());
             EXPECT_EQ(c.display.palette.spacing, 1u);
         }},
        {"largest cache period", "[cache]\nttl_minutes = 4294967295\n",
         [](const Config& c) { EXPECT_EQ(c.cache.ttl_minutes, 4294967295u); }},
        {"undeclared keys and tables are ignored",
         "top = 1\n[Display]\nascii = \"NONE\"\n[display]\nfoo = 1\n[display.title]\nbar = [1]\n"
         "[cache]\nttl = \"x\"\n[other.deep]\nx = 1\n",
         [](const Config& c) {
             EXPECT_EQ(c.display.ascii, "PACMAN_DEFAULT");
             EXPECT_EQ(c.display.title.text, "default");
             EXPECT_EQ(c.cache.ttl_minutes, 15u);
         }},
        {"override under an unknown stat key is kept", "[display.colors.foo]\nlabel = \"red\"\n",
         [](const Config& c) {
             // An override table is stored under whatever stat name it carries, known or not.
             ASSERT_EQ(c.display.colors.overrides.count("foo"), 1u);
             EXPECT_EQ(c.display.colors.overrides.at("foo").label, "red");
         }},
        {"override with only a label",
         "[display.colors]\nstat = \"blue\"\n[display.colors.installed]\nlabel = \"bright_green\"\n",
         [](const Config& c) {
             // Override fields are optional: an absent field is nullopt, which is distinct from an
             // empty string. Global colours that the document does not set keep their defaults.
             const auto& o = c.display.colors.overrides.at("installed");
             EXPECT_EQ(o.label, "bright_green");
             EXPECT_EQ(o.stat, std::nullopt);
             EXPECT_EQ(c.display.colors.stat, "blue");
             EXPECT_EQ(c.display.colors.label, "bright_yellow");
         }},
        {"empty override and undeclared key inside one",
         "[display.colors.disk]\n[display.colors.cache_size]\nshade = 1\nstat = \"\"\n",
         [](const Config& c) {
             // An empty override table still creates an entry, and unknown keys inside an override
             // are ignored.
             EXPECT_EQ(c.display.colors.overrides.at("disk").label, std::nullopt);
             EXPECT_EQ(c.display.colors.overrides.at("disk").stat, std::nullopt);
             // An explicit empty string is stored as such, not as an absent value.
             EXPECT_EQ(c.display.colors.overrides.at("cache_size").stat, "");
         }},
        {"any text is a text width", "[display.title]\nwidth = \"abc\"\n",
         [](const Config& c) { EXPECT_EQ(c.display.title.width, TitleWidth(std::string("abc"))); }},
        {"integer width is fixed", "[display.titles.h]\nwidth = 12\n",
         [](const Config& c) { EXPECT_EQ(c.display.titles.at("h").width, TitleWidth(std::uint64_t{12})); }},
        {"largest integers",
         "[display.palette]\nspacing = 9223372036854775807\n[display.title]\npadding = "
         "9223372036854775807\nwidth = 9223372036854775807\n",
         [](const Config& c) {
             // 9223372036854775807 is the largest TOML integer, 2^63 - 1. It fits these unsigned
             // fields and an integer width alike; one more is rejected below.
             EXPECT_EQ(c.display.palette.spacing, 9223372036854775807u);
             EXPECT_EQ(c.display.title.padding, 9223372036854775807u);
             EXPECT_EQ(c.display.title.width, TitleWidth(std::uint64_t{9223372036854775807u}));
         }},
        {"empty image and empty stats", "[display]\nimage = \"\"\nstats = []\n",
         [](const Config& c) {
             EXPECT_EQ(c.display.image, "");
             EXPECT_TRUE(c.display.stats.empty());
         }},
        {"texts are stored exactly",
         "[display]\nascii = \" Small \"\nstats = [\" installed\", \"Title\", "
         "\"\"]\n[display.labels]\ninstalled = \"\"\nfoo = \"Foo\"\n[disk]\npath = \"~/data\"\n",
         [](const Config& c) {
             // Texts keep their surrounding spaces and case, empty entries stay in lists, and the
             // leading ~ of the disk path is stored as written.
             EXPECT_EQ(c.display.ascii, " Small ");
             EXPECT_EQ(c.display.stats, (std::vector<std::string>{" installed", "Title", ""}));
             EXPECT_EQ(c.display.labels.at("installed"), "");
             EXPECT_EQ(c.display.labels.at("foo"), "Foo");
             EXPECT_EQ(c.disk.path, "~/data");
         }},
        {"every title key",
         "[display.titles.\"a.b\"]\ntext = \"pacman_ver\"\ntext_color = \"#112233\"\nline_color = \"red\"\n"
         "style = \"embedded\"\nwidth = \"content\"\nalign = \"right\"\nline = \"\xE2\x94\x80\"\n"
         "left_cap = \"<\"\nright_cap = \">\"\npadding = 2\n[display.titles.b]\nalign = \"center\"\n",
         [](const Config& c) {
             // The quoted key "a.b" is one title name, not a nested table. Title b sets only
             // align, so its style stays Stacked.
             ASSERT_EQ(c.display.titles.size(), 2u);
             const TitleConfig& t = c.display.titles.at("a.b");
             EXPECT_EQ(t.text, "pacman_ver");
             EXPECT_EQ(t.text_color, "#112233");
             EXPECT_EQ(t.line_color, "red");
             EXPECT_EQ(t.style, TitleStyle::Embedded);
             EXPECT_EQ(t.width, TitleWidth(std::string("content")));
             EXPECT_EQ(t.align, TitleAlign::Right);
             EXPECT_EQ(t.line, "\xE2\x94\x80");
             EXPECT_EQ(t.left_cap, "<");
             EXPECT_EQ(t.right_cap, ">");
             EXPECT_EQ(t.padding, 2u);
             EXPECT_EQ(c.display.titles.at("b").align, TitleAlign::Center);
             EXPECT_EQ(c.display.titles.at("b").style, TitleStyle::Stacked);
         }},
        {"glyph and palette",
         "[display.glyph]\nglyph = \" -> \"\ncolor = \"cyan\"\nalign = true\n[display.palette]\nstyle = "
         "\"x\"\nspacing = 0\n",
         [](const Config& c) {
             EXPECT_EQ(c.display.glyph.glyph, " -> ");
             EXPECT_EQ(c.display.glyph.color, "cyan");
             EXPECT_TRUE(c.display.glyph.align);
             EXPECT_EQ(c.display.palette.style, "x");
             EXPECT_EQ(c.display.palette.spacing, 0u);
         }},
        {"inline tables", "display = { ascii = \"NONE\", titles = { t = { style = \"stacked\" } } }\n",
         [](const Config& c) {
             // Inline tables map the same way as header tables, nested ones included.
             EXPECT_EQ(c.display.ascii, "NONE");
             EXPECT_EQ(c.display.titles.count("t"), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_config(c.document);
        ASSERT_TRUE(result.ok()) << result.error();
        c.check(result.value());
    }
}

// One bad value discards everything: the disk case also sets a valid ttl_minutes = 3, yet parsing
// fails. ttl_minutes accepts 0 to 4294967295, so 4294967296 fails. Counts reject negatives, floats
// and booleans. style and align take only known lowercase words. Duplicate keys or tables fail,
// and a value of the wrong kind where a table, string or array is expected fails too.
TEST(ConfigMapping, RejectsTheWholeDocument) {
    struct RejectedCase {
        std::string name;
        std::string document;
    };
    const RejectedCase cases[] = {
        {"syntax error", "[display\n"},
        {"key written twice", "[cache]\nttl_minutes = 1\nttl_minutes = 2\n"},
        {"table written twice", "[display.glyph]\n[display.glyph]\n"},
        {"period too large", "[cache]\nttl_minutes = 4294967296\n"},
        {"negative period", "[cache]\nttl_minutes = -1\n"},
        {"float period", "[cache]\nttl_minutes = 15.0\n"},
        {"text period", "[cache]\nttl_minutes = \"15\"\n"},
        {"integer beyond TOML's range", "[display.palette]\nspacing = 9223372036854775808\n"},
        {"negative spacing", "[display.palette]\nspacing = -1\n"},
        {"boolean spacing", "[display.palette]\nspacing = true\n"},
        {"float padding", "[display.title]\npadding = 1.5\n"},
        {"negative padding", "[display.titles.h]\npadding = -1\n"},
        {"negative width", "[display.title]\nwidth = -3\n"},
        {"float width", "[display.title]\nwidth = 2.0\n"},
        {"boolean width", "[display.title]\nwidth = false\n"},
        {"array width", "[display.title]\nwidth = [1]\n"},
        {"table width", "[display.title]\nwidth = { title = 1 }\n"},
        {"capitalised style", "[display.titles.h]\nstyle = \"Stacked\"\n"},
        {"unknown style", "[display.title]\nstyle = \"boxed\"\n"},
        {"style as table", "[display.title]\nstyle = { embedded = {} }\n"},
        {"capitalised align", "[display.title]\nalign = \"Left\"\n"},
        {"unknown align", "[display.title]\nalign = \"middle\"\n"},
        {"string under an override key", "[display.colors]\nfoo = \"red\"\n"},
        {"integer under a stat key in colors", "[display.colors]\ninstalled = 1\n"},
        {"override label not a string", "[display.colors.installed]\nlabel = 1\n"},
        {"global label not a string", "[display.colors]\nlabel = [\"red\"]\n"},
        {"stats with an integer", "[display]\nstats = [\"installed\", 3]\n"},
        {"stats not an array", "[display]\nstats = \"installed\"\n"},
        {"label value not a string", "[display.labels]\ninstalled = 1\n"},
        {"labels not a table", "[display]\nlabels = \"Pkgs\"\n"},
        {"title not a table", "[display.titles]\nheader = \"x\"\n"},
        {"titles not a table", "[display]\ntitles = []\n"},
        {"display not a table", "display = 1\n"},
        {"glyph not a table", "[display]\nglyph = \": \"\n"},
        {"glyph align not a boolean", "[display.glyph]\nalign = \"yes\"\n"},
        {"logo not a string", "[display]\nascii = 1\n"},
        {"logo as a date", "[display]\nascii = 1979-05-27\n"},
        {"image not a string", "[display]\nimage = false\n"},
        {"disk path not a string", "[disk]\npath = 1\n[cache]\nttl_minutes = 3\n"},
        {"cache not a table", "cache = 15\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only failure is required here; the document is printed to identify the failing case.
        EXPECT_FALSE(parse_config(c.document).ok()) << c.document;
    }
}

}  // namespace
}  // namespace dunefold::config
