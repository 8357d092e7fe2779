/*
 * Reads /proc to tell which processes are alive, which descend from a root, and what memory, CPU
 * time and context switches they use. ReadStat supplies the parent ids from which TreePids builds
 * the tree, and Descendants and SampleTree then read each process of that tree again. A process
 * can end between these reads, so those two leave out one whose stat can no longer be read. Delta
 * takes an earlier and a later result of SampleTree and works out the use in between.
 */
#include "support/ProcessTree.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace mossbright::test {
namespace {

// A file that cannot be opened gives an empty string, which ReadStat turns into no result and
// FieldAfter into 0.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The fields of /proc/PID/stat that the tests and benchmarks read.
struct Stat {
    std::string name;
    char state = '?';
    pid_t ppid = 0;
    std::int64_t utime = 0, stime = 0;  // clock ticks
};

/// Reads /proc/PID/stat; the name stands in parentheses and may itself hold
/// blanks or parentheses, so the fields are taken after its last ")".
std::optional<Stat> ReadStat(pid_t pid) {
    const std::string text = Slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // The text is empty when the process has already ended. For "7 (a) b) S 1" the name becomes
    // "a) b".
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    Stat stat;
    stat.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    rest >> stat.state >> stat.ppid;
    // Fields 5 to 13 come before utime (14) and stime (15).
    std::string skipped;
    for (int field = 5; field <= 13; ++field) rest >> skipped;
    rest >> stat.utime >> stat.stime;
    if (!rest) return {};
    return stat;
}

/// The entries of a /proc directory that are numbers.
std::vector<pid_t> NumericEntries(const std::string& dir) {
    std::vector<pid_t> ids;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            char* end = nullptr;
            long id = std::strtol(entry->d_name, &end, 10);
            // The whole entry must be a number, which drops names such as "self".
            if (end != entry->d_name && *end == '\0' && id > 0) {
                ids.push_back(static_cast<pid_t>(id));
            }
        }
        closedir(d);
    }
    return ids;
}

// Returns the number after `key`, or 0 if the key is absent. strtoll skips the blanks and stops at
// the unit, so "\nPss:  2048 kB" gives 2048. The newline in the callers' keys ties the match to
// the start of a line; without it "voluntary_ctxt_switches:" would also match inside
// "nonvoluntary_ctxt_switches:".
std::int64_t FieldAfter(const std::string& text, const std::string& key) {
    std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    return std::strtoll(text.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

bool ProcessAlive(pid_t pid) {
    std::optional<Stat> stat = ReadStat(pid);
    // A zombie keeps its /proc entry until its parent reaps it, so the state has to be checked as
    // well.
    return stat && stat->state != 'Z' && stat->state != 'X';
}

std::vector<ProcessInfo> WaitUntilGone(const std::vector<ProcessInfo>& processes,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<ProcessInfo> alive;
        for (const ProcessInfo& p : processes) {
            std::optional<Stat> stat = ReadStat(p.pid);
            // The name is compared too, so that a pid reused by a program of another name counts
            // as gone.
            if (stat && stat->name == p.name && ProcessAlive(p.pid)) alive.push_back(p);
        }
        // The check comes before the sleep, so even a zero timeout makes one full pass.
        if (alive.empty() || std::chrono::steady_clock::now() >= deadline) return alive;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<pid_t> TreePids(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (pid_t pid : NumericEntries("/proc")) {
        if (std::optional<Stat> stat = ReadStat(pid)) children.emplace(stat->ppid, pid);
    }
    std::vector<pid_t> tree = {root};
    // Breadth first: the list grows while it is walked, and parents come before their children.
    // The loop uses an index because push_back may move the elements. The root stays in the list
    // even if it no longer exists.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

std::vector<ProcessInfo> Descendants(pid_t root) {
    std::vector<ProcessInfo> found;
    const std::vector<pid_t> tree = TreePids(root);
    // Starts at 1 because TreePids puts the root itself first.
    for (std::size_t i = 1; i < tree.size(); ++i) {
        if (std::optional<Stat> stat = ReadStat(tree[i])) found.push_back({tree[i], stat->name});
    }
    return found;
}

std::vector<ProcessSample> SampleTree(pid_t root) {
    // At 100 ticks per second, one tick is 10,000,000 ns.
    static const std::int64_t nsPerTick = 1000000000 / sysconf(_SC_CLK_TCK);
    std::vector<ProcessSample> samples;
    for (pid_t pid : TreePids(root)) {
        std::optional<Stat> stat = ReadStat(pid);
        if (!stat) continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        ProcessSample sample;
        sample.pid = pid;
        sample.name = stat->name;
        // Pss is given in kB.
        sample.pss_mb = FieldAfter(Slurp(dir + "/smaps_rollup"), "\nPss:") / 1024.0;
        sample.cpu_ns = (stat->utime + stat->stime) * nsPerTick;
        for (pid_t task : NumericEntries(dir + "/task")) {
            const std::string status = Slurp(dir + "/task/" + std::to_string(task) + "/status");
            // A thread that ends after the listing adds 0 switches here but is still counted in
            // `threads`.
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

// Only processes in `after` are counted: one that ended in between adds nothing, and a new one
// adds all its use so far. If thread 7 goes from 10 to 15 switches and a new thread 8 has 3, the
// result is 5 + 3 = 8.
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
            // Testing `then` first keeps the end iterator of `now.switches` from being compared
            // with one of another map.
            switches += then && old != then->switches.end() ? count - old->second : count;
        }
        delta.cpu_ns += cpu;
        delta.switches += switches;
        // Processes that share a name are summed in one entry, CPU time first and switches second.
        delta.by_name[now.name].first += cpu;
        delta.by_name[now.name].second += switches;
    }
    return delta;
}

std::vector<std::string> MappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        // Anonymous memory and entries such as [heap] have no slash and are skipped.
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash);
        // A file is often mapped in several segments, each with its own line, but is listed once,
        // in order of first appearance.
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    return files;
}

}  // namespace mossbright::test
