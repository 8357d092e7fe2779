#include "support/TracedChild.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace mossbright::test {

namespace {

/// A system call stop, told apart from a signal's (PTRACE_O_TRACESYSGOOD).
constexpr int SystemCallStop = SIGTRAP | 0x80;

}  // namespace

TracedChild::TracedChild(const std::function<void()>& body) {
    pid_ = fork();
    if (pid_ == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
        // Stopped as this call returns: the body's first call is the first
        // counted.
        kill(getpid(), SIGSTOP);
        body();
        _exit(0);
    }
    if (pid_ < 0) return;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
        ended_ = true;
        status_ = status;
        return;
    }
    // The child dies with this process, should the test end early.
    traced_ =
        ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
}

TracedChild::~TracedChild() {
    if (pid_ > 0 && !ended_) Kill();
}

bool TracedChild::NextCall() {
    if (ended_ || !traced_) return false;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return false;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ended_ = true;
            status_ = status;
            return false;
        }
        signal = 0;
        if (WSTOPSIG(status) != SystemCallStop) {
            // A signal meant for the child: it gets it as it would untraced.
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) return false;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) return true;
    }
}

bool TracedChild::StopBeforeCall(int count) {
    for (int call = 0; call < count; ++call) {
        if (!NextCall()) return false;
    }
    return true;
}

int TracedChild::RunToEnd() {
    int calls = 0;
    while (NextCall()) ++calls;
    return calls;
}

bool TracedChild::Kill() {
    if (ended_ || pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    }
    ended_ = true;
    status_ = status;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace mossbright::test
