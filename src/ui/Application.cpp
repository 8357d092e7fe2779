#include "ui/Application.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "pages/StatusPages.h"
#include "platform/gtk/DisplayLoss.h"
#include "platform/gtk/DisplayName.h"
#include "platform/gtk/FormLayout.h"
#include "platform/gtk/InstancePresenter.h"
#include "platform/gtk/Shell.h"
#include "platform/gtk/WindowSlot.h"
#include "platform/system/InstanceChannel.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/PrivateDirectory.h"
#include "platform/system/Program.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/Cp932.h"
#include "roster/SettingsFile.h"
#include "ui/EditorWindows.h"
#include "ui/ProgramInfo.h"
#include "ui/ProgramPanes.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright {
namespace {

frmMain* mainWindow = nullptr;

// What the running program holds at most (the X connection, GLib's
// wake-ups, the panes' connections, the locks, the socket and its
// connections, a file being saved), with room to spare. Below that GLib
// would abort somewhere inside without a word.
constexpr int DescriptorsNeeded = 64;

/// Says why the program does not start: on standard error, and in a message
/// window when a display is there; the window stays until it is closed.
void ReportStartFailure(int& argc, char**& argv, const std::string& problem) {
    char* text = g_utf8_make_valid(problem.c_str(), -1);
    std::fprintf(stderr, "mossbright: %s; not starting\n", text);
    std::fflush(stderr);
    g_set_prgname(ApplicationId);
    if (gtk_init_check(&argc, &argv)) {
        Gtk::Main::init_gtkmm_internals();
        gdk_set_program_class(ApplicationId);
        Gtk::MessageDialog message("Mossbrightを起動できません。", false, Gtk::MESSAGE_ERROR,
                                   Gtk::BUTTONS_OK, true);
        message.set_title("Mossbright");
        KeepFrameFixed(message);
        message.set_secondary_text(text);
        message.run();
    }
    g_free(text);
}

}  // namespace

int RunApplication(int argc, char** argv) {
    // The settings file and the pages are CP932 whatever the locale, and the
    // converters' tables come from the C library's CP932 module: without it
    // no contact could be read or saved as it is, and nothing is started.
    try {
        (void)Cp932ToUtf8("\x82\xa0");
        (void)Utf8ToCp932("\u3042");
    } catch (const std::runtime_error& error) {
        ReportStartFailure(argc, argv, error.what());
        return 1;
    }
    if (const int free = FreeDescriptors(DescriptorsNeeded); free < DescriptorsNeeded) {
        ReportStartFailure(argc, argv,
                           "only " + std::to_string(free) +
                               " more files can be opened (ulimit -n)," + " and Mossbright needs " +
                               std::to_string(DescriptorsNeeded));
        return 1;
    }
    // Only the running instance goes on: a second start of this user hands
    // over to it; a start that cannot tell whether it would be the second,
    // or meets another user's copy on the same settings file, says why.
    switch (ClaimInstance(ProgramDirectory() + "/" + SettingsFileName)) {
        case InstanceClaim::Claimed:
            break;
        case InstanceClaim::AnotherRunning:
            return HandOverToRunningInstance(PrivateDirectoryPath());
        case InstanceClaim::InUseByAnotherUser:
        case InstanceClaim::Unguarded:
            ReportStartFailure(argc, argv, ClaimProblem());
            return 1;
    }
    // Listening from the start: a second start's request waits in the
    // socket until the main window exists to be presented.
    const PrivateDirectory& directory = RunPrivateDirectory();
    InstanceChannel channel(directory.valid() ? directory.path() : "");
    // A cleaner that deletes the directory takes the socket with it; the
    // directory made again gets it back.
    OnPrivateDirectoryRestored([&channel] { channel.Restore(); });
    // Every end of the run goes through EndProgram, which runs no
    // destructor: the socket file goes there.
    OnProgramEnd([&channel] { channel.Close(); });
    SetCurrentDirectory(ProgramDirectory());
    // The windows' class names the desktop entry: WM_CLASS on X11 (both
    // halves), the app_id on Wayland, which GTK takes from the program name.
    g_set_prgname(ApplicationId);
    // GTK probes GL when it opens the display, which maps mesa's drivers and
    // the LLVM behind them (some 50 MB) into a program that draws nothing
    // with GL. Only the toolkit's own start reads the switch; programs the
    // desktop opener starts later get the environment as it was.
    const gchar* gl = g_getenv("GDK_GL");
    const std::optional<std::string> userGl = gl ? std::optional<std::string>(gl) : std::nullopt;
    g_setenv("GDK_GL", "disable", TRUE);
    Gtk::Main kit(argc, argv);
    if (userGl) {
        g_setenv("GDK_GL", userGl->c_str(), TRUE);
    } else {
        g_unsetenv("GDK_GL");
    }
    gdk_set_program_class(ApplicationId);
    ExportDisplayName();
    // A request from outside to end is a close of the main window.
    OnEndRequested([] {
        if (mainWindow) mainWindow->Unload();
        DeletePages();
        EndProgram(0);
    });
    // A lost X server ends the run all the same; the pages go first. The
    // status stays 1, as for any end the user did not ask for.
    OnDisplayLost([] {
        DeletePages();
        EndProgram(1);
    });

    ProgramPanes paneFactory;
    frmMain::Commands commands;

    // Secondary windows: each lives in a WindowSlot declared here and is
    // shown by its command; mainWindow is set before any command can run.
    //
    // Roster editor (mnuAdd); its Save and Cancel refresh the main window's
    // panes.
    EditorWindows editor([&] { mainWindow->RefreshPanes(); });
    commands.showEditor = [&] { editor.ShowEditor(mainWindow); };

    // About window (mnuVer) and the maker's web site (mnuWS).
    DesktopOpener opener;
    WindowSlot<frmVer> about([&] { return std::make_unique<frmVer>(opener, mainWindow); });
    commands.showAbout = [&] { ShowModal(about.Get()); };
    commands.openWebSite = [&] { OpenMakerWebPage(opener); };

    frmMain main([&] { return paneFactory.Create(); }, commands);
    mainWindow = &main;
    main.Load();
    main.show();
    InstancePresenter presenter(channel, main);
    kit.run();
    main.Unload();
}

}  // namespace mossbright
