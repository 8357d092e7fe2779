#include "roster/SettingsFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/system/FileIo.h"
#include "platform/system/LinkChain.h"
#include "platform/system/ProgramDirectory.h"
#include "platform/system/TemporaryFile.h"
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
static_assert(std::max({NetworkKeys[ICQ].name.size(), NetworkKeys[Yahoo].name.size(),
                        NetworkKeys[Odigo].name.size()}) == 10);
static_assert(NetworkKeys[ICQ].num[0] == NetworkKeys[ICQ].name[0] &&
              NetworkKeys[Yahoo].num[0] == NetworkKeys[Yahoo].name[0] &&
              NetworkKeys[Odigo].num[0] == NetworkKeys[Odigo].name[0]);

std::string SettingsPath(const std::string& directory) {
    return directory + "/" + SettingsFileName;
}

/// What a save of `path` replaces.
struct SaveTarget {
    /// `path` itself or, when it is a symbolic link (a user keeping the file
    /// in a folder of their own), the name at the end of its links, so that
    /// the link stays a link.
    std::string path;
    bool exists = false;  ///< a regular file stands there; else it is to be made
    struct stat info {};  ///< what lstat said of it, when it exists
    FileOutcome outcome;  ///< why nothing may replace it
    std::string asked;    ///< the path the save was asked for

    /// `why` (a failure on the target) as the save's failure: on the path
    /// asked for, naming the target when it is another file.
    FileOutcome Failure(const FileOutcome& why) const {
        return FileOutcome::Failure(why.kind(), why.code(), asked, path == asked ? "" : path);
    }
};

/// Follows the links from `path` to the name a save replaces. Only a
/// regular file is replaced, or nothing: a save must not put a file in the
/// place of a FIFO, a device, a socket or a directory that the links lead
/// to, so any of those is refused (FileFailure::NotRegularFile) and stays
/// as it is. A failure's subject is `path`, its detail the name where the
/// links end when that is another.
SaveTarget FindSaveTarget(const std::string& path) {
    SaveTarget target;
    target.path = path;
    target.asked = path;
    // The load opens the file through the kernel's own resolution, which
    // counts the links of the directories on the way as well. Asking the
    // kernel the same way makes the save give up exactly where the load
    // does, so that a save never writes a file the next start cannot read,
    // nor refuses one it can. A missing file is a place to create it.
    if (Descriptor end(open(path.c_str(), O_PATH | O_CLOEXEC)); !end.valid() && errno != ENOENT) {
        target.outcome = SystemFailure(errno, path);
        return target;
    }
    target.outcome = FollowLinks(path, target.path);
    if (!target.outcome.ok()) return target;
    if (lstat(target.path.c_str(), &target.info) != 0) {
        if (errno != ENOENT) target.outcome = target.Failure(SystemFailure(errno));
        return target;
    }
    if (S_ISREG(target.info.st_mode)) {
        target.exists = true;
    } else {
        target.outcome = target.Failure(FileOutcome::Failure(FileFailure::NotRegularFile));
    }
    return target;
}

