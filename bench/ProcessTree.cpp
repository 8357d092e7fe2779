#include "ProcessTree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mossbright::bench {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The entries of a /proc directory that are numbers.
std::vector<pid_t> NumericEntries(const std::string& dir) {
    std::vector<pid_t> ids;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            char* end = nullptr;
            long id = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0') ids.push_back(static_cast<pid_t>(id));
        }
        closedir(d);
    }
    return ids;
}

/// The parent pid from /proc/PID/stat; the comm field may hold blanks and
/// parentheses, so the fields are counted from the last ')'.
pid_t ParentOf(pid_t pid) {
    std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

/// utime + stime of the whole process from /proc/PID/stat, threads that
/// have already ended included, in nanoseconds (clock-tick resolution).
std::int64_t CpuNs(pid_t pid) {
    std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) rest >> field;
    std::int64_t utime = 0, stime = 0;
    rest >> utime >> stime;
    return (utime + stime) * (1000000000 / sysconf(_SC_CLK_TCK));
}

std::int64_t FieldAfter(const std::string& text, const std::string& key) {
    std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    return std::strtoll(text.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

std::vector<pid_t> TreePids(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (pid_t pid : NumericEntries("/proc")) children.emplace(ParentOf(pid), pid);
    std::vector<pid_t> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

std::vector<ProcessSample> SampleTree(pid_t root) {
    std::vector<ProcessSample> samples;
    for (pid_t pid : TreePids(root)) {
        const std::string dir = "/proc/" + std::to_string(pid);
        ProcessSample sample;
        sample.pid = pid;
        sample.name = Slurp(dir + "/comm");
        if (sample.name.empty()) continue;
        if (sample.name.back() == '\n') sample.name.pop_back();
        // Pss is given in kB.
        sample.pss_mb = FieldAfter(Slurp(dir + "/smaps_rollup"), "\nPss:") / 1024.0;
        sample.cpu_ns = CpuNs(pid);
        for (pid_t task : NumericEntries(dir + "/task")) {
            const std::string task_dir = dir + "/task/" + std::to_string(task);
            const std::string status = Slurp(task_dir + "/status");
            sample.switches[task] = FieldAfter(status, "\nvoluntary_ctxt_switches:") +
                                    FieldAfter(status, "\nnonvoluntary_ctxt_switches:");
            ++sample.threads;
        }
        samples.push_back(sample);
    }
    return samples;
}

double TotalPssMb(const std::vector<ProcessSample>& tree) {
    double total = 0;
    for (const ProcessSample& sample : tree) total += sample.pss_mb;
    return total;
}

TreeDelta Delta(const std::vector<ProcessSample>& before, const std::vector<ProcessSample>& after) {
    TreeDelta delta;
    for (const ProcessSample& now : after) {
        std::int64_t cpu = now.cpu_ns;
        std::int64_t switches = 0;
        const ProcessSample* then = nullptr;
        for (const ProcessSample& b : before) {
            if (b.pid == now.pid) then = &b;
        }
        if (then) cpu -= then->cpu_ns;
        // Per thread, so that a thread ending meanwhile takes nothing away;
        // its own last switches are lost, a thread started meanwhile counts
        // from zero.
        for (const auto& [tid, count] : now.switches) {
            auto old = then ? then->switches.find(tid) : now.switches.end();
            switches += then && old != then->switches.end() ? count - old->second : count;
        }
        delta.cpu_ns += cpu;
        delta.switches += switches;
        delta.by_name[now.name].first += cpu;
        delta.by_name[now.name].second += switches;
    }
    return delta;
}

}  // namespace mossbright::bench
