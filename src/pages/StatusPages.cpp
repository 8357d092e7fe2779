#include "pages/StatusPages.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "pages/HtmlText.h"
#include "pages/IndicatorHostsFile.h"
#include "pages/TempDir.h"
#include "platform/system/FileIo.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/PrivateDirectory.h"
#include "roster/Cp932.h"
#include "roster/Roster.h"

namespace mossbright {
namespace {

constexpr const char* HeadLine =
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" content=\"text/html; CHARSET=X-SJIS\">";
constexpr const char* ClosingLine = "</body></html>";
constexpr const char* LineEnd = "\r\n";

/// What sets one network's page apart: its colours and the indicator image
/// address around the host and the contact's identifier.
struct PageStyle {
    const char* network;  ///< the name the main window's heading gives
    const char* body;
    const char* imageStart;
    const char* pathAndKey;
    const char* imageEnd;
};

constexpr std::array<PageStyle, NetworkCount> Styles = {{
    {"ICQ", "<body text=\"#000084\" bgcolor=\"#c6c3c6\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =http://", "/scripts/online.dll?icq=", "&img=5>"},
    {"Yahoo! Japan", "<body text=\"#000000\" bgcolor=\"#c6dfc6\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =\"http://", "/online?u=", "&m=g&t=0\"> "},
    {"Odigo", "<body text=\"#ffffff\" bgcolor=\"#3165a5\" topmargin=\"0\" leftmargin=\"0\">",
     "<img src =\"http://",
     "/share/servlets/isOnline?userId=", "&pId=odigo_japan&design=1&tool=indicator\"> "},
}};

/// What the last WritePages did with one page.
struct PageRecord {
    enum class State { Unwritten, Written, Failed, NotAttempted };
    State state = State::Unwritten;
    struct stat written {};  ///< the file as it was once written
    std::string reason;      ///< why the write failed
};

std::array<PageRecord, NetworkCount> Records;

/// Same device and inode; and the same change time, since a file made
/// after ours was deleted may get its inode number again.
bool IsRecordedFile(const struct stat& info, const PageRecord& record) {
    const struct stat& written = record.written;
    return S_ISREG(info.st_mode) && info.st_dev == written.st_dev &&
           info.st_ino == written.st_ino && info.st_ctim.tv_sec == written.st_ctim.tv_sec &&
           info.st_ctim.tv_nsec == written.st_ctim.tv_nsec;
}

/// Writes `bytes` to `name` in `directory`, replacing its contents, and
/// records the file written. Returns the reason of the failure, empty on
/// success.
std::string WritePage(int directory, const char* name, const std::string& bytes,
                      PageRecord& record) {
    // No O_TRUNC: a name planted in the directory (a hard link to one of the
    // user's files, a FIFO) must be refused before anything is emptied.
    OpenedFile file = OpenRegularFile(directory, name, O_WRONLY | O_CREAT, 0600);
    if (!file.ok()) return ErrorText(file.error);
    if (file.info.st_uid != getuid() || file.info.st_nlink != 1) {
        return "not a plain file of the user's own";
    }
    if (ftruncate(file.fd.get(), 0) != 0) return ErrorText(errno);
    if (int error = WriteAll(file.fd.get(), bytes)) return ErrorText(error);
    if (fstat(file.fd.get(), &record.written) != 0) return ErrorText(errno);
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
    const std::string& host = IndicatorHostsInForce().host[network];
    std::string text = std::string(HeadLine) + LineEnd + style.body + LineEnd;
    // Count never leaves 0 to SlotCount in a sound roster; the clamp keeps a
    // broken one from reading past the slots.
    int count = std::clamp<int>(table.Count, 0, SlotCount);
    for (int i = 0; i < count; ++i) {
        text += style.imageStart;
        text += host;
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
    PagesResult result;
    for (Network network : AllNetworks) {
        PageRecord& record = Records[network];
        if (!result.ok()) {
            record.state = PageRecord::State::NotAttempted;
            continue;
        }
        try {
            std::string reason = TempDirProblem();
            if (reason.empty()) {
                reason = WritePage(TempDirFd(), PageFileNames[network], PageText(network), record);
            }
            record.state = reason.empty() ? PageRecord::State::Written : PageRecord::State::Failed;
            record.reason = reason;
            if (!reason.empty()) {
                result.failed = network;
                result.path = PagePath(network);
                result.reason = std::move(reason);
            }
        } catch (...) {
            // Out of memory while building the page or its reason.
            record.state = PageRecord::State::Failed;
            result.failed = network;
            result.reason = "out of memory";
        }
    }
    return result;
}

namespace {

/// Why a pane must not load the network's page now (PageProblem without
/// the path), empty when it may.
std::string PageReason(Network network) {
    const PageRecord& record = Records[network];
    switch (record.state) {
        case PageRecord::State::Unwritten:
            return "not written yet";
        case PageRecord::State::NotAttempted:
            return "not written, because an earlier page could not be";
        case PageRecord::State::Failed:
            return record.reason;
        case PageRecord::State::Written:
            break;
    }
    if (TempDirFd() < 0) return TempDirProblem();
    struct stat info;
    if (fstatat(TempDirFd(), PageFileNames[network], &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return ErrorText(errno);
    }
    if (!IsRecordedFile(info, record)) return "not the page this program wrote";
    return {};
}

/// The problem line for a reason, the path shown as text whatever its bytes.
std::string ProblemLine(const std::string& path, const std::string& reason) {
    return PathText(path) + ": " + reason;
}

}  // namespace

std::string PageProblem(Network network) {
    const std::string reason = PageReason(network);
    if (reason.empty()) return reason;
    return ProblemLine(PagePath(network), reason);
}

PageRead ReadPage(const std::string& path) {
    PageRead read;
    UpdateTempDir();
    const auto network = std::find_if(AllNetworks.begin(), AllNetworks.end(),
                                      [&](Network n) { return PagePath(n) == path; });
    if (network == AllNetworks.end()) {
        read.problem = ProblemLine(path, "not a page of this program");
        return read;
    }
    read.problem = PageProblem(*network);
    if (!read.problem.empty()) return read;
    // Read whole, with no limit: it is the file this run wrote, as long as
    // the roster's names make it.
    OpenedFile file = OpenRegularFile(TempDirFd(), PageFileNames[*network], O_RDONLY);
    std::string reason;
    if (!file.ok()) {
        reason = ErrorText(file.error);
    } else if (!IsRecordedFile(file.info, Records[*network])) {
        reason = "not the page this program wrote";
    } else if (int error = ReadAll(file.fd.get(), read.bytes, SIZE_MAX)) {
        reason = ErrorText(error);
    }
    if (!reason.empty()) {
        read.bytes.clear();
        read.problem = ProblemLine(path, reason);
    }
    return read;
}

std::string PictureName(const std::string& address) {
    for (Network network : AllNetworks) {
        const PageStyle& style = Styles[network];
        const std::string start =
            "http://" + IndicatorHostsInForce().host[network] + style.pathAndKey;
        if (address.rfind(start, 0) != 0) continue;
        const std::string value =
            address.substr(start.size(), address.find('&', start.size()) - start.size());
        // The identifier went into the address as CP932 in %XX form.
        gchar* bytes = g_uri_unescape_string(value.c_str(), nullptr);
        const std::string identifier = bytes ? Cp932ToUtf8(bytes) : value;
        g_free(bytes);
        return std::string(style.network) + " " + identifier;
    }
    return {};
}

bool PagesMissing() {
    UpdateTempDir();
    if (!TempDir.empty() && !RunPrivateDirectory().InPlace()) return true;
    struct stat info;
    for (const char* name : PageFileNames) {
        if (fstatat(TempDirFd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            return true;
        }
    }
    return false;
}

PagesResult RestorePages() noexcept {
    UpdateTempDir();
    // A second instance must still find the run's lock in the new directory.
    if (!TempDir.empty()) (void)RestorePrivateDirectory();
    return WritePages();
}

void DeletePages() noexcept {
    UpdateTempDir();
    for (const char* name : PageFileNames) {
        if (unlinkat(TempDirFd(), name, 0) != 0) return;
    }
}

}  // namespace mossbright
