// The sandbox every test runs in (tests/support/with-sandbox.sh): a home and
// XDG directories of its own in a fresh temporary directory, and none of the
// caller's proxy variables. The browser keeps its cache and website data
// under those directories and sends every request to the proxy they name,
// so a test outside the sandbox writes into the user's home and talks to
// the user's proxy.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseNames.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"

extern char** environ;

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// The directories a test may keep files in; the sandbox makes each of them.
const char* const UserDirectories[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                       "XDG_DATA_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

/// Set to a directory, it makes the probe below act as the browser does and
/// leave a report there. Only the tests here set it: run by hand from a
/// shell, outside any sandbox, the probe must not write into the user's home
/// or use the user's proxy.
constexpr const char* ProbeReportVariable = "MOSSBRIGHT_SANDBOX_PROBE_REPORT";
const std::string ProbeName = "SandboxTest.ThisTestHasAFreshHomeAndNoProxy";

bool IsProxyVariable(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    return name.size() >= 6 && name.compare(name.size() - 6, 6, "_proxy") == 0;
}

std::vector<std::string> ProxyVariables() {
    std::vector<std::string> found;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (IsProxyVariable(name)) found.push_back(text);
    }
    return found;
}

/// The first file (anything but a directory) under `dir`; empty when none.
std::string FirstFileUnder(const std::string& dir) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_directory(error) || it->is_symlink(error)) return it->path();
    }
    return {};
}

/// Sends an indicator request to the proxy `url` names and reads the answer,
/// so that the proxy has seen the request before this returns.
void RequestThrough(const std::string& url) {
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    // The variable names the proxy itself; it is reached directly.
    g_socket_client_set_enable_proxy(client, FALSE);
    if (GSocketConnection* connection =
            g_socket_client_connect_to_uri(client, url.c_str(), 80, nullptr, nullptr)) {
        const std::string request =
            "GET http://web.icq.com/scripts/online.dll?icq=101&img=5 HTTP/1.0\r\n"
            "Host: web.icq.com\r\n\r\n";
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        if (g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr,
                                      nullptr)) {
            GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
            char buffer[4096];
            while (g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr) > 0) {
            }
        }
        g_object_unref(connection);
    }
    g_object_unref(client);
}

/// What the browser does with the environment: a file in each user
/// directory, a request through each proxy variable that names an HTTP
/// proxy. Then the report: the HOME it found.
void ActAsTheBrowserDoes(const std::string& reportDir) {
    for (const char* name : UserDirectories) {
        if (const char* dir = std::getenv(name)) {
            WriteFile(std::string(dir) + "/left-by-the-probe", name);
        }
    }
    for (const std::string& variable : ProxyVariables()) {
        const std::string value = variable.substr(variable.find('=') + 1);
        if (value.rfind("http://", 0) == 0) RequestThrough(value);
    }
    const char* home = std::getenv("HOME");
    WriteFile(reportDir + "/home", home ? home : "");
}

