// The pane benchmark: runs Mossbright and the bare WebKit baseline in turns
// (A B A B ...) on the same roster and the same local indicator server, and
// prints one table of medians and per-pair ratios.
//
// For every run:
//   start-up  exec until the last expected image request is answered (and,
//             for the baseline, until it reports every load finished);
//   memory    summed Pss of the process and all its helpers, after a settle;
//   idle      CPU time and context switches of the whole process tree over
//             the idle window, and requests seen meanwhile (mode 0: none);
//   refresh   Alt+V, R typed into the window through XTEST; the requests it
//             brings and the time from R until the last is answered. The
//             first refresh comes after the idle window, the others follow
//             it closely; the median and the first are both reported.
//
// The program is started from a copy in a scratch directory, so that its
// settings file there holds the benchmark's roster; XDG_RUNTIME_DIR points
// into the scratch directory as well, so its pages and instance lock stay
// apart from any other Mossbright on the machine.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pages/StatusPages.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProcessTree.h"
#include "support/session/IndicatorServer.h"
#include "support/session/XWindows.h"

extern char** environ;

namespace {

using namespace mossbright;
using namespace mossbright::test;
namespace fs = std::filesystem;

struct Options {
    std::string program;
    std::string baseline;
    int pairs = 10;
    int contacts = SlotCount;  // per network
    double idle_seconds = 60;
    double settle_seconds = 3;  // from loaded to the memory sample and the idle window
    int refreshes = 3;
    double timeline_seconds = 0;  // > 0: print the tree's CPU use at this interval
    bool smoke = false;
    bool own_display = false;  // run on an Xvfb of its own
};

/// One run's figures; NAN where a figure could not be taken.
struct RunResult {
    double startup_ms = NAN;
    double loaded_gap_ms = NAN;  // baseline: "loaded" after the last answer
    double pss_mb = NAN;
    int processes = 0;
    std::map<std::string, double> pss_by_name;
    double idle_cpu_s_per_min = NAN;
    double late_idle_cpu_s_per_min = NAN;  // second half of the idle window
    double idle_switches_per_min = NAN;
    std::map<std::string, std::pair<double, double>> idle_by_name;  // cpu s/min, switches/min
    int idle_requests = 0;
    std::vector<int> refresh_requests;
    double refresh_ms = NAN;               // median over the run's refreshes
    std::vector<double> refresh_times_ms;  // each refresh of the run, in order
    bool ok = true;
    std::string failure;
};

double Median(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Runs the default main context until `done` holds or `seconds` pass.
/// Returns whether `done` held.
bool RunUntil(const std::function<bool()>& done, double seconds) {
    const std::int64_t deadline = g_get_monotonic_time() + static_cast<std::int64_t>(seconds * 1e6);
    // Wakes at least every 10 ms to look at the clock; the driver's own
    // wakeups are not part of any measured process tree.
    guint tick = g_timeout_add(
        10, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    bool met;
    while (!(met = done()) && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return met;
}

void Pause(double seconds) {
    RunUntil([] { return false; }, seconds);
}

/// A started program: its pid and the lines it printed on stdout with the
/// time each arrived.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& stderr_path) {
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        started_ = g_get_monotonic_time();
        int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        if (rc != 0) {
            close(pipe_fds[0]);
            throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
        }
        fd_ = pipe_fds[0];
        watch_ = g_unix_fd_add(fd_, GIOCondition(G_IO_IN | G_IO_HUP), &Child::OnOutput, this);
    }

    ~Child() {
        Stop();
        if (watch_) g_source_remove(watch_);
        close(fd_);
    }

    pid_t pid() const { return pid_; }
    std::int64_t started() const { return started_; }
    /// Times at which a "loaded" line arrived.
    const std::vector<std::int64_t>& loaded() const { return loaded_; }
    bool exited() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -pid_;
        return pid_ < 0;
    }

    /// Ends the program and every helper it started: SIGTERM to the tree,
    /// SIGKILL to what is left after 5 s, then waits for all of them.
    void Stop() {
        if (pid_ <= 0) return;
        const std::vector<pid_t> tree = TreePids(pid_);
        for (pid_t p : tree) kill(p, SIGTERM);
        RunUntil([this] { return exited(); }, 5);
        if (!exited()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -pid_;
        }
        // The driver is a subreaper: orphaned helpers become its children
        // and are reaped here.
        auto gone = [&] {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return std::none_of(tree.begin(), tree.end(), [](pid_t p) { return kill(p, 0) == 0; });
        };
        if (!RunUntil(gone, 5)) {
            for (pid_t p : tree) kill(p, SIGKILL);
            RunUntil(gone, 5);
        }
    }

  private:
    static gboolean OnOutput(gint fd, GIOCondition, gpointer self) {
        auto* child = static_cast<Child*>(self);
        char buffer[4096];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            child->watch_ = 0;
            return G_SOURCE_REMOVE;
        }
        child->pending_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = child->pending_.find('\n')) != std::string::npos;) {
            if (child->pending_.compare(0, end, "loaded") == 0) {
                child->loaded_.push_back(g_get_monotonic_time());
            }
            child->pending_.erase(0, end + 1);
        }
        return G_SOURCE_CONTINUE;
    }

    pid_t pid_ = 0;
    int fd_ = -1;
    guint watch_ = 0;
    std::int64_t started_ = 0;
    std::string pending_;
    std::vector<std::int64_t> loaded_;
};

