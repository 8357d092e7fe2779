#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ProcessTree.h"

namespace mossbright::test {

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
    /// instance what its desktop opener started; the panes need none).
    std::vector<ProcessInfo> Descendants() const { return test::Descendants(pid_); }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace mossbright::test