// The probe: what every test finds, as ctest runs it. Before acting it looks
// for files: a fresh home holds none, a user's does.
TEST(SandboxTest, ThisTestHasAFreshHomeAndNoProxy) {
    std::vector<std::string> filesFound;
    for (const char* name : UserDirectories) {
        const char* dir = std::getenv(name);
        const std::string file = dir ? FirstFileUnder(dir) : "";
        if (!file.empty()) filesFound.push_back(std::string(name) + ": " + file);
    }
    if (const char* report = std::getenv(ProbeReportVariable)) ActAsTheBrowserDoes(report);

    EXPECT_THAT(ProxyVariables(), testing::IsEmpty());
    EXPECT_THAT(filesFound, testing::IsEmpty()) << "not a fresh directory";
    for (const char* name : UserDirectories) {
        const char* dir = std::getenv(name);
        ASSERT_NE(dir, nullptr) << name << " is not set";
        EXPECT_TRUE(fs::path(dir).is_absolute()) << name << "=" << dir;
        EXPECT_TRUE(fs::is_directory(dir)) << name << "=" << dir;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    ASSERT_EQ(stat(runtime, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "XDG_RUNTIME_DIR=" << runtime;
    EXPECT_EQ(info.st_uid, getuid());
}

/// A caller set against the sandbox: a home with files in it, XDG
/// directories of its own, every proxy variable pointed at a logging server.
/// It keeps the MOSSBRIGHT_TEST_SANDBOX of the sandbox this test runs in: a
/// name that does not go with HOME must not pass for a sandbox.
class HostileCaller {
  public:
    HostileCaller() {
        for (const char* name : UserDirectories) {
            const std::string dir = root_.file(name);
            fs::create_directory(dir);
            WriteFile(dir + "/kept", std::string("the caller's own ") + name);
            environment_[name] = dir;
        }
        fs::permissions(root_.file("XDG_RUNTIME_DIR"), fs::perms::owner_all);
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "ftp_proxy"}) {
            environment_[name] = server_.ProxyUrl();
        }
        environment_["no_proxy"] = environment_["NO_PROXY"] = "example.invalid";
        environment_[ProbeReportVariable] = report_.path();
        before_ = DirectoryTree(root_.path());
    }

    const Environment& environment() const { return environment_; }
    const IndicatorServer& server() const { return server_; }
    std::map<std::string, std::string> Tree() const { return DirectoryTree(root_.path()); }
    std::map<std::string, std::string> TreeBefore() const { return before_; }
    /// The HOME the probe reported; empty when it did not run.
    std::string ProbesHome() const { return ReadFile(report_.file("home")); }
    /// Where a started command writes its output.
    std::string OutputPath() const { return report_.file("output"); }

  private:
    IndicatorServer server_;
    ScratchDir root_;
    ScratchDir report_;
    Environment environment_;
    std::map<std::string, std::string> before_;
};

/// A directory whose CTestTestfile.cmake takes in this build's tests: ctest
/// run there runs them as ctest in the build does, but keeps its log here.
class CtestDirectory {
  public:
    CtestDirectory() {
        WriteFile(dir_.file("CTestTestfile.cmake"), "subdirs(\"" BUILD_DIR "\")\n");
    }
    const std::string& path() const { return dir_.path(); }

  private:
    ScratchDir dir_;
};

struct EntryCase {
    const char* title;
    /// The command that runs the probe, given the ctest directory.
    std::function<std::vector<std::string>(const std::string& ctestDir)> command;
};
using test::PrintTo;

std::string Self() {
    return fs::read_symlink("/proc/self/exe");
}

class SandboxEntryTest : public testing::TestWithParam<EntryCase> {};

// Each way into the sandbox, started by a hostile caller: the probe passes,
// the caller's directories stay as they were, the logging server gets no
// request and the sandbox is gone afterwards.
TEST_P(SandboxEntryTest, HostileCallersHomeAndProxyStayUntouched) {
    HostileCaller caller;
    CtestDirectory ctest;
    const std::vector<std::string> command = GetParam().command(ctest.path());
    ProgramProcess process(command[0], caller.environment(),
                           std::vector<std::string>(command.begin() + 1, command.end()),
                           caller.OutputPath());
    const std::optional<int> status = process.WaitForExit(120s);
    EXPECT_EQ(status, 0) << ReadFile(caller.OutputPath());

    const std::string probesHome = caller.ProbesHome();
    ASSERT_FALSE(probesHome.empty()) << "the probe did not run\n" << ReadFile(caller.OutputPath());
    EXPECT_FALSE(FileExists(probesHome)) << "the sandbox was left behind: " << probesHome;
    EXPECT_EQ(caller.Tree(), caller.TreeBefore()) << "the caller's directories changed";
    EXPECT_THAT(caller.server().Requests(), testing::IsEmpty()) << "the caller's proxy was used";
}

INSTANTIATE_TEST_SUITE_P(
    EveryEntry, SandboxEntryTest,
    testing::Values(
        // This build's own registration of the probe.
        EntryCase{"ctest",
                  [](const std::string& ctestDir) {
                      return std::vector<std::string>{
                          CTEST_COMMAND,
                          "--test-dir",
                          ctestDir,
                          "--output-on-failure",
                          "-R",
                          "^" + std::regex_replace(ProbeName, std::regex("\\."), "\\.") + "$"};
                  }},
        EntryCase{"with-sandbox.sh",
                  [](const std::string&) {
                      return std::vector<std::string>{SANDBOX_SCRIPT, Self(),
                                                      "--gtest_filter=" + ProbeName};
                  }},
        // Started directly, as a benchmark's test and the screenshots do.
        EntryCase{
            "with-xvfb.sh",
            [](const std::string&) {
                return std::vector<std::string>{XVFB_SCRIPT, Self(), "--gtest_filter=" + ProbeName};
            }}),
    ByTitle());

// Every test this build registers, of every directory (the benchmarks'
// included), starts with the sandbox, or with with-xvfb.sh, which enters it
// (checked above).
TEST(SandboxTest, EveryTestOfThisBuildStartsInTheSandbox) {
    CtestDirectory ctest;
    ScratchDir out;
    ProgramProcess listing(CTEST_COMMAND, {}, {"--test-dir", ctest.path(), "-N", "-V"},
                           out.file("listing"));
    ASSERT_EQ(listing.WaitForExit(120s), 0) << ReadFile(out.file("listing"));

    // "12: Test command: /path/to/command "argument" ..." then "  Test #12: name".
    const std::regex commandLine(R"(^([0-9]+): Test command: (.*)$)");
    const std::regex nameLine(R"(^ *Test +#([0-9]+): (.*)$)");
    std::map<std::string, std::string> commands;
    std::vector<std::string> names;
    std::vector<std::string> outside;
    std::istringstream lines(ReadFile(out.file("listing")));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, commandLine)) {
            commands[match[1]] = match[2];
        } else if (std::regex_match(line, match, nameLine)) {
            names.push_back(match[2]);
            const std::string& command = commands[match[1]];
            const bool inside =
                command.rfind(SANDBOX_SCRIPT " ", 0) == 0 || command.rfind(XVFB_SCRIPT " ", 0) == 0;
            if (!inside) outside.push_back(std::string(match[2]) + ": " + command);
        }
    }
    EXPECT_THAT(names, testing::Contains(ProbeName)) << ReadFile(out.file("listing"));
    EXPECT_THAT(names, testing::Contains("install"));
    EXPECT_THAT(outside, testing::IsEmpty());
}

}  // namespace
}  // namespace mossbright::test
