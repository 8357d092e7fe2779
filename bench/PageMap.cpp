/*
 * Measures the memory of a set of processes from /proc, as proportional and private sums and as
 * distinct physical pages. MeasureMemory parses each process's smaps into mappings, gives each a
 * kind by its name, adds up the shares and collects the frame numbers of resident pages from
 * pagemap. Once all processes are read, the frames are sorted so that a page mapped several times
 * counts once. Kinds are passed around as indexes into Kinds(), with one index past its end
 * standing for "other files".
 */
#include "PageMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace mossbright::bench {
namespace {

// Pagemap has one entry per page of the system's own page size, so the offsets and sums below hold
// for 4 kB pages.
constexpr std::uint64_t PageSize = 4096;
// In a pagemap entry bit 63 says that the page is in RAM, and the low 55 bits then hold its frame
// number.
constexpr std::uint64_t PresentBit = 1ull << 63;
constexpr std::uint64_t FrameMask = (1ull << 55) - 1;

struct Kind {
    const char* name;
    std::vector<const char*> marks;  ///< parts of a mapping's name
};

// Tested in order; the first kind with a matching mark wins.
const std::vector<Kind>& Kinds() {
    // Specific kinds must stand before general ones: "libwebkit2gtk-4.1.so.0" also contains ".so"
    // and would otherwise land in "other libraries". The heap kind must stay last, because
    // KindIndex gives unnamed mappings the last index.
    static const std::vector<Kind> kinds = {
        {"fonts", {"/fonts/", ".ttf", ".ttc", ".otf", ".pfb"}},
        {"font caches", {"/fontconfig/"}},
        {"ICU data", {"libicudata"}},
        {"GL, media libraries",
         {"libLLVM", "/dri/", "libgallium", "libEGL", "libGL", "libgbm", "libgst", "liborc",
          "libvulkan", "libdrm", "libva", "libepoxy", "libglapi", "libz3", "libsensors",
          "libwebrtc"}},
        {"WebKit, JavaScriptCore", {"libwebkit2gtk", "libjavascriptcoregtk"}},
        {"other libraries", {".so"}},
        {"shared memory", {"memfd:", "/dev/shm/", "SYSV"}},
        {"heap, anonymous", {"[heap]", "[stack", "[anon"}},
    };
    return kinds;
}

const std::string& OtherFiles() {
    static const std::string name = "other files";
    return name;
}

/// One mapping of /proc/PID/smaps with the fields the measures need (kB).
struct Mapping {
    // The end address is exclusive.
    std::uint64_t start = 0, end = 0;
    std::string name;
    long rss_kb = 0, pss_kb = 0, private_kb = 0;
};

std::vector<Mapping> ReadSmaps(pid_t pid) {
    std::vector<Mapping> mappings;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    // Adds the number after `key` to `into` and returns true if the line starts with that key. The
    // colon is part of the key, so "Pss:" does not match a "Pss_Dirty:" line.
    auto field = [&](const char* key, long* into) {
        const std::size_t length = std::char_traits<char>::length(key);
        if (line.compare(0, length, key) != 0) return false;
        *into += std::strtol(line.c_str() + length, nullptr, 10);
        return true;
    };
    while (std::getline(in, line)) {
        // A mapping starts with "start-end perms offset dev inode   name".
        unsigned long long start = 0, end = 0, offset = 0, inode = 0;
        char perms[8], dev[16];
        int name_at = 0;
        // Only a header line yields all six conversions; %n is not counted among them. The blank
        // before %n skips the padding, so name_at is where the name starts, and an anonymous
        // mapping ends up with an empty name.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %15s %llu %n", &start, &end, perms,
                        &offset, dev, &inode, &name_at) >= 6) {
            Mapping m;
            m.start = start;
            m.end = end;
            if (name_at > 0) m.name = line.substr(static_cast<std::size_t>(name_at));
            mappings.push_back(std::move(m));
            continue;
        }
        if (mappings.empty()) continue;
        Mapping& last = mappings.back();
        // The chain stops at the first key that matches. Both private fields go into the same sum,
        // which is why the lambda adds instead of assigning.
        field("Rss:", &last.rss_kb) || field("Pss:", &last.pss_kb) ||
            field("Private_Clean:", &last.private_kb) || field("Private_Dirty:", &last.private_kb);
    }
    return mappings;
}

int KindIndex(const std::string& name) {
    const std::vector<Kind>& kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        for (const char* mark : kinds[i].marks) {
            if (name.find(mark) != std::string::npos) return static_cast<int>(i);
        }
    }
    // With the eight kinds above, an unnamed mapping gets index 7 (heap, anonymous) and a named
    // one without a matching mark gets 8.
    if (name.empty()) return static_cast<int>(kinds.size() - 1);
    return static_cast<int>(kinds.size());  // other files
}

