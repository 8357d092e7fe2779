#include "pages/StatusPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "pages/HtmlText.h"
#include "pages/IndicatorHosts.h"
#include "pages/TempDir.h"
#include "platform/system/FileIo.h"
#include "roster/Roster.h"

namespace mossbright {
namespace {

constexpr const char* HeadLine =
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" content=\"text/html; CHARSET=X-SJIS\">";
constexpr const char* ClosingLine = "</body></html>";
constexpr const char* LineEnd = "\r\n";

/// What sets one network's page apart: its colours and the indicator image
/// address around the contact's identifier.
struct PageStyle {
    const char* body;
    const char* imageStart;
    const char* host;
    const char* pathAndKey;
    const char* imageEnd;
};

constexpr std::array<PageStyle, NetworkCount> Styles = {{
    {"<body text=\"#000084\" bgcolor=\"#c6c3c6\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =http://", ICQIndicatorHost, "/scripts/online.dll?icq=", "&img=5>"},
    {"<body text=\"#000000\" bgcolor=\"#c6dfc6\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =\"http://", YahooIndicatorHost, "/online?u=", "&m=g&t=0\"> "},
    {"<body text=\"#ffffff\" bgcolor=\"#3165a5\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =\"http://", OdigoIndicatorHost,
     "/share/servlets/isOnline?userId=", "&pId=odigo_japan&design=1&tool=indicator\"> "},
}};

/// Writes `bytes` to `path`, replacing its contents. Returns the reason of
/// the failure, empty on success.
std::string WriteFileBytes(const std::string& path, const std::string& bytes) {
    // No O_TRUNC: a name planted in the directory (a hard link to one of the
    // user's files, a FIFO) must be refused before anything is emptied.
    OpenedFile file = OpenRegularFile(AT_FDCWD, path, O_WRONLY | O_CREAT, 0600);
    if (!file.ok()) return ErrorText(file.error);
    if (file.info.st_uid != getuid() || file.info.st_nlink != 1) {
        return "not a plain file of the user's own";
    }
    if (ftruncate(file.fd.get(), 0) != 0) return ErrorText(errno);
    if (int error = WriteAll(file.fd.get(), bytes)) return ErrorText(error);
    if (int error = file.fd.Close()) return ErrorText(error);
    return {};
}

}  // namespace

std::string PagePath(Network network) {
    return TempDir + PageFileNames[network];
}

std::string PageText(Network network) {
    const PageStyle& style = Styles[network];
    const ContactTable& table = Roster[network];
    std::string text = std::string(HeadLine) + LineEnd + style.body + LineEnd;
    // Count never leaves 0 to SlotCount in a sound roster; the clamp keeps a
    // broken one from reading past the slots.
    int count = std::clamp<int>(table.Count, 0, SlotCount);
    for (int i = 0; i < count; ++i) {
        text += style.imageStart;
        text += style.host;
        text += style.pathAndKey;
        text += QueryValueCp932(table.Num[i]);
        text += style.imageEnd;
        text += HtmlTextCp932(table.Name[i]);
        text += "<br>";
        text += LineEnd;
    }
    text += ClosingLine;
    text += LineEnd;
    return text;
}

PagesResult WritePages() noexcept {
    UpdateTempDir();
    for (Network network : AllNetworks) {
        PagesResult failure;
        failure.failed = network;
        try {
            failure.path = PagePath(network);
            failure.reason = WriteFileBytes(failure.path, PageText(network));
        } catch (const std::exception& error) {
            failure.reason = error.what();
        } catch (...) {
            failure.reason = "unknown error";
        }
        if (!failure.reason.empty()) return failure;
    }
    return {};
}

void DeletePages() noexcept {
    UpdateTempDir();
    try {
        for (Network network : AllNetworks) {
            if (unlink(PagePath(network).c_str()) != 0) return;
        }
    } catch (...) {
        // Shutdown goes on whatever happens to the pages.
    }
}

}  // namespace mossbright