/// Gives the new file `fd` the permission bits `mode`. A file system that
/// cannot change modes at all (FUSE ones answer ENOSYS) must not stop every
/// save, so fchmod is asked only when the new file's mode is not `mode`
/// already.
int SetMode(int fd, mode_t mode) {
    struct stat now;
    if (fstat(fd, &now) != 0) return errno;
    if ((now.st_mode & 0777) == mode) return 0;
    return fchmod(fd, mode) == 0 ? 0 : errno;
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

/// Reads the settings file's fields from its bytes as they arrive, in pieces
/// cut anywhere, and puts the entries into the roster. A comma, a blank, a
/// double quote and the line-end bytes never occur as the second byte of a
/// CP932 character, so the fields are cut on the raw bytes. Nothing of a
/// field is held but the first bytes that may still make a key, and a kept
/// value is converted as it arrives, so that neither a huge line nor a huge
/// value needs memory beyond the piece and the value itself. The byte
/// searches go through memchr, which keeps a file of many megabytes of junk
/// quick to read.
class SettingsReader {
  public:
    /// Takes the next piece of the file, after which `later` bytes are still
    /// to come as far as is known. Returns false once the reading must end.
    bool Take(std::string_view piece, size_t later) {
        text_ = piece;
        pos_ = 0;
        nextCr_ = nextLf_ = Unknown;
        while (pos_ < text_.size()) {
            const size_t lineEnd = LineEnd();
            if (pos_ == lineEnd) {
                // A CR or an LF ends the field and the line; the empty lines
                // that may follow hold no field worth a look.
                EndField();
                while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
                continue;
            }
            if (state_ == State::Blanks) {
                while (pos_ < lineEnd && text_[pos_] == ' ') ++pos_;
                if (pos_ == lineEnd) continue;
                quoted_ = text_[pos_] == '"';
                if (quoted_) ++pos_;
                key_.clear();
                state_ = State::Key;
            }
            if (state_ == State::AfterQuote) {
                pos_ = Find(',', lineEnd);
                if (pos_ < lineEnd) {
                    ++pos_;
                    state_ = State::Blanks;
                }
                continue;
            }
            const size_t stop = Find(quoted_ ? '"' : ',', lineEnd);
            if (!TakeContent(text_.substr(pos_, stop - pos_))) return false;
            pos_ = stop;
            if (stop == lineEnd) continue;
            ++pos_;
            // What follows a closing quote up to the comma is dropped.
            EndField();
            if (quoted_) state_ = State::AfterQuote;
        }
        // A long value gets room for the rest of the file at once: growing
        // it step by step would need the old and the new copy together.
        if (state_ == State::Value && value_.size() >= LongValue &&
            value_.capacity() < value_.size() + later) {
            value_.reserve(value_.size() + later);
        }
        return true;
    }

    /// The end of the file ends its last field as a line end does.
    void Finish() { EndField(); }

  private:
    enum class State {
        Blanks,      ///< before a field: blanks are skipped
        Key,         ///< a field's first bytes, while they may make a key
        Value,       ///< the value after a key
        Skip,        ///< the rest of a field that is no key
        AfterQuote,  ///< after a quoted field's closing quote
    };
    static constexpr size_t LongValue = 64 * 1024;
    static constexpr size_t LongestKey = 10;
    static constexpr size_t Unknown = static_cast<size_t>(-1);

    /// Takes bytes of the current field. Returns false once the reading
    /// must end.
    bool TakeContent(std::string_view bytes) {
        if (state_ == State::Key && !bytes.empty()) {
            const size_t had = key_.size();
            if (had == 0 && !IsKeyInitial(bytes[0])) {
                state_ = State::Skip;
                return true;
            }
            key_.append(bytes.substr(0, std::min(bytes.size(), LongestKey - had)));
            const std::string_view* key = MatchKey();
            if (key == nullptr) {
                state_ = State::Skip;
            } else if (key->size() <= key_.size()) {
                // A 52nd entry for one network ends the reading: the file is
                // not what this program writes, and nothing after it is
                // trusted.
                if (cursor_[network_] > SlotCount - 1) return false;
                state_ = State::Value;
                value_.clear();
                bytes.remove_prefix(key->size() - had);
            }
        }
        if (state_ == State::Value) decoder_.Append(bytes, value_);
        return true;
    }

    static bool IsKeyInitial(char c) {
        return c == NetworkKeys[ICQ].num[0] || c == NetworkKeys[Yahoo].num[0] ||
               c == NetworkKeys[Odigo].num[0];
    }

    /// The key that the field's first bytes begin with (network_ and isNum_
    /// tell which), or one that begins with them while they are shorter;
    /// nullptr when no key can match. A look at the first letter rejects
    /// nearly every field that is no key before any comparison (both keys of
    /// a network share it), and no key begins with another.
    const std::string_view* MatchKey() {
        for (Network network : AllNetworks) {
            const Keys& keys = NetworkKeys[network];
            if (key_[0] != keys.num[0]) continue;
            for (const std::string_view* key : {&keys.num, &keys.name}) {
                const std::string_view first(key_.data(), std::min(key_.size(), key->size()));
                if (!key->starts_with(first)) continue;
                network_ = network;
                isNum_ = key == &keys.num;
                return key;
            }
        }
        return nullptr;
    }

    /// Ends the current field, storing its value if it has one.
    void EndField() {
        if (state_ == State::Value) StoreValue();
        state_ = State::Blanks;
    }

    /// Converts the value to its end and stores it in the roster.
    void StoreValue() {
        decoder_.Finish(value_);
        // Room given for the rest of the file and not used goes back.
        if (value_.capacity() - value_.size() > LongValue) value_.shrink_to_fit();
        ContactTable& table = Roster[network_];
        if (isNum_) {
            table.Num[cursor_[network_]] = std::move(value_);
        } else {
            table.Name[cursor_[network_]] = std::move(value_);
            ++table.Count;
            ++cursor_[network_];
        }
        value_ = std::string();
    }

    /// The first `c` from the current position on, or `limit`.
    size_t Find(char c, size_t limit) const {
        if (pos_ >= limit) return limit;
        const void* found = std::memchr(text_.data() + pos_, c, limit - pos_);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : limit;
    }

    /// Where the current line ends in this piece: its first CR or LF, or the
    /// piece's end. The next CR and the next LF are each remembered until
    /// the reading passes them, so that every byte is searched once for
    /// each, whichever of the two the file's lines end with.
    size_t LineEnd() {
        if (nextCr_ == Unknown || nextCr_ < pos_) nextCr_ = Find('\r', text_.size());
        if (nextLf_ == Unknown || nextLf_ < pos_) nextLf_ = Find('\n', text_.size());
        return std::min(nextCr_, nextLf_);
    }

    std::string_view text_;  // the current piece
    size_t pos_ = 0;
    size_t nextCr_ = Unknown;
    size_t nextLf_ = Unknown;

    State state_ = State::Blanks;
    bool quoted_ = false;
    std::string key_;  // at most the longest key, so never on the heap
    Network network_ = ICQ;
    bool isNum_ = false;
    std::string value_;
    Cp932Decoder decoder_;
    int cursor_[NetworkCount] = {0, 0, 0};
};

}  // namespace

