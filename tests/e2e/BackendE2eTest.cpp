// The real program on each of GTK's two desktop backends: X11 (the test's
// Xvfb) and Wayland (weston's headless backend). On both it shows the pages
// (every image requested once), lets a second start end at once, ends on
// SIGTERM with status 0, deletes the pages and leaves no helper behind, and
// its own code logs no GLib or GTK critical or warning.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "e2e/InstallProgram.h"
#include "e2e/WestonServer.h"
#include "pages/IndicatorHosts.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"
#include "support/ProcessTree.h"
#include "support/ProgramProcess.h"
#include "support/TestFiles.h"
#include "support/session/IndicatorServer.h"
#include "ui/ProgramInfo.h"

namespace mossbright::test {
namespace {

using namespace std::chrono_literals;

/// The GL libraries among what `pid` maps: mesa's drivers, libGL, libEGL,
/// GBM and the LLVM they pull in.
std::vector<std::string> GlLibraries(pid_t pid) {
    std::vector<std::string> found;
    for (const std::string& file : MappedFiles(pid)) {
        for (const char* name : {"libGL", "libEGL", "libgbm", "libLLVM", "_dri.so", "libglapi",
                                 "libGLX", "libOpenGL"}) {
            if (file.find(name) != std::string::npos) found.push_back(file);
        }
    }
    return found;
}

const char* const Pages[] = {"icqlist.htm", "yahoolist.htm", "odigolist.htm"};

/// GTK's critical and warning lines in `log`, but for the ones GTK itself
/// logs on a compositor without a seat (weston's headless backend has no
/// input devices): its keymap and focus code then asks a missing seat for
/// its keyboard and pointer, from gtk_init on, in every GTK program.
std::vector<std::string> Complaints(const std::string& log) {
    const char* const seatless[] = {
        "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed",
        "gdk_seat_get_pointer: assertion 'GDK_IS_SEAT (seat)' failed",
        "gdk_device_grab_info: assertion 'GDK_IS_DEVICE (device)' failed",
    };
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("-CRITICAL **") == std::string::npos &&
            line.find("-WARNING **") == std::string::npos)
            continue;
        bool known = false;
        for (const char* text : seatless) known = known || line.find(text) != std::string::npos;
        if (!known) found.push_back(line);
    }
    return found;
}

TEST(BackendE2eTest, RunsShowsThePagesAndEndsCleanlyOnX11AndWayland) {
    ClearRoster();
    AddContact(ICQ, "101", "Taro");
    AddContact(Yahoo, "yamada_t", "山田");
    AddContact(Odigo, "303", "Jiro");
    const std::vector<std::string> images = {
        std::string("http://") + ICQIndicatorHost + "/scripts/online.dll?icq=101&img=5",
        std::string("http://") + YahooIndicatorHost + "/online?u=yamada_t&m=g&t=0",
        std::string("http://") + OdigoIndicatorHost +
            "/share/servlets/isOnline?userId=303&pId=odigo_japan&design=1&tool=indicator",
    };
    WestonServer weston;
    struct Case {
        const char* backend;
        Environment display;
        std::string logged;  ///< a line piece the run must log, or empty
    };
    // On Wayland, libwayland's request log shows the app_id the window
    // declares: the desktop entry's name.
    const Case cases[] = {
        {"x11", {{"GDK_BACKEND", "x11"}, {"WAYLAND_DISPLAY", std::nullopt}}, ""},
        {"wayland",
         {{"GDK_BACKEND", "wayland"},
          {"WAYLAND_DISPLAY", weston.socket()},
          {"WAYLAND_DEBUG", "client"},
          {"DISPLAY", std::nullopt}},
         std::string("set_app_id(\"") + ApplicationId + "\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        ScratchDir programDir, runtime;
        ASSERT_TRUE(SaveSettingsIn(programDir.path()).ok());
        IndicatorServer server;
        Environment environment = c.display;
        environment["XDG_RUNTIME_DIR"] = runtime.path();
        environment["http_proxy"] = server.ProxyUrl();
        environment["no_proxy"] = std::nullopt;
        environment["NO_PROXY"] = std::nullopt;
        const std::string log = programDir.file("log.txt");
        const std::string executable = InstallProgram(programDir.path());
        ProgramProcess program(executable, environment, {}, log);

        EXPECT_TRUE(server.WaitForEach(images, 1, 30s))
            << "images requested: " << testing::PrintToString(server.Requests());
        // One process: the panes need no helper, and nothing maps GL.
        const std::vector<ProcessInfo> helpers = program.Descendants();
        for (const ProcessInfo& p : helpers) ADD_FAILURE() << "helper: " << p.pid << " " << p.name;
        for (const std::string& library : GlLibraries(program.pid())) {
            ADD_FAILURE() << "mapped: " << library;
        }
        for (const std::string& image : images) EXPECT_EQ(server.Count(image), 1) << image;
        for (const char* page : Pages)
            EXPECT_TRUE(FileExists(runtime.file("mossbright/") + page)) << page;

        // A second start from a launcher ends at once, on either backend.
        Environment second = environment;
        second["DESKTOP_STARTUP_ID"] = "launcher-backend-test_TIME0";
        second["XDG_ACTIVATION_TOKEN"] = "launcher-backend-test";
        const auto start = std::chrono::steady_clock::now();
        ProgramProcess again(executable, second);
        EXPECT_EQ(again.WaitForExit(10s), std::optional<int>(0));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_TRUE(program.Running());

        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
        for (const char* page : Pages)
            EXPECT_FALSE(FileExists(runtime.file("mossbright/") + page)) << page;
        for (const ProcessInfo& p : WaitUntilGone(helpers, 5s))
            ADD_FAILURE() << "left running: " << p.pid << " " << p.name;
        const std::string text = ReadFile(log);
        for (const std::string& line : Complaints(text)) ADD_FAILURE() << line;
        EXPECT_NE(text.find(c.logged), std::string::npos) << "no " << c.logged;
    }
    ClearRoster();
}

}  // namespace
}  // namespace mossbright::test