/// With --timeline=S, prints every S seconds to stderr the CPU time each
/// process of the run has used so far, to see when a program works.
class Timeline {
  public:
    Timeline(const Child& child, double seconds, const char* who) : child_(child), who_(who) {
        if (seconds > 0) {
            source_ = g_timeout_add(static_cast<guint>(seconds * 1000), &Timeline::Tick, this);
        }
    }
    ~Timeline() {
        if (source_) g_source_remove(source_);
    }

  private:
    static gboolean Tick(gpointer self) {
        auto* t = static_cast<Timeline*>(self);
        std::string line;
        for (const ProcessSample& s : SampleTree(t->child_.pid())) {
            std::int64_t switches = 0;
            for (const auto& [tid, count] : s.switches) switches += count;
            line += "  " + s.name + " " + std::to_string(s.cpu_ns / 1000000) + " ms/" +
                    std::to_string(switches) + " sw";
        }
        std::fprintf(stderr, "timeline %s %7.2f s:%s\n", t->who_,
                     (g_get_monotonic_time() - t->child_.started()) / 1e6, line.c_str());
        return G_SOURCE_CONTINUE;
    }

    const Child& child_;
    const char* who_;
    guint source_ = 0;
};

/// The answers the server finished from index `from` on, waiting until
/// `expected` have come and then no more for `quiet` seconds, or `limit`.
std::size_t WaitForAnswers(const IndicatorServer& server, std::size_t from, std::size_t expected,
                           double quiet, double limit) {
    RunUntil([&] { return server.AnswerTimes().size() >= from + expected; }, limit);
    for (std::size_t seen = server.AnswerTimes().size();;) {
        Pause(quiet);
        if (server.AnswerTimes().size() == seen) break;
        seen = server.AnswerTimes().size();
    }
    return server.AnswerTimes().size() - from;
}

struct Setup {
    Options options;
    fs::path scratch;
    fs::path program_copy;
    std::vector<std::string> pages;
    std::vector<std::string> env;
    std::size_t expected = 0;  // image requests per load
};

