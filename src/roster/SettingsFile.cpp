#include "roster/SettingsFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/system/ProgramDirectory.h"
#include "roster/Cp932.h"
#include "roster/Roster.h"
#include "roster/TemporaryFile.h"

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
static_assert(NetworkKeys[ICQ].num[0] == NetworkKeys[ICQ].name[0] &&
              NetworkKeys[Yahoo].num[0] == NetworkKeys[Yahoo].name[0] &&
              NetworkKeys[Odigo].num[0] == NetworkKeys[Odigo].name[0]);

std::string SettingsPath(const std::string& directory) {
    return directory + "/" + SettingsFileName;
}

/// The settings file opened for reading, or -1 when it is missing or not a
/// regular file. A FIFO or device named like the settings file must not hang
/// or feed start-up, hence O_NONBLOCK and the check on the opened descriptor.
int OpenRegularFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

/// The file a save of `path` replaces, in `target`: `path` itself, or, when
/// it is a symbolic link (a user keeping the file in a folder of their own),
/// the file at the end of its links, so that the link stays a link. A link
/// to a missing file is a place to create it. Returns 0 or an errno value.
int SaveTarget(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links < 40; ++links) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
        std::string next(PATH_MAX, '\0');
        ssize_t length = readlink(target.c_str(), next.data(), next.size());
        if (length < 0) return errno;
        if (static_cast<size_t>(length) >= next.size()) return ENAMETOOLONG;
        next.resize(static_cast<size_t>(length));
        target = next.starts_with('/') ? next : DirectoryOf(target) + "/" + next;
    }
    return ELOOP;
}

/// One past the last CR or LF in bytes [from, to) of `text`, or 0.
size_t PastLastLineEnd(const char* text, size_t from, size_t to) {
    size_t past = 0;
    for (char end : {'\r', '\n'}) {
        if (const void* found = memrchr(text + from, end, to - from)) {
            past = std::max(past, static_cast<size_t>(static_cast<const char*>(found) - text) + 1);
        }
    }
    return past;
}

/// Reads fields one by one from CP932 bytes. A comma, a blank, a double quote
/// and the line-end bytes never occur as the second byte of a CP932
/// character, so the fields can be cut on the raw bytes and only the values
/// that are kept need converting. The byte searches go through memchr, which
/// keeps a file of many megabytes of junk quick to read.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    std::string_view Next() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        const size_t lineEnd = LineEnd();
        std::string_view field;
        if (pos_ < lineEnd && text_[pos_] == '"') {
            size_t start = ++pos_;
            pos_ = Find('"', lineEnd);
            field = text_.substr(start, pos_ - start);
            // What follows the closing quote up to the field's end is dropped.
            pos_ = Find(',', lineEnd);
        } else {
            size_t start = pos_;
            pos_ = Find(',', lineEnd);
            field = text_.substr(start, pos_ - start);
        }
        ConsumeDelimiter();
        return field;
    }

  private:
    /// The first `c` from the current position on, or `limit`.
    size_t Find(char c, size_t limit) const {
        if (pos_ >= limit) return limit;
        const void* found = std::memchr(text_.data() + pos_, c, limit - pos_);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : limit;
    }

    /// Where the current line ends: its first CR or LF, or the end of the
    /// text. The next CR and the next LF are each remembered until the
    /// reading passes them, so that every byte is searched once for each,
    /// whichever of the two the file's lines end with.
    size_t LineEnd() {
        if (nextCr_ == Unknown || nextCr_ < pos_) nextCr_ = Find('\r', text_.size());
        if (nextLf_ == Unknown || nextLf_ < pos_) nextLf_ = Find('\n', text_.size());
        return std::min(nextCr_, nextLf_);
    }

    void ConsumeDelimiter() {
        if (pos_ >= text_.size()) return;
        char c = text_[pos_++];
        if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }

    std::string_view text_;
    static constexpr size_t Unknown = static_cast<size_t>(-1);
    size_t pos_ = 0;
    size_t nextCr_ = Unknown;
    size_t nextLf_ = Unknown;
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

