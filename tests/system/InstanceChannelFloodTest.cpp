// Whatever a peer of the same user does to the running instance's socket
// (holding connections open, sending a kilobyte without end, dripping
// bytes), the main loop goes on running the windows' work: a run of
// callbacks standing in for a refresh is driven turn by turn while each
// flood, from another process, keeps the channel at its limit, and the turns
// are counted. Work that is always ready takes one turn a step, as if the
// channel were not there; work that pauses between its steps, which lets
// the channel have its turns, still runs to its end. How long the work takes
// beside a flood is core_bench's to measure.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/system/InstanceChannel.h"
#include "support/SocketFlooder.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Flood;
using test::Flooder;
using test::ScratchDir;

constexpr int Steps = 60;
// Long enough for the flood to make the channel's connections readable in
// the middle of the work.
constexpr auto StepTime = 1ms;
// Only a safety net for a broken build: the work never gets near it.
constexpr auto Limit = 60s;

/// How the work of a refresh reaches the main loop.
struct WorkKind {
    const char* name;
    int priority;
    /// How long the main loop waits between two steps (0: none, the next
    /// step is ready at once); in such pauses the channel has its turn.
    guint pauseMs;
};

struct Work {
    int left;
    const WorkKind& kind;
};

gboolean Step(gpointer data) {
    auto& work = *static_cast<Work*>(data);
    const auto until = Clock::now() + StepTime;
    while (Clock::now() < until) {
    }
    if (--work.left > 0) {
        if (work.kind.pauseMs == 0) return G_SOURCE_CONTINUE;
        g_timeout_add_full(work.kind.priority, work.kind.pauseMs, Step, data, nullptr);
    }
    return G_SOURCE_REMOVE;
}

/// Runs `Steps` steps of `kind` one main-loop turn after another; returns
/// the turns it took, or 0 when the work was not done by Limit.
int CountTurns(const WorkKind& kind) {
    Work work{Steps, kind};
    const auto start = Clock::now();
    g_idle_add_full(kind.priority, Step, &work, nullptr);
    int turns = 0;
    while (work.left > 0 && Clock::now() - start < Limit) {
        g_main_context_iteration(nullptr, FALSE);
        ++turns;
    }
    if (work.left > 0) {
        // Not done: its source must not outlive `work`.
        while (g_source_remove_by_user_data(&work)) {
        }
        return 0;
    }
    return turns;
}

/// Runs the main loop until `condition` holds, at most `limit`.
bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!condition() && Clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    return condition();
}

TEST(InstanceChannelFloodTest, TheMainLoopRunsItsWorkWhileTheChannelIsFlooded) {
    ScratchDir dir;
    InstanceChannel channel(dir.path());
    ASSERT_TRUE(channel.listening());
    int presented = 0;
    channel.Watch([&](const PresentRequest&) { ++presented; });

    const WorkKind kinds[] = {
        {"events back to back", G_PRIORITY_DEFAULT, 0},
        {"idle work back to back", G_PRIORITY_DEFAULT_IDLE, 0},
        {"events with pauses", G_PRIORITY_DEFAULT, 1},
    };
    const std::pair<const char*, Flood> floods[] = {
        {"connections held open", Flood::Held},
        {"1 KiB without a newline", Flood::Kilobyte},
        {"dripping bytes", Flood::Drip},
    };
    for (const WorkKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (const auto& [floodName, flood] : floods) {
            SCOPED_TRACE(floodName);
            Flooder flooder(dir.file(InstanceChannelName), flood, 4 * InstanceChannelConnections);
            // Until the flooder has filled what the channel reads at once.
            ASSERT_TRUE(
                RunUntil([&] { return channel.connections() == InstanceChannelConnections; }, 30s))
                << "no flood";
            const int turns = CountTurns(kind);
            EXPECT_NE(turns, 0) << "the work did not run to its end";
            // A turn that ran the channel's reads ahead of work always ready
            // is one more than the steps.
            if (kind.pauseMs == 0) {
                EXPECT_EQ(turns, Steps);
            }
        }
        // Let the flood's last connections go before the next kind.
        EXPECT_TRUE(RunUntil([&] { return channel.connections() == 0; },
                             std::chrono::milliseconds(30 * InstanceChannelDeadlineMs)));
    }
    EXPECT_EQ(presented, 0) << "a flood is no request";
    // The channel serves a second start once the flood is over: as soon as
    // the dead flood connections have left its backlog.
    bool sent = false;
    EXPECT_TRUE(RunUntil(
        [&] {
            sent = sent || SendPresentRequest(dir.path(), {});
            return presented > 0;
        },
        30s));
    EXPECT_TRUE(sent);
    EXPECT_EQ(presented, 1);
}

}  // namespace
}  // namespace mossbright