RunResult MeasureRun(const Setup& setup, IndicatorServer& server, XDisplay& keys, bool is_program) {
    const Options& o = setup.options;
    RunResult result;
    auto fail = [&](const std::string& why) {
        result.ok = false;
        result.failure = why;
        return result;
    };
    std::vector<std::string> argv;
    if (is_program) {
        argv = {setup.program_copy.string()};
    } else {
        argv = {o.baseline, setup.pages[0], setup.pages[1], setup.pages[2]};
    }
    const std::size_t first = server.AnswerTimes().size();
    Child child(argv, setup.env, (setup.scratch / "stderr.log").string());
    Timeline timeline(child, o.timeline_seconds, is_program ? "Mossbright" : "baseline");

    // Start-up.
    bool all = RunUntil(
        [&] {
            return server.AnswerTimes().size() >= first + setup.expected &&
                   (is_program || !child.loaded().empty());
        },
        60);
    if (!all) return fail("start-up did not finish within 60 s");
    const std::int64_t last_answer = server.AnswerTimes()[first + setup.expected - 1];
    std::int64_t done = last_answer;
    if (!is_program) {
        done = std::max(done, child.loaded().front());
        result.loaded_gap_ms = (child.loaded().front() - last_answer) / 1e3;
    }
    result.startup_ms = (done - child.started()) / 1e3;

    // Memory, once loaded and settled.
    Pause(o.settle_seconds);
    if (server.AnswerTimes().size() != first + setup.expected) {
        return fail("start-up brought " + std::to_string(server.AnswerTimes().size() - first) +
                    " requests, not " + std::to_string(setup.expected));
    }
    std::vector<ProcessSample> before = SampleTree(child.pid());
    result.pss_mb = TotalPssMb(before);
    result.processes = static_cast<int>(before.size());
    for (const ProcessSample& s : before) result.pss_by_name[s.name] += s.pss_mb;

    // Idle.
    const std::size_t idle_from = server.AnswerTimes().size();
    const std::int64_t idle_start = g_get_monotonic_time();
    Pause(o.idle_seconds / 2);
    std::vector<ProcessSample> middle = SampleTree(child.pid());
    const std::int64_t idle_middle = g_get_monotonic_time();
    Pause(o.idle_seconds / 2);
    std::vector<ProcessSample> after = SampleTree(child.pid());
    const std::int64_t idle_end = g_get_monotonic_time();
    const double minutes = (idle_end - idle_start) / 60e6;
    result.late_idle_cpu_s_per_min =
        Delta(middle, after).cpu_ns / 1e9 / ((idle_end - idle_middle) / 60e6);
    TreeDelta delta = Delta(before, after);
    result.idle_cpu_s_per_min = delta.cpu_ns / 1e9 / minutes;
    result.idle_switches_per_min = delta.switches / minutes;
    for (const auto& [name, figures] : delta.by_name) {
        result.idle_by_name[name] = {figures.first / 1e9 / minutes, figures.second / minutes};
    }
    result.idle_requests = static_cast<int>(server.AnswerTimes().size() - idle_from);

    // Refresh through the menu keys.
    if (!RunUntil([&] { return keys.FocusWindowOf(child.pid()); }, 10)) {
        return fail("no window to send the refresh keys to");
    }
    std::vector<double> times;
    for (int r = 0; r < o.refreshes; ++r) {
        Pause(0.3);
        // The menu gets time to open and take the keyboard; the refresh is
        // timed from the key that gives the command.
        keys.Press({"v", true});  // the View menu
        Pause(0.2);
        const std::size_t from = server.AnswerTimes().size();
        const std::int64_t sent = g_get_monotonic_time();
        keys.Press({"r"});  // "今すぐ更新(&R)"
        std::size_t got = WaitForAnswers(server, from, setup.expected, 1.0, 30);
        result.refresh_requests.push_back(static_cast<int>(got));
        if (got == 0) return fail("the refresh keys brought no request");
        times.push_back((server.AnswerTimes()[from + std::min(got, setup.expected) - 1] - sent) /
                        1e3);
    }
    result.refresh_ms = Median(times);
    result.refresh_times_ms = times;
    child.Stop();
    return result;
}

/// An X server of the benchmark's own (Xvfb), so that its key presses and
/// focus changes cannot disturb, or be disturbed by, programs on a shared
/// display. Sets DISPLAY for the driver and the programs it starts.
class OwnDisplay {
  public:
    OwnDisplay() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd",   "3",    "-nolisten", "tcp", "-screen",
                              "0",    "1280x1024x24", nullptr};
        int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (rc != 0 || number.empty()) throw std::runtime_error("cannot start Xvfb");
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~OwnDisplay() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = 0;
};

