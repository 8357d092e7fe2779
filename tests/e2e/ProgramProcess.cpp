/*
 * Starts a program with posix_spawn, collects its end with waitpid and learns about other
 * processes from /proc. The constructor sets pid_ and WaitForExit fills status_ once; Running,
 * Signal and the destructor go by these two, so that no signal is sent to a pid already reaped.
 * Descendants pairs each pid with its name, and WaitUntilGone needs both to follow processes that
 * the test cannot wait for as their parent. Take that list while the program still runs, because
 * children of an ended process are given another parent.
 */
#include "e2e/ProgramProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace mossbright::test {
namespace {

struct Stat {
    pid_t ppid = 0;
    char state = '?';
    std::string name;
};

/// Reads /proc/PID/stat; the name stands in parentheses and may itself hold
/// blanks or parentheses, so the fields are taken after its last ")".
std::optional<Stat> ReadStat(pid_t pid) {
    // A pid that has gone gives an unopened stream and so an empty text, which fails the
    // parenthesis check below and returns nothing.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    // For "7 (a) b) S 1" the parentheses are at 2 and 7, so the name is the 4 characters "a) b"
    // and the rest starts at " S 1".
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    Stat stat;
    stat.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    rest >> stat.state >> stat.ppid;
    if (!rest) return {};
    return stat;
}

std::vector<pid_t> AllPids() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // An entry counts only when the whole name is a positive number: "12" is taken, while
        // "self" stops the conversion at its first letter.
        if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
}

}  // namespace

std::string InstallProgram(const std::string& directory) {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(directory) / "mossbright";
    fs::copy_file(MOSSBRIGHT_BINARY, target, fs::copy_options::overwrite_existing);
    return target.string();
}

bool ProcessAlive(pid_t pid) {
    std::optional<Stat> stat = ReadStat(pid);
    // An ended process keeps its /proc entry until its parent reaps it, so the entry alone does
    // not prove that it lives.
    return stat && stat->state != 'Z' && stat->state != 'X';
}

std::vector<ProcessInfo> WaitUntilGone(const std::vector<ProcessInfo>& processes,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<ProcessInfo> alive;
        for (const ProcessInfo& p : processes) {
            // A reused pid with another name is not the same process.
            std::optional<Stat> stat = ReadStat(p.pid);
            if (stat && stat->name == p.name && ProcessAlive(p.pid)) alive.push_back(p);
        }
        // The deadline is tested after a full pass, so even a zero timeout looks at every process
        // once.
        if (alive.empty() || std::chrono::steady_clock::now() >= deadline) return alive;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ProgramProcess::ProgramProcess(const std::string& executable, const Environment& changes,
                               const std::vector<std::string>& arguments,
                               const std::string& outputPath) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // Splitting at the first "=" keeps later ones in the value: "A=b=c" gives the name "A" and
        // the value "b=c".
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
    // The pointers lead into the strings themselves, so texts must be complete before this loop
    // and outlive the spawn; growing it later could move the characters.
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        // The child carries out these actions in order: standard output is opened first, then
        // duplicated, so both streams share one file position and do not overwrite each other.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    const int error =
        posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Resetting pid_ to -1 makes Running return false
    // and keeps Signal and the destructor from calling kill.
    if (error != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(error);
    }
}

ProgramProcess::~ProgramProcess() {
    // Until it is reaped, an ended child still holds its pid, so the signal cannot reach a
    // stranger. SIGKILL cannot be caught, which lets the wait below block without a timeout.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A status can be collected only once, so later calls skip the loop and return the stored one.
    while (!status_ && pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // An end by SIGKILL (9) is stored as 137, and an ordinary exit keeps its own status.
            status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            break;
        }
        // Tested after waitpid, so that the zero timeout passed by Running still polls once.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

bool ProgramProcess::Running() {
    return pid_ > 0 && !WaitForExit(std::chrono::milliseconds(0));
}

void ProgramProcess::Signal(int signal) {
    // Running reaps a child that has already ended, and then nothing is sent.
    if (Running()) kill(pid_, signal);
}

std::vector<ProcessInfo> ProgramProcess::Descendants() const {
    std::map<pid_t, Stat> all;
    for (pid_t pid : AllPids()) {
        if (std::optional<Stat> stat = ReadStat(pid)) all[pid] = *stat;
    }
    std::vector<ProcessInfo> found;
    // Walks down from the program, which is not itself listed: with 11 started by 10 and 12 by 11,
    // starting at 10 finds 11, then 12.
    std::vector<pid_t> parents = {pid_};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, stat] : all) {
            if (stat.ppid == parent) {
                found.push_back({pid, stat.name});
                parents.push_back(pid);
            }
        }
    }
    return found;
}

}  // namespace mossbright::test
