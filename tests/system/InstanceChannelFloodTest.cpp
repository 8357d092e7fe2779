// Whatever a peer of the same user does to the running instance's socket
// (holding connections open, sending a kilobyte without end, dripping
// bytes), the main loop's own work takes no longer than without it: a run of
// idle callbacks standing in for a refresh is timed with and without each
// flood, in this process, and the floods come from another.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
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
constexpr auto StepTime = 1ms;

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

/// Runs `Steps` steps of `kind`, each busy for StepTime, as the windows'
/// work of a refresh is; returns how long they took, or `limit` when they
/// were not done by then.
Clock::duration TimeWork(const WorkKind& kind, Clock::duration limit) {
    Work work{Steps, kind};
    const auto start = Clock::now();
    g_idle_add_full(kind.priority, Step, &work, nullptr);
    while (work.left > 0 && Clock::now() - start < limit) g_main_context_iteration(nullptr, FALSE);
    if (work.left > 0) {
        // Not done: its source must not outlive `work`.
        while (g_source_remove_by_user_data(&work)) {
        }
        return limit;
    }
    return Clock::now() - start;
}

/// The best of three runs: what the work costs when nothing else disturbs
/// it but the flood.
Clock::duration BestOfThree(const WorkKind& kind, Clock::duration limit) {
    Clock::duration best = limit;
    for (int i = 0; i < 3; ++i) best = std::min(best, TimeWork(kind, limit));
    return best;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST(InstanceChannelFloodTest, NoFloodSlowsTheMainLoop) {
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
        const Clock::duration baseline = BestOfThree(kind, 10s);
        for (const auto& [floodName, flood] : floods) {
            SCOPED_TRACE(floodName);
            Flooder flooder(dir.file(InstanceChannelName), flood, 4 * InstanceChannelConnections);
            // Until the flooder has filled what the channel reads at once.
            const auto filled = Clock::now() + 5s;
            while (channel.connections() < InstanceChannelConnections && Clock::now() < filled) {
                g_main_context_iteration(nullptr, FALSE);
            }
            ASSERT_EQ(channel.connections(), InstanceChannelConnections) << "no flood";
            const Clock::duration flooded = BestOfThree(kind, 10 * baseline + 1s);
            std::cout << kind.name << ", " << floodName << ": " << Milliseconds(flooded)
                      << " ms against " << Milliseconds(baseline) << " ms\n";
            EXPECT_LE(Milliseconds(flooded), 1.2 * Milliseconds(baseline));
        }
        // Let the flood's last connections go before the next baseline.
        const auto quiet = Clock::now() + std::chrono::milliseconds(3 * InstanceChannelDeadlineMs);
        while (channel.connections() > 0 && Clock::now() < quiet) {
            g_main_context_iteration(nullptr, FALSE);
        }
    }
    EXPECT_EQ(presented, 0) << "a flood is no request";
    // The channel serves a second start once the flood is over: as soon as
    // the dead flood connections have left its backlog.
    bool sent = false;
    const auto until = Clock::now() + 5s;
    while (presented == 0 && Clock::now() < until) {
        sent = sent || SendPresentRequest(dir.path(), {});
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(presented, 1);
}

}  // namespace
}  // namespace mossbright
