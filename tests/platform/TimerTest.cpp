#include "platform/gtk/Timer.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <chrono>

namespace mossbright {
namespace {

using Clock = std::chrono::steady_clock;

/// Runs the main loop for `milliseconds`, letting timers fire.
void RunFor(unsigned milliseconds) {
    auto loop = Glib::MainLoop::create(false);
    Glib::signal_timeout().connect_once([loop] { loop->quit(); }, milliseconds);
    loop->run();
}

TEST(TimerTest, EnabledWithIntervalZeroNeverTicks) {
    int ticks = 0;
    Timer timer([&] { ++ticks; });
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 0u);
    RunFor(150);
    EXPECT_EQ(ticks, 0);
}

TEST(TimerTest, TicksEveryIntervalWhileEnabledOnly) {
    int ticks = 0;
    Timer timer([&] { ++ticks; });
    timer.SetInterval(20);
    RunFor(100);
    EXPECT_EQ(ticks, 0) << "a disabled timer must be silent";
    timer.SetEnabled(true);
    RunFor(300);
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 16);
    timer.SetEnabled(false);
    const int stopped = ticks;
    RunFor(100);
    EXPECT_EQ(ticks, stopped);
}

TEST(TimerTest, IntervalZeroAfterNonZeroStopsTicks) {
    int ticks = 0;
    Timer timer([&] { ++ticks; });
    timer.SetInterval(20);
    timer.SetEnabled(true);
    RunFor(100);
    ASSERT_GT(ticks, 0);
    timer.SetEnabled(false);
    timer.SetInterval(0);
    timer.SetEnabled(true);
    const int before = ticks;
    RunFor(150);
    EXPECT_EQ(ticks, before);
}

// Both ways of starting the count again: disabling and enabling, and giving
// an interval while enabled. The tick that was due soon must not come; the
// next comes one full interval after the restart.
TEST(TimerTest, RestartPutsNextTickOneFullIntervalAway) {
    struct Case {
        const char* name;
        void (*restart)(Timer&);
    };
    const Case cases[] = {
        {"disable, enable",
         [](Timer& t) {
             t.SetEnabled(false);
             t.SetEnabled(true);
         }},
        {"new interval", [](Timer& t) { t.SetInterval(200); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::time_point restartedAt;
        Clock::time_point firstTick;
        bool ticked = false;
        Timer timer([&] {
            if (!ticked) firstTick = Clock::now();
            ticked = true;
        });
        timer.SetInterval(200);
        timer.SetEnabled(true);
        RunFor(150);  // 50 ms before the first tick is due
        restartedAt = Clock::now();
        c.restart(timer);
        RunFor(400);
        ASSERT_TRUE(ticked);
        const auto wait = firstTick - restartedAt;
        EXPECT_GE(wait, std::chrono::milliseconds(190));
        EXPECT_LE(wait, std::chrono::milliseconds(390));
    }
}

TEST(TimerTest, DestroyedTimerNeverTicks) {
    int ticks = 0;
    {
        Timer timer([&] { ++ticks; });
        timer.SetInterval(10);
        timer.SetEnabled(true);
    }
    RunFor(60);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace mossbright
