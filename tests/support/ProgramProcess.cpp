/*
 * Starts a program with posix_spawn and follows it by polling waitpid. WaitForExit is where an
 * ended child is reaped and its result kept in status_; Running and Signal go through it, and the
 * destructor looks at status_ too. Once status_ is set the pid is neither signalled nor waited for
 * again, as the system may have given it to another process.
 */
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace mossbright::test {

ProgramProcess::ProgramProcess(const std::string& executable, const Environment& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into texts, so it must be complete before this loop and stay unchanged
    // until the spawn.
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = executable;
    char* argv[] = {program.data(), nullptr};
    const int error = posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data());
    if (error != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(error);
    }
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_ && pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // SIGKILL, number 9, gives 137; an exit with 3 gives 3.
            status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            break;
        }
        // Checked after waitpid, so a zero timeout still polls once, which Running relies on.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

bool ProgramProcess::Running() {
    return pid_ > 0 && !WaitForExit(std::chrono::milliseconds(0));
}

void ProgramProcess::Signal(int signal) {
    if (Running()) kill(pid_, signal);
}

}  // namespace mossbright::test
