// The pane benchmark: runs Mossbright (its panes drawn in its own process),
// the baseline, a bare WebKit window showing the same pages with WebKit's
// defaults (three related views: one web process), and optionally other
// builds of Mossbright, the same WebKit window with three unrelated views,
// Pidgin 2 with no accounts and the toolkit's floors (the main window's
// shape in plain GTK and in gtkmm), in turns on the same roster and the
// same local indicator server. The order of the
// programs alternates from round to round (A B C, C B A, ...), so that none
// always runs first. Prints one table of medians with their minimum and
// maximum, per-round ratios, and each goal with its figure.
//
// For every run:
//   start-up  exec until the last expected image request is answered, for
//             every program alike (the baseline's "loaded" line, a few ms
//             later, is shown apart);
//   memory    10 s after loading (once the baseline's post-load work is
//             over): summed PSS, summed USS and the distinct resident
//             pages of the process and all its helpers (see PageMap.h);
//   idle      CPU time and context switches of the whole process tree over
//             the idle window that starts then, and requests seen
//             meanwhile (mode 0: none);
//   refresh   Alt+V, R typed into the window through XTEST; the requests it
//             brings, the time from R until the first is answered and
//             until the last is. The first refresh comes after the idle
//             window (a full run idles 60 s; at least 10 s to count), the
//             others follow it closely.
// Pidgin and the floors are measured for memory and idle only.
//
// Every run gets a fresh directory of its own for HOME, the XDG directories
// and (for Mossbright) the program's copy and its settings file with the
// benchmark's roster, so that no cache of one run serves the next and the
// pages and instance lock stay apart from any other Mossbright on the
// machine. --locale=NAME runs every program under that locale (LANG and
// LC_ALL; LOCPATH passes through from the caller).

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

#include "PageMap.h"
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
using namespace mossbright::bench;
namespace fs = std::filesystem;

/// The kinds of program a round runs.
enum class Kind { Mossbright, Related, Unrelated, Pidgin, Floor };

/// One column of the table: a program and its label. Besides the program
/// measured, a round may run other builds of it (--variant), and the floors:
/// the same window shape in plain GTK and in gtkmm, with no pages.
struct Column {
    Kind kind;
    std::string label;
    std::string path;
};

const char* const Measured = "Mossbright";
const char* const Baseline = "baseline";
const char* const PidginLabel = "Pidgin";
const char* const GtkFloor = "GTK floor";
const char* const GtkmmFloor = "gtkmm floor";

struct Options {
    std::string program;
    std::string baseline;
    std::string pidgin;                                         // empty: no Pidgin column
    std::string gtk_floor;                                      // empty: no plain-GTK floor column
    std::string gtkmm_floor;                                    // empty: no gtkmm floor column
    std::vector<std::pair<std::string, std::string>> variants;  // label, program
    std::string locale;                                         // empty: the caller's
    bool unrelated = false;  // also the baseline with three unrelated views
    int pairs = 10;
    int contacts = SlotCount;  // per network
    double idle_seconds = 60;
    double settle_seconds = 10;  // from loaded to the memory sample and the idle window
    int refreshes = 3;
    double timeline_seconds = 0;  // > 0: print the tree's CPU use at this interval
    bool smoke = false;
    bool own_display = false;  // run on an Xvfb of its own
};

/// One run's figures; NAN where a figure could not be taken.
struct RunResult {
    double startup_ms = NAN;
    double loaded_gap_ms = NAN;  // baseline: "loaded" after the last answer
    TreeMemory memory;
    int processes = 0;
    double idle_cpu_s_per_min = NAN;
    double late_idle_cpu_s_per_min = NAN;  // second half of the idle window
    double idle_switches_per_min = NAN;
    std::map<std::string, std::pair<double, double>> idle_by_name;  // cpu s/min, switches/min
    int idle_requests = 0;
    std::vector<int> refresh_requests;
    double refresh_ms = NAN;               // median over the run's refreshes, R to last answer
    std::vector<double> refresh_times_ms;  // each refresh of the run, R to last answer
    std::vector<double> first_answer_ms;   // each refresh of the run, R to first answer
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
    fs::path scratch;      // the pages and one directory per run
    std::string settings;  // the settings file's bytes
    std::vector<std::string> pages;
    std::string proxy;
    std::size_t expected = 0;  // image requests per load
    int runs = 0;
};

