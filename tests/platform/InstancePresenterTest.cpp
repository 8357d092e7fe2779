/*
 * Checks how the time at the end of a startup id is read, with 0 for an id that gives none.
 */
#include "platform/gtk/InstancePresenter.h"

#include <gtest/gtest.h>

namespace mossbright {
namespace {

TEST(InstancePresenterTest, StartupIdTimeIsTheNumberAfterTime) {
    // The last _TIME counts, and 4294967296, one past the 32-bit range, gives 0.
    const std::pair<const char*, unsigned> cases[] = {
        {"gnome-shell-1234-host-mossbright-0_TIME98765", 98765},
        {"a_TIME1_TIME2", 2},
        {"_TIME4294967295", 4294967295u},
        {"_TIME4294967296", 0},
        {"no-time-here", 0},
        {"x_TIME", 0},
        {"x_TIME12ab", 0},
        {"", 0},
    };
    for (const auto& [id, time] : cases) EXPECT_EQ(StartupIdTime(id), time) << id;
}

}  // namespace
}  // namespace mossbright
