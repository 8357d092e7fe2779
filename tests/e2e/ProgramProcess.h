#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mossbright::test {

/// Copies the built program (the mossbright target) into `directory` and
/// returns the copy's path, so that a test runs it beside its own settings
/// file.
std::string InstallProgram(const std::string& directory);

/// A process as /proc shows it.
struct ProcessInfo {
    pid_t pid;
    std::string name;  ///< the kernel's short name (at most 15 characters)
};

/// Whether `pid` is a live process (a zombie counts as ended).
bool ProcessAlive(pid_t pid);

/// Waits until none of `processes` is alive, at most `timeout`. Returns the
/// ones still alive then (empty when all have ended).
std::vector<ProcessInfo> WaitUntilGone(const std::vector<ProcessInfo>& processes,
                                       std::chrono::milliseconds timeout);

/// Changes to the test's own environment for a started program: a name
/// mapped to a value sets it, mapped to std::nullopt removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

/// A started program. Its environment is the test's (DISPLAY included) with
/// the given changes, its arguments follow its name; its output goes to the
/// test's output, or its standard output and error to the file `outputPath`
/// when one is given. A process still running when the object goes is killed
/// (SIGKILL) and reaped.
class ProgramProcess {
  public:
    ProgramProcess(const std::string& executable, const Environment& changes,
                   const std::vector<std::string>& arguments = {},
                   const std::string& outputPath = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }

    /// Waits at most `timeout` for the process to end. Returns its exit
    /// status, 128 + the signal's number when a signal ended it, or
    /// std::nullopt when it is still running.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

    bool Running();
    void Signal(int signal);

    /// The processes it has started, and theirs, as they are now (for
    /// instance the browser's helper processes).
    std::vector<ProcessInfo> Descendants() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace mossbright::test
