#include "platform/system/Program.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>

#include "support/TestFiles.h"

namespace mossbright {
namespace {

// Each signal in a child of its own: the handler runs from the main loop,
// and the process lives on to end by itself.
TEST(ProgramTest, AnEndSignalCallsTheHandlerFromTheMainLoop) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int status = test::RunInChild([signal] {
            int calls = 0;
            OnEndRequested([&] { ++calls; });
            if (raise(signal) != 0) return 10;
            if (calls != 0) return 11;
            // A generous outer bound: the signal is already pending.
            gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
            while (calls == 0 && g_get_monotonic_time() < deadline) {
                g_main_context_iteration(nullptr, FALSE);
            }
            return calls == 1 ? 0 : 12;
        });
        EXPECT_EQ(status, 0) << "10: raise failed, 11: called outside the main loop, "
                                "12: the handler did not run exactly once";
    }
}

}  // namespace
}  // namespace mossbright
