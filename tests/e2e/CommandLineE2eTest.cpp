// --help and --version answer on standard output and end with status 0
// before anything else happens: no display is needed, no window opens and
// no file or directory appears anywhere the program could write.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/InstallProgram.h"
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

TEST(CommandLineE2eTest, HelpAndVersionAnswerWithoutWindowOrFile) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;  ///< pieces of the output
    };
    ScratchDir programDir, runtime, home, temp, output;
    const std::string executable = InstallProgram(programDir.path());
    const std::vector<std::string> help = {
        "Usage: mossbright [--help | --version]", "ICQ, Yahoo! Japan and Odigo",
        "Settings file (the roster): " + programDir.file("mb.inf") + "\n",
        "Status pages: " + runtime.file("mossbright/") + " "};
    const std::vector<std::string> version = {"Mossbright 1.00\n"};
    const Case cases[] = {
        {{"--help"}, help},
        {{"--version"}, version},
        {{"--unknown", "--version", "--help"}, version},
        {{"extra", "--help", "--version"}, help},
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
                                {"HOME", home.path()},
                                {"TMPDIR", temp.path()}},
                               c.arguments, out);
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
        const std::string text = ReadFile(out);
        for (const std::string& piece : c.expected)
            EXPECT_NE(text.find(piece), std::string::npos) << "no \"" << piece << "\" in:\n"
                                                           << text;
        EXPECT_EQ(Entries(programDir.path()), std::vector<std::string>{"mossbright"});
        for (const ScratchDir* dir : {&runtime, &home, &temp})
            EXPECT_TRUE(Entries(dir->path()).empty()) << dir->path();
    }
}

TEST(CommandLineE2eTest, OtherArgumentsAreIgnored) {
    ScratchDir programDir, runtime;
    XDisplay x;
    ProgramProcess program(
        InstallProgram(programDir.path()),
        {{"XDG_RUNTIME_DIR", runtime.path()}, {"http_proxy", "http://127.0.0.1:9"}},
        {"--unknown", "-x", "file.txt"});
    EXPECT_NE(x.WaitForWindow("Mossbright", program.pid(), 20s), 0u);
    EXPECT_TRUE(program.Running());
}

}  // namespace
}  // namespace mossbright::test
