// The kit's traced child stops where it is told: before the kernel sees the
// chosen system call, with every call before it made.
#include "support/TracedChild.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace mossbright::test {
namespace {

class TracedChildTest : public ::testing::Test {
  protected:
    TracedChildTest() { EXPECT_EQ(pipe(pipe_), 0); }
    ~TracedChildTest() override {
        close(pipe_[0]);
        if (pipe_[1] >= 0) close(pipe_[1]);
    }

    /// A child that writes "a", "b" and "c" to the pipe, one call each.
    std::function<void()> Writer() {
        return [this] {
            for (const char* letter : {"a", "b", "c"}) (void)!write(pipe_[1], letter, 1);
        };
    }
    /// What the child wrote, once it is gone.
    std::string Written() {
        close(pipe_[1]);
        pipe_[1] = -1;
        std::string bytes;
        char byte;
        while (read(pipe_[0], &byte, 1) == 1) bytes += byte;
        return bytes;
    }

    int pipe_[2] = {-1, -1};
};

TEST_F(TracedChildTest, StopsBeforeTheCallItIsToldAndDiesThere) {
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        std::string written;
        {
            TracedChild child(Writer());
            if (!child.traced()) GTEST_SKIP() << "cannot trace a child here";
            ASSERT_TRUE(child.StopBeforeCall(call));
            EXPECT_TRUE(child.Kill());
        }
        EXPECT_EQ(Written(), std::string("abc").substr(0, call - 1));
        ASSERT_EQ(pipe(pipe_), 0);
    }
}

TEST_F(TracedChildTest, CountsEveryCallToTheEnd) {
    TracedChild child(Writer());
    if (!child.traced()) GTEST_SKIP() << "cannot trace a child here";
    EXPECT_EQ(child.RunToEnd(), 4) << "three writes and the exit";
    EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0);
    EXPECT_FALSE(child.StopBeforeCall(1)) << "ended";
    EXPECT_FALSE(child.Kill()) << "ended";
    EXPECT_EQ(Written(), "abc");
}

}  // namespace
}  // namespace mossbright::test
