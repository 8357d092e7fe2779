// The command line of the real program. -h, --help and --version answer on
// standard output and end with status 0 before anything else happens: no
// display is needed, no window opens and no file or directory appears
// anywhere the program could write. Any argument but those and GTK's own
// options is refused with the usage on standard error and status 2, again
// before anything starts; GTK's options still start the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/InstallProgram.h"
#include "e2e/XRootWatch.h"
#include "pages/IndicatorHosts.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/XWindows.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    return names;
}

void ExpectPieces(const std::string& text, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces)
        EXPECT_NE(text.find(piece), std::string::npos) << "no \"" << piece << "\" in:\n" << text;
}

TEST(CommandLineE2eTest, HelpAndVersionAnswerWithoutWindowOrFile) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;  ///< pieces of the output
    };
    ScratchDir programDir, runtime, home, temp, output;
    const std::string executable = InstallProgram(programDir.path());
    const std::vector<std::string> help = {
        "Usage: mossbright [-h | --help | --version] [GTK options]\n",
        "ICQ, Yahoo! Japan and Odigo",
        "Settings file (the roster): " + programDir.file("mb.inf") + "\n",
        "Status pages: " + runtime.file("mossbright/") + " ",
        // Without a key file: the build's own hosts, and where the file
        // would be (XDG_CONFIG_HOME unset: under HOME).
        std::string("  ICQ:          ") + ICQIndicatorHost + " (built in)\n",
        std::string("  Yahoo! Japan: ") + YahooIndicatorHost + " (built in)\n",
        std::string("  Odigo:        ") + OdigoIndicatorHost + " (built in)\n",
        "Key file for the indicator hosts: " + home.file(".config/mossbright/indicators.conf") +
            " (none there)\n",
        "  -h, --help ",
        "--display=DISPLAY",
    };
    const std::vector<std::string> version = {"Mossbright 1.00\n"};
    const Case cases[] = {
        {{"--help"}, help},
        {{"-h"}, help},
        {{"--version"}, version},
        {{"--unknown", "--version", "--help"}, version},
        {{"extra", "-h", "--version"}, help},
        {{"--name=x", "--help"}, help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const std::string out = output.file("out.txt");
        // Without a display a window could not open at all: the program
        // would end with a failure.
        ProgramProcess program(executable,
                               {{"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt},
                                {"XDG_RUNTIME_DIR", runtime.path()},
                                {"XDG_CONFIG_HOME", std::nullopt},
                                {"HOME", home.path()},
                                {"TMPDIR", temp.path()}},
                               c.arguments, out);
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
        ExpectPieces(ReadFile(out), c.expected);
        EXPECT_EQ(Entries(programDir.path()), std::vector<std::string>{"mossbright"});
        for (const ScratchDir* dir : {&runtime, &home, &temp})
            EXPECT_TRUE(Entries(dir->path()).empty()) << dir->path();
    }
}

// A key file read, with a value it refused; and key files that are there but
// cannot be used, which --help names after the reason, not as missing.
TEST(CommandLineE2eTest, HelpShowsTheHostsOfTheKeyFileAndWhatItRefused) {
    struct Case {
        const char* name;
        void (*make)(const std::string& keyFile);
        std::vector<std::string> (*expected)(const std::string& keyFile);  ///< pieces
    };
    const Case cases[] = {
        {"a key file",
         [](const std::string& keyFile) {
             WriteFile(keyFile,
                       "[Indicator hosts]\n"
                       "ICQ=[2001:db8::7]:8080\n"
                       "Yahoo=status example\n"
                       "Odigo=192.0.2.7\n");
         },
         [](const std::string& keyFile) -> std::vector<std::string> {
             return {"  ICQ:          [2001:db8::7]:8080 (from the key file)\n",
                     std::string("  Yahoo! Japan: ") + YahooIndicatorHost + " (built in)\n",
                     "  Odigo:        192.0.2.7 (from the key file)\n",
                     "Key file for the indicator hosts: " + keyFile + "\n",
                     "mossbright: " + keyFile + ":3: Yahoo=\"status example\" refused: "};
         }},
        {"no key file", [](const std::string& keyFile) { WriteFile(keyFile, "ICQ=[oops\n"); },
         [](const std::string& keyFile) -> std::vector<std::string> {
             return {"mossbright: " + keyFile + ": Key file does not start with a group",
                     "Key file for the indicator hosts: " + keyFile +
                         " (not read; the built-in hosts apply)\n",
                     std::string("  ICQ:          ") + ICQIndicatorHost + " (built in)\n"};
         }},
        {"a directory",
         [](const std::string& keyFile) { ASSERT_EQ(mkdir(keyFile.c_str(), 0700), 0); },
         [](const std::string& keyFile) -> std::vector<std::string> {
             return {"mossbright: " + keyFile + ": not a regular file",
                     "Key file for the indicator hosts: " + keyFile +
                         " (not read; the built-in hosts apply)\n"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir programDir, runtime, config, output;
        ASSERT_EQ(mkdir(config.file("mossbright").c_str(), 0700), 0);
        const std::string keyFile = config.file("mossbright/indicators.conf");
        c.make(keyFile);
        const std::string out = output.file("out.txt");
        ProgramProcess program(InstallProgram(programDir.path()),
                               {{"DISPLAY", std::nullopt},
                                {"XDG_RUNTIME_DIR", runtime.path()},
                                {"XDG_CONFIG_HOME", config.path()}},
                               {"--help"}, out);
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
        const std::string text = ReadFile(out);
        ExpectPieces(text, c.expected(keyFile));
        EXPECT_EQ(text.find("(none there)"), std::string::npos) << text;
        EXPECT_TRUE(Entries(runtime.path()).empty());
    }
}

// The display is there (the test's X server), so a start would open a window
// and stay: refusing means ending at once, with nothing written.
TEST(CommandLineE2eTest, AnyOtherArgumentIsRefusedWithTheUsageAndStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string first;  ///< the first line on standard error
    };
    const Case cases[] = {
        {{"--unknown"}, "mossbright: unknown option \"--unknown\""},
        {{"-x"}, "mossbright: unknown option \"-x\""},
        {{"-help"}, "mossbright: unknown option \"-help\""},
        {{"--help=all"}, "mossbright: unknown option \"--help=all\""},
        {{"--g-fatal-warnings=yes"}, "mossbright: unknown option \"--g-fatal-warnings=yes\""},
        {{"--displayx=:0"}, "mossbright: unknown option \"--displayx=:0\""},
        {{"file.txt"}, "mossbright: unexpected argument \"file.txt\""},
        {{"--name=x", "--", "file.txt"}, "mossbright: unknown option \"--\""},
        {{"--class=Test", "--bogus", "--other"}, "mossbright: unknown option \"--bogus\""},
        {{"--display"}, "mossbright: option \"--display\" needs a value"},
    };
    ScratchDir programDir, runtime, output;
    const std::string executable = InstallProgram(programDir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const std::string out = output.file("out.txt");
        const std::string err = output.file("err.txt");
        // Standard output and error apart: the shell sends the first one
        // to the file, the second one to the other.
        std::string command = "exec '" + executable + "'";
        for (const std::string& argument : c.arguments) command += " '" + argument + "'";
        command += " >'" + out + "' 2>'" + err + "'";
        ProgramProcess program(
            "/bin/sh", {{"XDG_RUNTIME_DIR", runtime.path()}, {"http_proxy", "http://127.0.0.1:9"}},
            {"-c", command});
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(2));
        EXPECT_EQ(ReadFile(out), "");
        const std::string errors = ReadFile(err);
        EXPECT_EQ(errors.substr(0, errors.find('\n')), c.first);
        ExpectPieces(errors, {"\nUsage: mossbright [-h | --help | --version] [GTK options]\n",
                              "  --version "});
        EXPECT_TRUE(Entries(runtime.path()).empty());
        EXPECT_EQ(Entries(programDir.path()), std::vector<std::string>{"mossbright"});
    }
}

// GTK's own options are GTK's: the program starts with each of them, and
// they do what GTK makes of them.
TEST(CommandLineE2eTest, GtksOwnOptionsStillStartTheProgram) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    struct Case {
        std::vector<std::string> arguments;
        Environment changes;
        std::string windowClass;  ///< the class half of WM_CLASS, when it is checked
    };
    const Case cases[] = {
        // The display from the command line alone, in both of its forms.
        {{"--display", display}, {{"DISPLAY", std::nullopt}}, ""},
        {{std::string("--display=") + display}, {{"DISPLAY", std::nullopt}}, ""},
        {{"--class=MossbrightTest", "--name", "mossbright-test"}, {}, "MossbrightTest"},
        {{"--g-fatal-warnings"}, {}, ""},
        {{"--gtk-module=no-such-module"}, {}, ""},
        {{"--gtk-debug=misc", "--gtk-no-debug", "misc", "--gdk-debug=events",
          "--gdk-no-debug=events"},
         {},
         ""},
    };
    XDisplay x;
    XRootWatch root;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        ScratchDir programDir, runtime;
        Environment environment = c.changes;
        environment["XDG_RUNTIME_DIR"] = runtime.path();
        environment["http_proxy"] = "http://127.0.0.1:9";
        ProgramProcess program(InstallProgram(programDir.path()), environment, c.arguments);
        const unsigned long window = x.WaitForWindow("Mossbright", program.pid(), 20s);
        EXPECT_NE(window, 0u);
        EXPECT_TRUE(program.Running());
        if (!c.windowClass.empty() && window != 0) {
            EXPECT_EQ(root.WindowClass(window), c.windowClass);
        }
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
    }
}

}  // namespace
}  // namespace mossbright::test
