#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mossbright::test {

/// A process as /proc shows it.
struct ProcessInfo {
    pid_t pid;
    std::string name;  ///< the kernel's short name (at most 15 characters)
};

/// Whether `pid` is a live process (a zombie counts as ended).
bool ProcessAlive(pid_t pid);

/// Waits until none of `processes` is alive, at most `timeout`. Returns the
/// ones still alive then (empty when all have ended). A pid now used by a
/// process of another name counts as ended.
std::vector<ProcessInfo> WaitUntilGone(const std::vector<ProcessInfo>& processes,
                                       std::chrono::milliseconds timeout);

/// The pids of `root` and all its descendants, `root` first, as they are
/// now.
std::vector<pid_t> TreePids(pid_t root);

/// The files a process maps, each once, from /proc/PID/maps.
std::vector<std::string> MappedFiles(pid_t pid);

/// The processes `root` has started, and theirs, as they are now (for
/// instance the benchmark's WebKit baseline's helper processes); `root`
/// itself is not among them.
std::vector<ProcessInfo> Descendants(pid_t root);

/// What /proc says about one process at one moment.
struct ProcessSample {
    pid_t pid = 0;
    std::string name;         ///< the kernel's short name, e.g. "WebKitWebProces"
    double pss_mb = 0;        ///< Pss from smaps_rollup
    std::int64_t cpu_ns = 0;  ///< utime + stime, all threads, ended ones included
    /// Voluntary + involuntary context switches per live thread (by tid).
    std::map<pid_t, std::int64_t> switches;
    int threads = 0;
};

/// `root` and every process descending from it, as they are now. Processes
/// that vanish while being read are left out.
std::vector<ProcessSample> SampleTree(pid_t root);

/// Sums of a sample.
double TotalPssMb(const std::vector<ProcessSample>& tree);

/// CPU nanoseconds and context switches spent between two samples of the
/// same tree; a process that appears only in `after` counts from zero.
struct TreeDelta {
    std::int64_t cpu_ns = 0;
    std::int64_t switches = 0;
    /// Per process name: CPU ns and switches, for finding who wakes.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_name;
};
TreeDelta Delta(const std::vector<ProcessSample>& before, const std::vector<ProcessSample>& after);

}  // namespace mossbright::test