/// Fills the roster with `contacts` entries per network, the way a user's
/// settings file would hold them.
void FillRoster(int contacts) {
    ClearRoster();
    for (Network n : AllNetworks) {
        for (int i = 0; i < contacts; ++i) {
            Roster[n].Num[i] = std::to_string(10000 + 1000 * n + i);
            Roster[n].Name[i] = "連絡先 " + std::to_string(i + 1);
        }
        Roster[n].Count = static_cast<std::int16_t>(contacts);
    }
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Setup Prepare(const Options& o, const IndicatorServer& server) {
    Setup setup;
    setup.options = o;
    char dir_template[] = "/tmp/mossbright-pane-bench-XXXXXX";
    if (!mkdtemp(dir_template)) throw std::runtime_error("mkdtemp failed");
    setup.scratch = dir_template;
    for (const char* sub : {"program", "pages", "runtime", "home", "cache", "data", "config"}) {
        fs::create_directory(setup.scratch / sub);
    }
    fs::permissions(setup.scratch / "runtime", fs::perms::owner_all);

    FillRoster(o.contacts);
    setup.program_copy = setup.scratch / "program" / fs::path(o.program).filename();
    fs::copy_file(o.program, setup.program_copy);
    FileResult saved = SaveSettingsIn((setup.scratch / "program").string());
    if (!saved.ok()) throw std::runtime_error("cannot write the settings file: " + saved.reason);
    for (Network n : AllNetworks) {
        fs::path page = setup.scratch / "pages" / PageFileNames[n];
        WriteBytes(page, PageText(n));
        setup.pages.push_back(page.string());
    }
    setup.expected = static_cast<std::size_t>(3 * o.contacts);

    // The same environment for both: the user's, with the proxy set to the
    // local server and the per-user directories inside the scratch one.
    const std::map<std::string, std::string> overrides = {
        {"http_proxy", server.ProxyUrl()},
        {"XDG_RUNTIME_DIR", (setup.scratch / "runtime").string()},
        {"XDG_CACHE_HOME", (setup.scratch / "cache").string()},
        {"XDG_DATA_HOME", (setup.scratch / "data").string()},
        {"XDG_CONFIG_HOME", (setup.scratch / "config").string()},
    };
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (!overrides.count(key) && key != "no_proxy" && key != "NO_PROXY") {
            setup.env.push_back(entry);
        }
    }
    for (const auto& [key, value] : overrides) setup.env.push_back(key + "=" + value);
    return setup;
}

