/*
 * Starts weston as a child process with its output sent to a log in the runtime directory, then
 * polls every 20 ms until the socket appears, the child exits or 10 s pass. Failures are reported
 * through ADD_FAILURE and a plain return, so the object exists even without a running compositor.
 */
#include "e2e/WestonServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace mossbright::test {

WestonServer::WestonServer() : socket_(runtime_.file("wayland-test")) {
    std::vector<std::string> words = {"weston",
                                      "--backend=headless-backend.so",
                                      "--socket=wayland-test",
                                      "--idle-time=0",
                                      "--width=1280",
                                      "--height=1024"};
    std::vector<char*> argv;
    // argv borrows pointers into `words`, which must stay unchanged until the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.path();
    std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    // The child gets just these two variables, so it inherits no DISPLAY or WAYLAND_DISPLAY from
    // the test.
    char* envp[] = {runtime.data(), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = runtime_.file("weston.log");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int error = posix_spawnp(&pid_, "weston", &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // Keeps the destructor from signalling a process that was never started.
        pid_ = -1;
        ADD_FAILURE() << "cannot start weston: " << std::strerror(error);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat info;
    while (stat(socket_.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        // With WNOHANG, waitpid gives 0 while weston runs, so an early exit ends the wait before
        // the deadline.
        if (std::chrono::steady_clock::now() >= deadline || waitpid(pid_, nullptr, WNOHANG) != 0) {
            ADD_FAILURE() << "weston did not start:\n" << ReadFile(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WestonServer::~WestonServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child before runtime_ is destroyed.
    waitpid(pid_, nullptr, 0);
}

}  // namespace mossbright::test