/// A run's own directory inside the scratch one, made afresh for every run
/// so that no cache, configuration or runtime file of one run meets the
/// next, and its environment: the user's, with the proxy set to the local
/// server and the per-user directories inside the run's.
struct RunDirectory {
    fs::path root;
    fs::path program_copy;  // for Mossbright columns
    std::vector<std::string> env;
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

RunDirectory MakeRunDirectory(Setup& setup, const Column& column) {
    RunDirectory run;
    run.root = setup.scratch / ("run-" + std::to_string(++setup.runs));
    for (const char* sub : {"program", "runtime", "home", "cache", "data", "config"}) {
        fs::create_directories(run.root / sub);
    }
    fs::permissions(run.root / "runtime", fs::perms::owner_all);
    if (column.kind == Kind::Mossbright) {
        run.program_copy = run.root / "program" / fs::path(column.path).filename();
        fs::copy_file(column.path, run.program_copy);
        WriteBytes(run.root / "program" / SettingsFileName, setup.settings);
    }
    std::map<std::string, std::string> overrides = {
        {"http_proxy", setup.proxy},
        {"HOME", (run.root / "home").string()},
        {"XDG_RUNTIME_DIR", (run.root / "runtime").string()},
        {"XDG_CACHE_HOME", (run.root / "cache").string()},
        {"XDG_DATA_HOME", (run.root / "data").string()},
        {"XDG_CONFIG_HOME", (run.root / "config").string()},
    };
    if (!setup.options.locale.empty()) {
        overrides["LANG"] = setup.options.locale;
        overrides["LC_ALL"] = setup.options.locale;
    }
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (!overrides.count(key) && key != "no_proxy" && key != "NO_PROXY") {
            run.env.push_back(entry);
        }
    }
    for (const auto& [key, value] : overrides) run.env.push_back(key + "=" + value);
    return run;
}

RunResult MeasureRun(Setup& setup, IndicatorServer& server, XDisplay& keys, const Column& column) {
    const Options& o = setup.options;
    const Kind kind = column.kind;
    RunResult result;
    auto fail = [&](const std::string& why) {
        result.ok = false;
        result.failure = why;
        return result;
    };
    const bool loads_pages = kind != Kind::Pidgin && kind != Kind::Floor;
    const RunDirectory run = MakeRunDirectory(setup, column);
    std::vector<std::string> argv;
    switch (kind) {
        case Kind::Mossbright:
            argv = {run.program_copy.string()};
            break;
        case Kind::Related:
        case Kind::Unrelated:
            argv = {column.path};
            if (kind == Kind::Unrelated) argv.push_back("--unrelated");
            argv.insert(argv.end(), setup.pages.begin(), setup.pages.end());
            break;
        case Kind::Pidgin:
            // No accounts, first start.
            argv = {column.path, "--config=" + (run.root / "purple").string()};
            break;
        case Kind::Floor:
            argv = {column.path};
            break;
    }
    const std::size_t first = server.AnswerTimes().size();
    Child child(argv, run.env, (setup.scratch / "stderr.log").string());
    Timeline timeline(child, o.timeline_seconds, column.label.c_str());

    // Start-up: the pages' images, or for Pidgin its first window.
    if (loads_pages) {
        bool all = RunUntil(
            [&] {
                return server.AnswerTimes().size() >= first + setup.expected &&
                       (kind == Kind::Mossbright || !child.loaded().empty());
            },
            60);
        if (!all) return fail("start-up did not finish within 60 s");
        // Both sides stop at the same event, the last picture's answer; how
        // much later the WebKit window says it has finished is shown apart.
        const std::int64_t last_answer = server.AnswerTimes()[first + setup.expected - 1];
        if (kind != Kind::Mossbright) {
            result.loaded_gap_ms = (child.loaded().front() - last_answer) / 1e3;
        }
        result.startup_ms = (last_answer - child.started()) / 1e3;
    } else if (!RunUntil([&] { return keys.FocusWindowOf(child.pid()); }, 60)) {
        return fail("no window within 60 s");
    }

    // Memory and idle from +settle, when the post-load work is over.
    Pause(o.settle_seconds);
    if (server.AnswerTimes().size() != first + (loads_pages ? setup.expected : 0)) {
        return fail("start-up brought " + std::to_string(server.AnswerTimes().size() - first) +
                    " requests, not " + std::to_string(loads_pages ? setup.expected : 0));
    }
    std::vector<ProcessSample> before = SampleTree(child.pid());
    result.memory = MeasureMemory(TreePids(child.pid()));
    result.processes = static_cast<int>(before.size());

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
    if (!loads_pages) return result;

    // Refresh through the menu keys.
    if (!RunUntil([&] { return keys.FocusWindowOf(child.pid()); }, 10)) {
        return fail("no window to send the refresh keys to");
    }
    for (int r = 0; r < o.refreshes; ++r) {
        // The first refresh comes right after the idle window: the panes
        // have not been painted for longer than WebKit keeps their picture.
        Pause(r > 0 ? 1.0 : 0.3);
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
        const std::vector<std::int64_t> answers = server.AnswerTimes();
        result.first_answer_ms.push_back((answers[from] - sent) / 1e3);
        result.refresh_times_ms.push_back(
            (answers[from + std::min(got, setup.expected) - 1] - sent) / 1e3);
    }
    result.refresh_ms = Median(result.refresh_times_ms);
    child.Stop();
    fs::remove_all(run.root);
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

Setup Prepare(const Options& o, const IndicatorServer& server) {
    Setup setup;
    setup.options = o;
    char dir_template[] = "/tmp/mossbright-pane-bench-XXXXXX";
    if (!mkdtemp(dir_template)) throw std::runtime_error("mkdtemp failed");
    setup.scratch = dir_template;
    fs::create_directory(setup.scratch / "pages");
    fs::create_directory(setup.scratch / "settings");

    FillRoster(o.contacts);
    const FileOutcome saved = SaveSettingsIn((setup.scratch / "settings").string());
    if (!saved.ok()) {
        throw std::runtime_error("cannot write the settings file: " + ProblemLine(saved));
    }
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((setup.scratch / "settings" / SettingsFileName).c_str(), &text,
                             &length, nullptr)) {
        throw std::runtime_error("cannot read the settings file back");
    }
    setup.settings.assign(text, length);
    g_free(text);
    for (Network n : AllNetworks) {
        fs::path page = setup.scratch / "pages" / PageFileNames[n];
        WriteBytes(page, PageText(n));
        setup.pages.push_back(page.string());
    }
    setup.expected = static_cast<std::size_t>(3 * o.contacts);
    setup.proxy = server.ProxyUrl();
    return setup;
}

