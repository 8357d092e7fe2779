#include "ui/Application.h"

#include <gdk/gdk.h>
#include <glib-unix.h>
#include <gtkmm/main.h>

#include <csignal>
#include <exception>

#include "pages/StatusPages.h"
#include "platform/system/InstanceChannel.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/PrivateDirectory.h"
#include "platform/system/Program.h"
#include "platform/system/ProgramDirectory.h"
#include "platform/gtk/InstancePresenter.h"
#include "platform/gtk/Shell.h"
#include "platform/gtk/WebPane.h"
#include "platform/gtk/WindowSlot.h"
#include "ui/EditorWindows.h"
#include "ui/ProgramInfo.h"
#include "ui/frmMain.h"
#include "ui/frmVer.h"

namespace mossbright {
namespace {

frmMain* mainWindow = nullptr;

/// A request from outside to end is a close of the main window.
gboolean OnEndRequest(gpointer) {
    if (mainWindow) mainWindow->Unload();
    DeletePages();
    EndProgram(0);
}

}  // namespace

int RunApplication(int argc, char** argv) {
    const std::string privateDirectory = PrivateDirectoryPath();
    if (PreviousInstanceRunning()) return HandOverToRunningInstance(privateDirectory);
    // Listening from the start: a second start's request waits in the
    // socket until the main window exists to be presented.
    InstanceChannel channel(MakePrivateDirectory(privateDirectory) ? privateDirectory : "");
    SetCurrentDirectory(ProgramDirectory());
    // The windows' class names the desktop entry: WM_CLASS on X11 (both
    // halves), the app_id on Wayland, which GTK takes from the program name.
    g_set_prgname(ApplicationId);
    Gtk::Main kit(argc, argv);
    gdk_set_program_class(ApplicationId);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal, OnEndRequest, nullptr);
    }

    WebPaneFactory paneFactory;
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
    try {
        main.Load();
    } catch (const std::exception&) {
        // The window opens all the same; whatever could not be loaded or
        // written stays missing from it.
    }
    main.show();
    InstancePresenter presenter(channel, main);
    kit.run();
    main.Unload();
}

}  // namespace mossbright
