#include "ui/CommandLine.h"

#include <string_view>

#include "platform/system/PrivateDirectory.h"
#include "platform/system/ProgramDirectory.h"
#include "roster/SettingsFile.h"
#include "ui/ProgramInfo.h"

namespace mossbright {

std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version") {
            out << "Mossbright " << ProgramVersion << "\n";
            return 0;
        }
        if (argument == "--help") {
            out << "Usage: mossbright [--help | --version]\n"
                << "Shows which of your ICQ, Yahoo! Japan and Odigo contacts are online,\n"
                << "in three browser panes; the roster editor (編集 → 追加／削除) changes the "
                   "list.\n\n"
                << "Settings file (the roster): " << ProgramDirectory() << "/" << SettingsFileName
                << "\n"
                << "Status pages: " << PrivateDirectoryPath()
                << " (deleted when the program ends)\n\n"
                << "  --help     print this text and exit\n"
                << "  --version  print the name and version and exit\n"
                << "Other arguments are ignored.\n";
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace mossbright
