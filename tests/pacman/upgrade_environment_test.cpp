/*
 * Checks the environment edits that make a child print untranslated messages. With no locale
 * value, or an empty one, the result is exactly LC_MESSAGES=C plus a bare LANGUAGE entry. With an
 * LC_ALL value, that value is spread over the other locale categories.
 */
#include "pacman/upgrade_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace dunefold::pacman {
namespace {

// Exact-match membership, so the LC_ALL checks do not depend on the order of the generated
// entries.
bool holds(const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
}

TEST(UntranslatedMessagesEnvironment, KeepsEveryOtherCategory) {
    const auto plain = untranslated_messages_environment(std::nullopt);
    EXPECT_EQ(plain, (std::vector<std::string>{"LC_MESSAGES=C", "LANGUAGE"}));
    EXPECT_EQ(untranslated_messages_environment(""), plain);

    // LC_ALL would override LC_MESSAGES: it goes, and its value moves to the
    // other categories.
    const auto with_all = untranslated_messages_environment("de_DE.UTF-8");
    EXPECT_TRUE(holds(with_all, "LC_MESSAGES=C"));
    EXPECT_TRUE(holds(with_all, "LC_ALL"));
    EXPECT_TRUE(holds(with_all, "LC_CTYPE=de_DE.UTF-8"));
    EXPECT_TRUE(holds(with_all, "LC_TIME=de_DE.UTF-8"));
    EXPECT_FALSE(holds(with_all, "LC_MESSAGES=de_DE.UTF-8"));
}

}  // namespace
}  // namespace dunefold::pacman