std::string Format(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// "median (min-max)" of the values that are numbers.
std::string Spread(const std::vector<double>& values, int decimals) {
    std::vector<double> known;
    for (double v : values) {
        if (!std::isnan(v)) known.push_back(v);
    }
    if (known.empty()) return "-";
    const auto [low, high] = std::minmax_element(known.begin(), known.end());
    if (known.size() == 1) return Format(known.front(), decimals);
    return Format(Median(known), decimals) + " (" + Format(*low, decimals) + "-" +
           Format(*high, decimals) + ")";
}

/// Each column's runs, by its label.
using Runs = std::map<std::string, std::vector<RunResult>>;

/// Per-mapping memory of one program: for each process, PSS and USS by kind
/// of mapping, and the tree's distinct pages by kind (medians of the runs).
void PrintBreakdown(const std::string& label, const std::vector<RunResult>& runs) {
    std::map<std::string, std::map<std::string, std::vector<double>>> pss, uss;
    std::map<std::string, std::vector<double>> distinct;
    std::vector<std::string> names;
    for (const RunResult& r : runs) {
        for (const ProcessMemory& p : r.memory.processes) {
            if (std::find(names.begin(), names.end(), p.name) == names.end()) {
                names.push_back(p.name);
            }
            for (const std::string& k : MappingKinds()) {
                auto share = p.by_kind.find(k);
                pss[p.name][k].push_back(share == p.by_kind.end() ? 0 : share->second.pss_mb);
                uss[p.name][k].push_back(share == p.by_kind.end() ? 0 : share->second.uss_mb);
            }
        }
        for (const std::string& k : MappingKinds()) {
            auto pages = r.memory.distinct_by_kind.find(k);
            distinct[k].push_back(pages == r.memory.distinct_by_kind.end() ? 0 : pages->second);
        }
    }
    std::printf("\n%s memory by mapping, MB (medians): PSS / USS per process, distinct pages\n",
                label.c_str());
    std::printf("%-24s", "mapping");
    for (const std::string& name : names) std::printf(" %17s", name.c_str());
    std::printf(" %9s\n", "distinct");
    for (const std::string& k : MappingKinds()) {
        std::printf("%-24s", k.c_str());
        for (const std::string& name : names) {
            std::printf(" %8s /%7s", Format(Median(pss[name][k]), 1).c_str(),
                        Format(Median(uss[name][k]), 1).c_str());
        }
        std::printf(" %9s\n", Format(Median(distinct[k]), 1).c_str());
    }
}

void PrintTable(const Setup& setup, const std::vector<Column>& columns, const Runs& runs) {
    const Options& o = setup.options;
    struct Row {
        const char* label;
        std::function<double(const RunResult&)> get;
        int decimals;
        const char* target;
        bool windows_only;  // a figure the columns without pages have too
    };
    auto first_of = [](const std::vector<double>& v) { return v.empty() ? NAN : v.front(); };
    const std::vector<Row> rows = {
        {"start-up, ms", [](const RunResult& r) { return r.startup_ms; }, 0, "<= 0.35 x", false},
        {"memory, distinct MB", [](const RunResult& r) { return r.memory.distinct_mb; }, 1,
         "<= 42 MB", true},
        {"memory, summed PSS MB", [](const RunResult& r) { return r.memory.pss_mb; }, 1, "", true},
        {"memory, summed USS MB", [](const RunResult& r) { return r.memory.uss_mb; }, 1, "", true},
        {"  processes", [](const RunResult& r) { return double(r.processes); }, 0, "1", true},
        {"idle CPU, s per min", [](const RunResult& r) { return r.idle_cpu_s_per_min; }, 3, "0",
         true},
        {"  second half only", [](const RunResult& r) { return r.late_idle_cpu_s_per_min; }, 3, "",
         true},
        {"idle wakeups per min", [](const RunResult& r) { return r.idle_switches_per_min; }, 0, "",
         true},
        {"idle requests", [](const RunResult& r) { return double(r.idle_requests); }, 0, "0",
         false},
        {"refresh, R to last, ms", [](const RunResult& r) { return r.refresh_ms; }, 0, "<= 1.0 x",
         false},
        {"first refresh, R to last",
         [first_of](const RunResult& r) { return first_of(r.refresh_times_ms); }, 0,
         "<= 1.2 x each", false},
        {"  R to first, ms", [first_of](const RunResult& r) { return first_of(r.first_answer_ms); },
         0, "<= 1.0 x", false},
    };
    enum {
        StartUp = 0,
        Distinct = 1,
        Processes = 4,
        IdleCpu = 5,
        IdleRequests = 8,
        Refresh = 9,
        FirstRefresh = 10,
        FirstRequest = 11
    };
    const std::vector<RunResult>& measured = runs.at(Measured);
    const std::size_t pairs = measured.size();
    std::printf(
        "\nPane benchmark: %zu pairs, 3 x %d contacts (%zu images), memory and idle %.0f s "
        "from +%.0f s, locale %s; median (min-max)\n",
        pairs, o.contacts, setup.expected, o.idle_seconds, o.settle_seconds,
        o.locale.empty() ? "the caller's" : o.locale.c_str());
    std::printf("%-26s", "figure");
    for (const Column& c : columns) std::printf(" %22s", c.label.c_str());
    std::printf(" %22s  %s\n", "Mossbright / baseline", "target");
    // Round by round: the measured program's figure divided by (or less)
    // that of another column in the same round.
    auto per_round = [&](const Row& row, const std::string& over, bool ratio) {
        std::vector<double> values;
        const std::vector<RunResult>& b = runs.at(over);
        for (std::size_t i = 0; i < pairs; ++i) {
            const double x = row.get(measured[i]), y = row.get(b[i]);
            values.push_back(ratio ? (y != 0 ? x / y : NAN) : x - y);
        }
        return values;
    };
    auto ratios = [&](const Row& row, const std::string& over) {
        return per_round(row, over, true);
    };
    for (const Row& row : rows) {
        std::printf("%-26s", row.label);
        for (const Column& c : columns) {
            std::vector<double> values;
            const bool has_pages = c.kind != Kind::Pidgin && c.kind != Kind::Floor;
            if (has_pages || row.windows_only) {
                for (const RunResult& r : runs.at(c.label)) values.push_back(row.get(r));
            }
            std::printf(" %22s", Spread(values, row.decimals).c_str());
        }
        const bool relative = std::string(row.target).find('x') != std::string::npos;
        std::printf(" %22s  %s\n", relative ? Spread(ratios(row, Baseline), 3).c_str() : "",
                    row.target);
    }
    // The program's own share: what it maps above the same window in each
    // toolkit, measured in the same round.
    for (const char* floor : {GtkFloor, GtkmmFloor}) {
        if (!runs.count(floor)) continue;
        const std::string label = std::string("distinct MB over ") + floor;
        std::printf("%-26s %22s  %s\n", label.c_str(),
                    Spread(per_round(rows[Distinct], floor, false), 1).c_str(),
                    floor == GtkmmFloor ? "<= 6 MB" : "");
    }
    if (runs.count(PidginLabel)) {
        std::printf("%-26s %22s  %s\n", "distinct MB / Pidgin's",
                    Spread(ratios(rows[Distinct], PidginLabel), 3).c_str(), "<= 0.7 x");
    }
    // The first-refresh goal holds in every round, so each round is shown.
    std::string each;
    for (double r : ratios(rows[FirstRefresh], Baseline)) {
        each += ' ';
        each += Format(r, 2);
    }
    std::printf("%-26s%s\n", "first refresh, each pair:", each.c_str());
    // Every request count of every refresh of every column with pages, since
    // one stray one matters.
    for (const Column& c : columns) {
        if (c.kind == Kind::Pidgin || c.kind == Kind::Floor) continue;
        std::string counts;
        for (const RunResult& r : runs.at(c.label)) {
            for (int n : r.refresh_requests) {
                counts += ' ';
                counts += std::to_string(n);
            }
        }
        std::printf("%-26s%s\n", (c.label + " refreshes:").c_str(), counts.c_str());
    }

    // The goals, each judged on its figure as printed above: medians, but
    // the first refresh in every pair and one process in every run.
    auto values = [&](const Row& row) {
        std::vector<double> v;
        for (const RunResult& r : measured) v.push_back(row.get(r));
        return v;
    };
    auto highest = [](const std::vector<double>& v) {
        double h = NAN;
        for (double x : v) {
            if (!std::isnan(x) && !(x <= h)) h = x;
        }
        return h;
    };
    auto verdict = [](const char* goal, double figure, double limit, int decimals) {
        std::printf("  %-44s %10s  %s\n", goal, Format(figure, decimals).c_str(),
                    figure <= limit ? "met" : "NOT MET");
    };
    std::printf("goals, 3 x %d:\n", o.contacts);
    verdict("distinct MB, median <= 42", Median(values(rows[Distinct])), 42, 1);
    if (runs.count(PidginLabel)) {
        verdict("distinct / Pidgin's, median <= 0.7", Median(ratios(rows[Distinct], PidginLabel)),
                0.7, 3);
    }
    if (runs.count(GtkmmFloor)) {
        verdict("distinct MB over the gtkmm floor, median <= 6",
                Median(per_round(rows[Distinct], GtkmmFloor, false)), 6, 1);
    }
    verdict("processes, every run = 1", highest(values(rows[Processes])), 1, 0);
    verdict("start-up / baseline, median <= 0.35", Median(ratios(rows[StartUp], Baseline)), 0.35,
            3);
    verdict("R to first request / baseline, median <= 1.0",
            Median(ratios(rows[FirstRequest], Baseline)), 1.0, 3);
    verdict("refresh / baseline, median <= 1.0", Median(ratios(rows[Refresh], Baseline)), 1.0, 3);
    verdict("first refresh / baseline, every pair <= 1.2",
            highest(ratios(rows[FirstRefresh], Baseline)), 1.2, 3);
    verdict("idle CPU s per min, median = 0", Median(values(rows[IdleCpu])), 0, 3);
    verdict("idle requests, every run = 0", highest(values(rows[IdleRequests])), 0, 0);

    std::vector<double> gaps;
    for (const RunResult& r : runs.at(Baseline)) gaps.push_back(r.loaded_gap_ms);
    std::printf("baseline: \"loaded\" came %s ms after its last image was answered\n",
                Spread(gaps, 1).c_str());

    for (const Column& column : columns) {
        std::map<std::string, std::vector<double>> pss, uss, cpu, wakes;
        for (const RunResult& r : runs.at(column.label)) {
            for (const ProcessMemory& p : r.memory.processes) {
                pss[p.name].push_back(p.pss_mb);
                uss[p.name].push_back(p.uss_mb);
            }
            for (const auto& [name, f] : r.idle_by_name) {
                cpu[name].push_back(f.first);
                wakes[name].push_back(f.second);
            }
        }
        std::printf(
            "%s by process (medians): PSS MB / USS MB / idle CPU s per min / wakeups per "
            "min\n",
            column.label.c_str());
        for (const auto& [name, values] : pss) {
            std::printf("  %-18s %8s %8s %8s %8s\n", name.c_str(),
                        Format(Median(values), 1).c_str(), Format(Median(uss[name]), 1).c_str(),
                        Format(Median(cpu[name]), 3).c_str(),
                        Format(Median(wakes[name]), 0).c_str());
        }
    }
    for (const Column& column : columns) {
        if (column.kind != Kind::Pidgin) PrintBreakdown(column.label, runs.at(column.label));
    }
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
        } else if (const char* v = value("--pidgin")) {
            o.pidgin = v;
        } else if (const char* v = value("--gtk-floor")) {
            o.gtk_floor = v;
        } else if (const char* v = value("--gtkmm-floor")) {
            o.gtkmm_floor = v;
        } else if (const char* v = value("--variant")) {
            const char* equals = std::strchr(v, '=');
            if (!equals) throw std::runtime_error("--variant wants LABEL=PATH");
            o.variants.emplace_back(std::string(v, equals), equals + 1);
        } else if (const char* v = value("--locale")) {
            o.locale = v;
        } else if (arg == "--unrelated") {
            o.unrelated = true;
        } else if (const char* v = value("--pairs")) {
            o.pairs = std::max(1, std::atoi(v));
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
            "usage: pane_bench --program=PATH --baseline=PATH [--pidgin=PATH] [--gtk-floor=PATH] "
            "[--gtkmm-floor=PATH] [--variant=LABEL=PATH]... [--locale=NAME] [--unrelated] "
            "[--pairs=N] [--contacts=N] [--idle-seconds=S] [--settle-seconds=S] [--refreshes=N] "
            "[--timeline=S] [--smoke] [--own-display]");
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
        std::vector<Column> columns = {{Kind::Mossbright, Measured, options.program}};
        for (const auto& [label, path] : options.variants) {
            columns.push_back({Kind::Mossbright, label, path});
        }
        columns.push_back({Kind::Related, Baseline, options.baseline});
        if (options.unrelated) columns.push_back({Kind::Unrelated, "unrelated", options.baseline});
        if (!options.pidgin.empty()) columns.push_back({Kind::Pidgin, PidginLabel, options.pidgin});
        if (!options.gtk_floor.empty()) {
            columns.push_back({Kind::Floor, GtkFloor, options.gtk_floor});
        }
        if (!options.gtkmm_floor.empty()) {
            columns.push_back({Kind::Floor, GtkmmFloor, options.gtkmm_floor});
        }
        Runs runs;
        bool ok = true;
        for (int pair = 0; pair < options.pairs; ++pair) {
            // Forwards in even pairs, backwards in odd ones.
            std::vector<Column> order = columns;
            if (pair % 2) std::reverse(order.begin(), order.end());
            for (const Column& column : order) {
                RunResult r = MeasureRun(setup, server, keys, column);
                if (!r.ok) {
                    std::fprintf(stderr, "pair %d, %s: %s\n", pair + 1, column.label.c_str(),
                                 r.failure.c_str());
                    ok = false;
                }
                std::string each;
                for (std::size_t i = 0; i < r.refresh_times_ms.size(); ++i) {
                    each += ' ';
                    each += Format(r.first_answer_ms[i], 0);
                    each += '/';
                    each += Format(r.refresh_times_ms[i], 0);
                }
                std::fprintf(stderr,
                             "pair %d %-12s start-up %s ms, distinct %s MB, PSS %s MB, USS %s MB, "
                             "idle %s s/min, refreshes (R to first/last)%s ms\n",
                             pair + 1, column.label.c_str(), Format(r.startup_ms, 0).c_str(),
                             Format(r.memory.distinct_mb, 1).c_str(),
                             Format(r.memory.pss_mb, 1).c_str(), Format(r.memory.uss_mb, 1).c_str(),
                             Format(r.idle_cpu_s_per_min, 3).c_str(), each.c_str());
                runs[column.label].push_back(r);
            }
        }
        PrintTable(setup, columns, runs);
        if (options.smoke) {
            for (const RunResult& r : runs[Measured]) {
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