void LoadSettings(const std::string& directory) {
    // A FIFO or device named like the settings file must not hang or feed
    // start-up; a link is followed, to wherever the user keeps the file.
    const OpenedFile file =
        OpenRegularFile(AT_FDCWD, SettingsPath(directory), O_RDONLY, 0, Links::Follow);
    if (!file.ok()) return;
    const int fd = file.fd.get();
    // The file's size tells a long value how much room it may need.
    const size_t size = static_cast<size_t>(file.info.st_size);
    constexpr size_t PieceSize = 64 * 1024;
    std::string piece(PieceSize, '\0');
    size_t offset = 0;
    SettingsReader reader;
    for (;;) {
        ssize_t got = read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        // A read error ends the reading where it is: what was read still
        // counts.
        if (got <= 0) {
            reader.Finish();
            break;
        }
        offset += static_cast<size_t>(got);
        const size_t later = size > offset ? size - offset : 0;
        if (!reader.Take(std::string_view(piece.data(), static_cast<size_t>(got)), later)) break;
    }
}

FileOutcome SaveSettings() {
    return SaveSettingsIn(ProgramDirectory());
}

FileOutcome SaveSettingsIn(const std::string& directory) {
    // The new roster goes to a temporary file beside the old one and is
    // renamed over it only once it is safely on disk, so that a crash, a full
    // disk or a failed write never leaves a damaged or empty settings file.
    const std::string path = SettingsPath(directory);
    const SaveTarget target = FindSaveTarget(path);
    if (!target.outcome.ok()) return target.outcome;
    const std::string bytes = SettingsBytes();

    RemoveStaleTemporaries(target.path);
    TemporaryFile temporary;
    if (FileOutcome created = temporary.Create(target.path); !created.ok()) {
        return target.Failure(created);
    }
    const int fd = temporary.fd();
    // A new file gets the mode the umask allows; a replacement keeps the
    // old file's mode.
    if (int error = target.exists ? SetMode(fd, target.info.st_mode & 0777) : 0) {
        return target.Failure(SystemFailure(error));
    }
    if (FileOutcome written = WriteAll(fd, bytes); !written.ok()) return target.Failure(written);
    if (fsync(fd) != 0) return target.Failure(SystemFailure(errno));
    if (FileOutcome replaced = temporary.ReplaceAtomically(target.path); !replaced.ok()) {
        return target.Failure(replaced);
    }
    return {};
}

}  // namespace mossbright
