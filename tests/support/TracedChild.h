#pragma once

#include <sys/types.h>

#include <functional>

namespace mossbright::test {

/// A child process that runs under this process's trace (ptrace), one system
/// call at a time when asked, so that a test can stop it at a chosen step of
/// what it does, whatever the machine's load: to kill it there, or to look
/// at it (its /proc entry) first. Killed and reaped when the object goes.
class TracedChild {
  public:
    /// Forks a child that runs `body`, then ends with _exit(0). It is held
    /// before it starts; its system calls are counted from there.
    explicit TracedChild(const std::function<void()>& body);
    ~TracedChild();
    TracedChild(const TracedChild&) = delete;
    TracedChild& operator=(const TracedChild&) = delete;

    /// Whether the child runs under the trace: false where tracing is
    /// refused (a container's system call filter, Yama).
    bool traced() const { return traced_; }
    pid_t pid() const { return pid_; }

    /// Lets the child run until it is about to make its `count`th system
    /// call from here (1: the next one) and holds it there, before the
    /// kernel sees the call. Returns false when the child ended first.
    bool StopBeforeCall(int count);
    /// Lets the child run to its end; returns how many system calls it made
    /// on the way, its last (exit_group) counted.
    int RunToEnd();
    /// Kills the child with SIGKILL and waits for it; returns whether that
    /// signal ended it (false when it had ended already).
    bool Kill();
    /// The child's wait status once it ended (waitpid's).
    int status() const { return status_; }

  private:
    /// Resumes the child until it enters its next system call; false when
    /// it ended instead.
    bool NextCall();

    pid_t pid_ = -1;
    bool traced_ = false;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace mossbright::test
