#include "roster/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/ProgramDirectory.h"
#include "roster/Cp932.h"
#include "roster/Roster.h"

namespace mossbright {
namespace {

constexpr std::string_view HeaderLine = "Mossbright用設定ファイル";

struct Keys {
    std::string_view num;
    std::string_view name;
};

/// The keys of each network, indexed by Network; the reader tests them in
/// this order, identifier key before name key.
constexpr Keys NetworkKeys[NetworkCount] = {
    {"ICQNum=", "ICQName="},
    {"YahooNum=", "YahooName="},
    {"OdigoNum=", "OdigoName="},
};

std::string SettingsPath(const std::string& directory) {
    return directory + "/" + SettingsFileName;
}

/// The whole content of a regular file, or false. A FIFO or device named
/// like the settings file must not hang or feed start-up, hence O_NONBLOCK
/// and the check on the opened descriptor.
bool ReadRegularFile(const std::string& path, std::string& content) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        content.resize(static_cast<size_t>(info.st_size));
        size_t used = 0;
        for (;;) {
            if (used == content.size()) content.resize(content.size() + 4096);
            ssize_t got = read(fd, content.data() + used, content.size() - used);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // A read error ends the reading where it is: what was read
                // still counts.
                break;
            }
            used += static_cast<size_t>(got);
        }
        content.resize(used);
    }
    close(fd);
    return ok;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

/// Reads fields one by one from CP932 bytes. A comma, a blank, a double quote
/// and the line-end bytes never occur as the second byte of a CP932
/// character, so the fields can be cut on the raw bytes and only the values
/// that are kept need converting.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    std::string_view Next() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        std::string_view field;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            size_t start = ++pos_;
            while (pos_ < text_.size() && text_[pos_] != '"' && !IsLineEnd(text_[pos_])) ++pos_;
            field = text_.substr(start, pos_ - start);
            // What follows the closing quote up to the field's end is dropped.
            while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) ++pos_;
        } else {
            size_t start = pos_;
            while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
            field = text_.substr(start, pos_ - start);
        }
        ConsumeDelimiter();
        return field;
    }

  private:
    static bool IsDelimiter(char c) { return c == ',' || IsLineEnd(c); }

    void ConsumeDelimiter() {
        if (pos_ >= text_.size()) return;
        char c = text_[pos_++];
        if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

bool StartsWith(std::string_view field, std::string_view key) {
    return field.size() >= key.size() && std::memcmp(field.data(), key.data(), key.size()) == 0;
}

std::string Line(std::string_view key, const std::string& value) {
    std::string line(key);
    line += Utf8ToCp932(value);
    line += "\r\n";
    return line;
}

std::string SettingsBytes() {
    std::string bytes = Utf8ToCp932(HeaderLine) + "\r\n";
    for (Network network : AllNetworks) {
        const ContactTable& table = Roster[network];
        for (int i = 0; i < table.Count && i < SlotCount; ++i) {
            bytes += Line(NetworkKeys[network].num, table.Num[i]);
            bytes += Line(NetworkKeys[network].name, table.Name[i]);
        }
    }
    return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

void LoadSettings(const std::string& directory) {
    std::string content;
    if (!ReadRegularFile(SettingsPath(directory), content)) return;

    int cursor[NetworkCount] = {0, 0, 0};
    FieldReader reader(content);
    while (!reader.AtEnd()) {
        std::string_view field = reader.Next();
        for (Network network : AllNetworks) {
            const Keys& keys = NetworkKeys[network];
            bool isNum = StartsWith(field, keys.num);
            bool isName = !isNum && StartsWith(field, keys.name);
            if (!isNum && !isName) continue;
            // A 52nd entry for one network ends the reading: the file is
            // not what this program writes, and nothing after it is trusted.
            if (cursor[network] > SlotCount - 1) return;
            ContactTable& table = Roster[network];
            if (isNum) {
                table.Num[cursor[network]] = Cp932ToUtf8(field.substr(keys.num.size()));
            } else {
                table.Name[cursor[network]] = Cp932ToUtf8(field.substr(keys.name.size()));
                ++table.Count;
                ++cursor[network];
            }
        }
    }
}

FileResult SaveSettings() {
    return SaveSettingsIn(ProgramDirectory());
}

FileResult SaveSettingsIn(const std::string& directory) {
    // The new roster goes to a temporary file beside the old one and is
    // renamed over it only once it is safely on disk, so that a crash, a full
    // disk or a failed write never leaves a damaged or empty settings file.
    // The name is fixed: a temporary file left by a killed save is simply
    // replaced by the next one.
    const std::string path = SettingsPath(directory);
    const std::string temporary = path + ".tmp";
    const std::string bytes = SettingsBytes();

    // A new file gets the mode the umask allows; a replacement keeps the
    // old file's mode.
    struct stat old;
    bool keepMode = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // Whatever stands at the temporary name (a killed save's leftover, a
    // link planted there) is removed and the file made anew: writing through
    // an existing name could change a file elsewhere.
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return FileResult::Failure(path, errno);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return FileResult::Failure(path, errno);
    bool ok =
        (!keepMode || fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return FileResult::Failure(path, error);
    }
    // Make the rename itself durable; its failure no longer endangers the
    // old or the new file, so it is not reported.
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return FileResult::Success();
}

}  // namespace mossbright