std::string Format(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void PrintTable(const Setup& setup, const std::vector<RunResult>& program,
                const std::vector<RunResult>& baseline) {
    const Options& o = setup.options;
    struct Row {
        const char* label;
        std::function<double(const RunResult&)> get;
        int decimals;
        const char* target;
    };
    auto count_requests = [](const RunResult& r) {
        return r.refresh_requests.empty()
                   ? NAN
                   : static_cast<double>(
                         *std::max_element(r.refresh_requests.begin(), r.refresh_requests.end()));
    };
    const std::vector<Row> rows = {
        {"start-up, ms", [](const RunResult& r) { return r.startup_ms; }, 0, "<= 1.05 x"},
        {"memory, total PSS MB", [](const RunResult& r) { return r.pss_mb; }, 1, "<= 0.55 x"},
        {"  processes", [](const RunResult& r) { return double(r.processes); }, 0, ""},
        {"idle CPU, s per min", [](const RunResult& r) { return r.idle_cpu_s_per_min; }, 3,
         "<= 0.1 s"},
        {"  second half only", [](const RunResult& r) { return r.late_idle_cpu_s_per_min; }, 3, ""},
        {"idle wakeups per min", [](const RunResult& r) { return r.idle_switches_per_min; }, 0, ""},
        {"idle requests", [](const RunResult& r) { return double(r.idle_requests); }, 0, "0"},
        {"requests per refresh", count_requests, 0, "= contacts"},
        {"refresh, ms", [](const RunResult& r) { return r.refresh_ms; }, 0, "<= 1.05 x"},
        {"  first, after idle",
         [](const RunResult& r) {
             return r.refresh_times_ms.empty() ? NAN : r.refresh_times_ms.front();
         },
         0, ""},
    };
    std::printf("\nPane benchmark: %zu pairs, 3 x %d contacts (%zu images), idle %.0f s\n",
                program.size(), o.contacts, setup.expected, o.idle_seconds);
    std::printf("%-24s %12s %12s %14s  %s\n", "figure (median)", "Mossbright", "baseline",
                "ratio of pairs", "target");
    for (const Row& row : rows) {
        std::vector<double> a, b, ratio;
        for (std::size_t i = 0; i < program.size(); ++i) {
            a.push_back(row.get(program[i]));
            b.push_back(row.get(baseline[i]));
            ratio.push_back(b.back() != 0 ? a.back() / b.back() : NAN);
        }
        const bool absolute = std::string(row.target).find('x') == std::string::npos;
        std::printf("%-24s %12s %12s %14s  %s\n", row.label,
                    Format(Median(a), row.decimals).c_str(),
                    Format(Median(b), row.decimals).c_str(),
                    absolute ? "" : Format(Median(ratio), 3).c_str(), row.target);
    }
    // Every request count of every refresh, since one stray one matters.
    std::string counts;
    for (const RunResult& r : program) {
        for (int c : r.refresh_requests) {
            counts += ' ';
            counts += std::to_string(c);
        }
    }
    std::printf("%-24s%s\n", "  Mossbright refreshes:", counts.c_str());

    std::vector<double> gaps;
    for (const RunResult& r : baseline) gaps.push_back(r.loaded_gap_ms);
    std::printf("baseline: \"loaded\" came %s ms (median) after its last image was answered\n",
                Format(Median(gaps), 1).c_str());

    auto breakdown = [](const char* title, const std::vector<RunResult>& runs) {
        std::map<std::string, std::vector<double>> pss, cpu, wakes;
        for (const RunResult& r : runs) {
            for (const auto& [name, mb] : r.pss_by_name) pss[name].push_back(mb);
            for (const auto& [name, f] : r.idle_by_name) {
                cpu[name].push_back(f.first);
                wakes[name].push_back(f.second);
            }
        }
        std::printf("%s by process (medians): PSS MB / idle CPU s per min / wakeups per min\n",
                    title);
        for (const auto& [name, values] : pss) {
            std::printf("  %-18s %8s %8s %8s\n", name.c_str(), Format(Median(values), 1).c_str(),
                        Format(Median(cpu[name]), 3).c_str(),
                        Format(Median(wakes[name]), 0).c_str());
        }
    };
    breakdown("Mossbright", program);
    breakdown("baseline", baseline);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            std::string prefix = std::string(name) + "=";
            return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("--program")) {
            o.program = v;
        } else if (const char* v = value("--baseline")) {
            o.baseline = v;
        } else if (const char* v = value("--pairs")) {
            o.pairs = std::atoi(v);
        } else if (const char* v = value("--contacts")) {
            o.contacts = std::clamp(std::atoi(v), 1, SlotCount);
        } else if (const char* v = value("--idle-seconds")) {
            o.idle_seconds = std::atof(v);
        } else if (const char* v = value("--settle-seconds")) {
            o.settle_seconds = std::atof(v);
        } else if (const char* v = value("--refreshes")) {
            o.refreshes = std::max(1, std::atoi(v));
        } else if (const char* v = value("--timeline")) {
            o.timeline_seconds = std::atof(v);
        } else if (arg == "--own-display") {
            o.own_display = true;
        } else if (arg == "--smoke") {
            o.smoke = true;
            o.pairs = 1;
            o.contacts = 2;
            o.idle_seconds = 1;
            o.settle_seconds = 0.2;
            o.refreshes = 1;
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    if (o.program.empty() || o.baseline.empty()) {
        throw std::runtime_error(
            "usage: pane_bench --program=PATH --baseline=PATH [--pairs=N] [--contacts=N] "
            "[--idle-seconds=S] [--settle-seconds=S] [--refreshes=N] [--timeline=S] [--smoke] "
            "[--own-display]");
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        // Helpers orphaned when a run ends are reaped here, not by init.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::optional<OwnDisplay> display;
        if (options.own_display) display.emplace();
        IndicatorServer server;
        XDisplay keys;
        Setup setup = Prepare(options, server);
        std::vector<RunResult> program, baseline;
        bool ok = true;
        for (int pair = 0; pair < options.pairs; ++pair) {
            for (bool is_program : {true, false}) {
                RunResult r = MeasureRun(setup, server, keys, is_program);
                const char* who = is_program ? "Mossbright" : "baseline";
                if (!r.ok) {
                    std::fprintf(stderr, "pair %d, %s: %s\n", pair + 1, who, r.failure.c_str());
                    ok = false;
                }
                std::string each;
                for (double t : r.refresh_times_ms) {
                    each += ' ';
                    each += Format(t, 0);
                }
                std::fprintf(stderr,
                             "pair %d %-10s start-up %s ms, PSS %s MB, idle %s s/min, refreshes"
                             "%s ms\n",
                             pair + 1, who, Format(r.startup_ms, 0).c_str(),
                             Format(r.pss_mb, 1).c_str(), Format(r.idle_cpu_s_per_min, 3).c_str(),
                             each.c_str());
                (is_program ? program : baseline).push_back(r);
            }
        }
        PrintTable(setup, program, baseline);
        if (options.smoke) {
            for (const RunResult& r : program) {
                for (int c : r.refresh_requests) ok = ok && c == static_cast<int>(setup.expected);
            }
        }
        fs::remove_all(setup.scratch);
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pane_bench: %s\n", error.what());
        return 2;
    }
}
