#include "ui/CommandLine.h"

#include <array>
#include <string>
#include <string_view>

#include "pages/IndicatorHostsFile.h"
#include "platform/system/PrivateDirectory.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/SettingsFile.h"
#include "ui/ProgramInfo.h"

namespace mossbright {
namespace {

/// One of GTK 3's own options, which gtk_init takes out of the command
/// line, and whether a value follows it (as "--name=VALUE" or as the next
/// argument, as GLib's option parser takes it).
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
};

// GTK 3 is finished: this is the whole list it has. The debugging options
// exist only in GTK's debug builds; a release build leaves them unread, as
// it always did, and they still must not stop the program.
constexpr std::array<ToolkitOption, 9> ToolkitOptions = {{
    {"--display", true},
    {"--name", true},
    {"--class", true},
    {"--gtk-module", true},
    {"--g-fatal-warnings", false},
    {"--gtk-debug", true},
    {"--gtk-no-debug", true},
    {"--gdk-debug", true},
    {"--gdk-no-debug", true},
}};

/// How many arguments from argv[i] on make one of GTK's options: 0 when
/// argv[i] is none, -1 when it is one whose value is missing.
int ToolkitArguments(int argc, char** argv, int i) {
    const std::string_view argument = argv[i];
    for (const ToolkitOption& option : ToolkitOptions) {
        if (argument == option.name) {
            if (!option.takesValue) return 1;
            return i + 1 < argc ? 2 : -1;
        }
        if (option.takesValue && argument.starts_with(option.name) &&
            argument.size() > option.name.size() && argument[option.name.size()] == '=')
            return 1;
    }
    return 0;
}

const char* const Synopsis = "Usage: mossbright [-h | --help | --version] [GTK options]\n";

const char* const Options =
    "  -h, --help   print this text and exit\n"
    "  --version    print the name and version and exit\n"
    "GTK's own options are taken as well: --display=DISPLAY, --name=NAME,\n"
    "--class=CLASS, --gtk-module=MODULES, --g-fatal-warnings, and in GTK's\n"
    "debug builds --gtk-debug, --gtk-no-debug, --gdk-debug and --gdk-no-debug.\n"
    "Nothing else: the program takes no file.\n";

/// The networks as the main window names them, indexed by Network.
constexpr std::array<const char*, NetworkCount> NetworkNames = {"ICQ", "Yahoo! Japan", "Odigo"};

void PrintHelp(std::ostream& out) {
    out << Synopsis << "Shows which of your ICQ, Yahoo! Japan and Odigo contacts are online,\n"
        << "in three browser panes; the roster editor (編集 → 追加／削除) changes the list.\n\n"
        << "Settings file (the roster): " << ProgramDirectory() << "/" << SettingsFileName << "\n"
        << "Status pages: " << PrivateDirectoryPath() << " (deleted when the program ends)\n";
    const IndicatorHosts& hosts = IndicatorHostsInForce();
    out << "Indicator hosts, read at start:\n";
    for (Network network : AllNetworks) {
        std::string name = std::string(NetworkNames[network]) + ":";
        name.resize(14, ' ');
        out << "  " << name << hosts.host[network]
            << (hosts.fromFile[network] ? " (from the key file)\n" : " (built in)\n");
    }
    // Reading it said on standard error what was wrong with a file there.
    out << "Key file for the indicator hosts: " << IndicatorHostsFilePath()
        << (hosts.fileRead    ? "\n\n"
            : hosts.fileThere ? " (not read; the built-in hosts apply)\n\n"
                              : " (none there)\n\n")
        << Options;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out,
                                     std::ostream& errors) {
    std::string refusal;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version") {
            out << "Mossbright " << ProgramVersion << "\n";
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            PrintHelp(out);
            return 0;
        }
        const int taken = ToolkitArguments(argc, argv, i);
        if (taken > 0) {
            i += taken - 1;
        } else if (refusal.empty()) {
            // Only the first is named; a question later on the line is still
            // answered.
            refusal = taken < 0 ? "option \"" + std::string(argument) + "\" needs a value"
                      : argument.starts_with("-")
                          ? "unknown option \"" + std::string(argument) + "\""
                          : "unexpected argument \"" + std::string(argument) + "\"";
        }
    }
    if (refusal.empty()) return std::nullopt;
    errors << "mossbright: " << refusal << "\n" << Synopsis << Options;
    return 2;
}

}  // namespace mossbright