/// Puts the entries of the settings file's fields into the roster, piece by
/// piece of whole lines, counting each network's entries across pieces.
class RosterFiller {
  public:
    /// Takes the fields of `lines`. Returns false once the reading must end.
    bool Take(std::string_view lines) {
        FieldReader reader(lines);
        while (!reader.AtEnd()) {
            std::string_view field = reader.Next();
            // A look at the first letter rejects nearly every field that is
            // no key before the comparisons (both keys of a network share it).
            for (Network network : AllNetworks) {
                const Keys& keys = NetworkKeys[network];
                if (field.empty() || field[0] != keys.num[0]) continue;
                bool isNum = StartsWith(field, keys.num);
                bool isName = !isNum && StartsWith(field, keys.name);
                if (!isNum && !isName) continue;
                // A 52nd entry for one network ends the reading: the file is
                // not what this program writes, and nothing after it is
                // trusted.
                if (cursor_[network] > SlotCount - 1) return false;
                ContactTable& table = Roster[network];
                if (isNum) {
                    table.Num[cursor_[network]] = Cp932ToUtf8(field.substr(keys.num.size()));
                } else {
                    table.Name[cursor_[network]] = Cp932ToUtf8(field.substr(keys.name.size()));
                    ++table.Count;
                    ++cursor_[network];
                }
            }
        }
        return true;
    }

  private:
    int cursor_[NetworkCount] = {0, 0, 0};
};

}  // namespace

void LoadSettings(const std::string& directory) {
    int fd = OpenRegularFile(SettingsPath(directory));
    if (fd < 0) return;
    // The file is read in pieces and taken in whole lines (no field runs past
    // its line's end), so a file of many megabytes needs no more memory than
    // a piece or its longest line.
    constexpr size_t PieceSize = 64 * 1024;
    std::string buffer(PieceSize, '\0');
    size_t held = 0;  // bytes read but not yet taken: the start of a line
    RosterFiller filler;
    for (;;) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);
        ssize_t got = read(fd, buffer.data() + held, buffer.size() - held);
        if (got < 0 && errno == EINTR) continue;
        // A read error ends the reading where it is: what was read still
        // counts.
        const bool atEnd = got <= 0;
        const size_t unsearched = held;
        if (!atEnd) held += static_cast<size_t>(got);
        // The bytes held before this read hold no line end, or they would
        // have been taken.
        const size_t whole = atEnd ? held : PastLastLineEnd(buffer.data(), unsearched, held);
        if (whole > 0) {
            if (!filler.Take(std::string_view(buffer.data(), whole))) break;
            std::memmove(buffer.data(), buffer.data() + whole, held - whole);
            held -= whole;
        }
        if (atEnd) break;
    }
    close(fd);
}

FileResult SaveSettings() {
    return SaveSettingsIn(ProgramDirectory());
}

FileResult SaveSettingsIn(const std::string& directory) {
    // The new roster goes to a temporary file beside the old one and is
    // renamed over it only once it is safely on disk, so that a crash, a full
    // disk or a failed write never leaves a damaged or empty settings file.
    const std::string path = SettingsPath(directory);
    std::string target;
    if (int error = SaveTarget(path, target)) return FileResult::Failure(path, error);
    const std::string targetDirectory = DirectoryOf(target);
    const std::string bytes = SettingsBytes();

    // A new file gets the mode the umask allows; a replacement keeps the
    // old file's mode.
    struct stat old;
    bool keepMode = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    RemoveStaleTemporaries(target);
    TemporaryFile temporary;
    if (int error = temporary.Create(target)) return FileResult::Failure(path, error);
    const int fd = temporary.fd();
    bool ok =
        (!keepMode || fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    if (ok && (error = temporary.ReplaceAtomically(target)) != 0) ok = false;
    if (!ok) return FileResult::Failure(path, error);
    // Make the rename itself durable; its failure no longer endangers the
    // old or the new file, so it is not reported.
    int dir = open(targetDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return FileResult::Success();
}

}  // namespace mossbright