const std::string& KindName(int index) {
    static std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Kind& kind : Kinds()) all.push_back(kind.name);
        all.push_back(OtherFiles());
        return all;
    }();
    return names[static_cast<std::size_t>(index)];
}

/// Appends the frame number of every resident page of `m` with its kind.
/// Returns false when a resident page shows frame 0: not root, no numbers.
bool AddFrames(int pagemap, const Mapping& m, int kind,
               std::vector<std::pair<std::uint64_t, int>>* frames) {
    // One read of 8192 entries of 8 bytes covers 32 MB of address space.
    std::vector<std::uint64_t> entries(8192);
    bool readable = true;
    for (std::uint64_t page = m.start / PageSize; page < m.end / PageSize;) {
        const std::uint64_t count =
            std::min<std::uint64_t>(entries.size(), m.end / PageSize - page);
        // The file is indexed by virtual page number: a mapping starting at 0x10000 is page 16,
        // whose entry lies at byte 128.
        const ssize_t got = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                  static_cast<off_t>(page * sizeof(std::uint64_t)));
        if (got <= 0) break;
        const std::size_t n = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        for (std::size_t i = 0; i < n; ++i) {
            if (!(entries[i] & PresentBit)) continue;
            const std::uint64_t frame = entries[i] & FrameMask;
            // Without the privilege the kernel still shows the present bit but zeroes the frame
            // number.
            if (frame == 0) readable = false;
            frames->emplace_back(frame, kind);
        }
        // Advances by what was really read, so a short read is continued from where it stopped.
        page += n;
    }
    return readable;
}

}  // namespace

const std::vector<std::string>& MappingKinds() {
    static const std::vector<std::string> kinds = [] {
        std::vector<std::string> all;
        // The bound is inclusive to take in the extra index of "other files".
        for (std::size_t i = 0; i <= Kinds().size(); ++i) all.push_back(KindName(int(i)));
        return all;
    }();
    return kinds;
}

const std::string& MappingKind(const std::string& name) {
    return KindName(KindIndex(name));
}

TreeMemory MeasureMemory(const std::vector<pid_t>& pids) {
    TreeMemory tree;
    std::vector<std::pair<std::uint64_t, int>> frames;
    // One mapping with hidden frame numbers is enough to void the distinct count for the whole
    // set.
    bool readable = true;
    for (pid_t pid : pids) {
        const std::string dir = "/proc/" + std::to_string(pid);
        ProcessMemory process;
        process.pid = pid;
        std::ifstream comm(dir + "/comm");
        // A process that is already gone is skipped before anything of it reaches the totals.
        if (!std::getline(comm, process.name)) continue;
        const int pagemap = open((dir + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
        if (pagemap < 0) continue;  // ended meanwhile
        for (const Mapping& m : ReadSmaps(pid)) {
            const int kind = KindIndex(m.name);
            MappingShare& share = process.by_kind[KindName(kind)];
            share.pss_mb += m.pss_kb / 1024.0;
            share.uss_mb += m.private_kb / 1024.0;
            process.pss_mb += m.pss_kb / 1024.0;
            process.uss_mb += m.private_kb / 1024.0;
            // Address-space reserves (JavaScriptCore's are gigabytes) are
            // mostly untouched: only mappings with resident pages are read.
            if (m.rss_kb > 0) readable &= AddFrames(pagemap, m, kind, &frames);
        }
        close(pagemap);
        tree.pss_mb += process.pss_mb;
        tree.uss_mb += process.uss_mb;
        tree.processes.push_back(std::move(process));
    }
    // Pairs sort by frame, then by kind, so a frame's first entry has its lowest kind index. With
    // (70, 5) and (70, 2), frame 70 counts once, under kind 2.
    std::sort(frames.begin(), frames.end());
    std::uint64_t last = 0;
    // Needed because `last` starts at 0, which can also be the first frame in the list.
    bool any = false;
    std::size_t distinct = 0;
    for (const auto& [frame, kind] : frames) {
        if (any && frame == last) continue;
        any = true;
        last = frame;
        ++distinct;
        tree.distinct_by_kind[KindName(kind)] += PageSize / 1048576.0;
    }
    // Each page adds 1/256 MB, so 512 distinct frames make 2 MB. Hidden frames all read as 0 and
    // would collapse into a single page, so NAN is reported and the breakdown dropped.
    tree.distinct_mb = readable ? distinct * (PageSize / 1048576.0) : NAN;
    if (!readable) tree.distinct_by_kind.clear();
    return tree;
}

}  // namespace mossbright::bench
