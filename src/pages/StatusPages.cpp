#include "pages/StatusPages.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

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

/// What the last WritePages did with one page: written (success), or why
/// not, on the page's path.
struct PageRecord {
    FileOutcome outcome = FileOutcome::Failure(FileFailure::NotWrittenYet);
    struct stat written {};  ///< the file as it was once written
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

/// `why` as a failure of the network's page: on its path, naming `detail`
/// (the scratch directory that failed it, say) before the reason.
FileOutcome PageFailure(Network network, const FileOutcome& why, std::string detail = {}) {
    return FileOutcome::Failure(why.kind(), why.code(), PagePath(network), std::move(detail));
}

FileOutcome PageFailure(Network network, FileFailure kind) {
    return PageFailure(network, FileOutcome::Failure(kind));
}

/// Why the scratch directory fails the network's page, success when it
/// does not.
FileOutcome ScratchFailure(Network network) {
    const FileOutcome scratch = TempDirProblem();
    return scratch.ok() ? scratch : PageFailure(network, scratch, scratch.subject());
}

/// Writes `bytes` to `name` in `directory`, replacing its contents, and
/// records the file written.
FileOutcome WritePage(int directory, const char* name, const std::string& bytes,
                      PageRecord& record) {
    // No O_TRUNC: a name planted in the directory (a hard link to one of the
    // user's files, a FIFO) must be refused before anything is emptied.
    OpenedFile file = OpenRegularFile(directory, name, O_WRONLY | O_CREAT, 0600);
    if (!file.ok()) return file.outcome;
    if (file.info.st_uid != getuid() || file.info.st_nlink != 1) {
        return FileOutcome::Failure(FileFailure::NotPlainOwnFile);
    }
    if (ftruncate(file.fd.get(), 0) != 0) return SystemFailure(errno);
    if (FileOutcome written = WriteAll(file.fd.get(), bytes); !written.ok()) return written;
    if (fstat(file.fd.get(), &record.written) != 0) return SystemFailure(errno);
    if (int error = file.fd.Close()) return SystemFailure(error);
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

FileOutcome WritePages() noexcept {
    UpdateTempDir();
    FileOutcome result;
    for (Network network : AllNetworks) {
        PageRecord& record = Records[network];
        if (!result.ok()) {
            record.outcome = PageFailure(network, FileFailure::EarlierPageFailed);
            continue;
        }
        try {
            record.outcome = ScratchFailure(network);
            if (record.outcome.ok()) {
                const FileOutcome written =
                    WritePage(TempDirFd(), PageFileNames[network], PageText(network), record);
                if (!written.ok()) record.outcome = PageFailure(network, written);
            }
        } catch (const std::bad_alloc&) {
            // A roster of huge names: the page could not even be built.
            record.outcome = PageFailure(network, FileFailure::OutOfMemory);
        }
        result = record.outcome;
    }
    return result;
}

FileOutcome PageProblem(Network network) {
    const PageRecord& record = Records[network];
    if (!record.outcome.ok()) return record.outcome;
    if (TempDirFd() < 0) return ScratchFailure(network);
    struct stat info;
    if (fstatat(TempDirFd(), PageFileNames[network], &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return PageFailure(network, SystemFailure(errno));
    }
    if (!IsRecordedFile(info, record)) return PageFailure(network, FileFailure::NotThePageWritten);
    return {};
}

FileOutcome ReadPage(const std::string& path, std::string& bytes,
                     const std::function<void()>& checked) {
    bytes.clear();
    UpdateTempDir();
    const auto network = std::find_if(AllNetworks.begin(), AllNetworks.end(),
                                      [&](Network n) { return PagePath(n) == path; });
    if (network == AllNetworks.end()) return FileOutcome::Failure(FileFailure::NotAPage, 0, path);
    if (FileOutcome problem = PageProblem(*network); !problem.ok()) return problem;
    if (checked) checked();
    // Read whole, with no limit: it is the file this run wrote, as long as
    // the roster's names make it.
    OpenedFile file = OpenRegularFile(TempDirFd(), PageFileNames[*network], O_RDONLY);
    if (!file.ok()) return PageFailure(*network, file.outcome);
    if (!IsRecordedFile(file.info, Records[*network])) {
        return PageFailure(*network, FileFailure::NotThePageWritten);
    }
    if (FileOutcome read = ReadAll(file.fd.get(), bytes, SIZE_MAX); !read.ok()) {
        bytes.clear();
        return PageFailure(*network, read);
    }
    return {};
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

FileOutcome RestorePages() noexcept {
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
