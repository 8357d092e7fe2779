// Micro-benchmarks of the core against the floor set by plain system calls,
// each pair measured in the same run so that their ratio means something on
// whatever machine runs them:
//   - LoadSettings on a large settings file (153 entries among junk lines)
//     against reading the same bytes and scanning them with memchr, at
//     several sizes, to show the rate and that the time grows linearly;
//   - WritePages for 3 x 51 entries against writing the same bytes to the
//     same paths with open/write/close;
//   - the CP932 conversions, both ways, of 1 MiB of Japanese text and of
//     1 MiB of characters the target cannot hold, against 1 MiB of ASCII:
//     the time per character must stay within 3 times ASCII's;
//   - a status page of 51 names of 10 000 characters of each kind (kana,
//     unbroken Latin, combining accents, right-to-left marks, a mixture)
//     laid out at a pane's width, and a redraw of it scrolled half-way,
//     against a page of short names: the bound on what a pane lays out;
//   - one hostile 1 MiB picture body decoded, as a pane decodes it on the
//     main loop: the longest a picture can hold the window.
//
// Own flag (the rest go to Google Benchmark): --settings-mb=X, the largest
// settings file in MB (default 10); the smaller sizes are fractions of it.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include "browser/ImageDecoder.h"
#include "browser/PageLayout.h"
#include "pages/StatusPages.h"
#include "pages/TempDir.h"
#include "roster/Cp932.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"

namespace {

using namespace mossbright;

// The header line in CP932, and a display name in CP932 ("太郎").
const std::string HeaderLine = "Mossbright\x97\x70\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b";
const std::string Cp932Name = "\x91\xbe\x98\x59";
constexpr const char* KeyStems[NetworkCount] = {"ICQ", "Yahoo", "Odigo"};

double g_largest_mb = 10.0;
std::string g_dir;  // scratch directory: settings files and TempDir

std::string SettingsPathFor(std::size_t bytes) {
    return g_dir + "/settings-" + std::to_string(bytes);
}

/// A settings file of about `bytes` bytes: the header, then junk lines that
/// match no key (blanks, commas, quotes, CP932 text, key-like words in the
/// wrong case), with the 3 x 51 entries spread evenly among them so that
/// the reader must go through the whole file to find them all.
std::string MakeSettingsFile(std::size_t bytes) {
    std::vector<std::string> entries;
    for (int n = 0; n < NetworkCount; ++n) {
        for (int i = 0; i < SlotCount; ++i) {
            std::string stem = KeyStems[n];
            entries.push_back(stem + "Num=" + std::to_string(100000 + n * 1000 + i) + "\r\n" +
                              stem + "Name=" + Cp932Name + " " + std::to_string(i) + "\r\n");
        }
    }
    const char* junk[] = {
        "; a comment line written by hand, with a comma, and more words after it\r\n",
        "   \"quoted field, with a comma inside\",icqnum=lower case is no key\r\n",
        "\r\n",
        "Window=120,80,434,243\r\n",
        "\x83\x81\x83\x82\x81\x46\x8e\xa9\x93\xae\x8d\x58\x90\x56 \x83\x65\x83\x58\x83\x67\r\n",
        "    padded line of blanks and letters abcdefghijklmnopqrstuvwxyz0123456789\r\n",
    };
    std::string text = HeaderLine + "\r\n";
    text.reserve(bytes + 4096);
    std::size_t junk_lines = 0;
    const std::size_t per_entry = bytes / entries.size();
    for (const std::string& entry : entries) {
        const std::size_t until = text.size() + per_entry;
        while (text.size() + entry.size() < until) {
            text += junk[junk_lines++ % std::size(junk)];
        }
        text += entry;
    }
    return text;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::size_t SizeFor(int permille) {
    return static_cast<std::size_t>(g_largest_mb * 1024 * 1024 * permille / 1000);
}

void BM_LoadSettings(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::string dir = SettingsPathFor(bytes);
    for (auto _ : state) {
        ClearRoster();
        LoadSettings(dir);
        benchmark::DoNotOptimize(Roster[Odigo].Count);
    }
    if (Roster[ICQ].Count != SlotCount || Roster[Yahoo].Count != SlotCount ||
        Roster[Odigo].Count != SlotCount) {
        state.SkipWithError("LoadSettings did not read the 153 entries");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetComplexityN(static_cast<int64_t>(bytes));
}

/// The floor for reading the settings file: read(2) of the same bytes into
/// a buffer and one memchr pass over them for the line ends.
void BM_RawReadScan(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::string path = SettingsPathFor(bytes) + "/" + SettingsFileName;
    std::vector<char> buffer(bytes + 4096);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t used = 0;
        for (ssize_t got; (got = read(fd, buffer.data() + used, buffer.size() - used)) > 0;) {
            used += static_cast<std::size_t>(got);
        }
        close(fd);
        std::size_t lines = 0;
        for (const char *p = buffer.data(), *end = p + used;
             (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void FillRoster() {
    ClearRoster();
    for (int n = 0; n < NetworkCount; ++n) {
        for (int i = 0; i < SlotCount; ++i) {
            Roster[n].Num[i] = std::to_string(100000 + n * 1000 + i);
            Roster[n].Name[i] = "太郎 " + std::to_string(i);
        }
        Roster[n].Count = SlotCount;
    }
}

void BM_WritePages(benchmark::State& state) {
    FillRoster();
    for (auto _ : state) {
        const FileOutcome result = WritePages();
        if (!result.ok()) {
            state.SkipWithError(("WritePages failed: " + ProblemLine(result)).c_str());
            break;
        }
    }
}

/// The floor for writing the pages: the same bytes to the same paths, one
/// open, one write and one close per page.
void BM_PlainWrites(benchmark::State& state) {
    FillRoster();
    UpdateTempDir();
    std::string paths[NetworkCount];
    std::string texts[NetworkCount];
    for (Network n : AllNetworks) {
        paths[n] = PagePath(n);
        texts[n] = PageText(n);
    }
    for (auto _ : state) {
        for (int n = 0; n < NetworkCount; ++n) {
            int fd = open(paths[n].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || write(fd, texts[n].data(), texts[n].size()) !=
                              static_cast<ssize_t>(texts[n].size())) {
                state.SkipWithError("plain write failed");
            }
            close(fd);
        }
    }
}

/// 1 MiB of text for the conversions, made of one character repeated.
struct ConversionInput {
    const char* name;
    std::string character;

    std::string Text() const {
        std::string text;
        while (text.size() + character.size() <= 1024 * 1024) text += character;
        return text;
    }
    std::size_t Characters() const { return 1024 * 1024 / character.size(); }
};

// Into UTF-8: ASCII, a kanji ("亜") and a byte that is no CP932 character.
const ConversionInput FromCp932Inputs[] = {
    {"ascii", "a"}, {"japanese", "\x88\x9f"}, {"unconvertible", "\x85"}};
// Into CP932: ASCII, a kanji ("亜") and a snowman, which CP932 lacks.
const ConversionInput ToCp932Inputs[] = {
    {"ascii", "a"}, {"japanese", "\xe4\xba\x9c"}, {"unconvertible", "\xe2\x98\x83"}};

void BM_Cp932ToUtf8(benchmark::State& state, const ConversionInput& input) {
    const std::string text = input.Text();
    for (auto _ : state) benchmark::DoNotOptimize(Cp932ToUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Utf8ToCp932(benchmark::State& state, const ConversionInput& input) {
    const std::string text = input.Text();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToCp932(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

/// Prints Google Benchmark's usual console output and keeps each run's real
/// time per iteration, so the ratios can be printed after the runs. With
/// repetitions (bench.sh interleaves them at random, so that a slow spell of
/// the machine falls on both sides of a ratio alike) the median counts.
// A pane's width in pixels in the main window.
constexpr int PaneWidth = 97;

struct NameKind {
    const char* name;
    std::string unit;  ///< repeated into each name
    int repeat;
};

const NameKind NameKinds[] = {
    {"Short", "\xE5\xA4\xAA\xE9\x83\x8E", 1},  // 太郎
    {"Kana", "\xE3\x81\x82", 10000},           // あ
    {"Latin", "a", 10000},
    {"Combining", "\xCC\x81", 10000},  // U+0301 after one "a"
    {"RtlMarks",
     "\xE2\x80\x8F"
     "a",
     5000},  // U+200F and a letter
    {"Mixed",
     "\xE3\x81\x82"
     "a\xCC\x81\xE2\x80\x8F",
     2500},
};

/// The ICQ page as WritePages makes it, with 51 names of the kind.
std::string LongNamesPage(const NameKind& kind) {
    ClearRoster();
    std::string name = kind.unit == "\xCC\x81" ? "a" : "";
    for (int i = 0; i < kind.repeat; ++i) name += kind.unit;
    for (int i = 0; i < SlotCount; ++i) {
        Roster[ICQ].Num[i] = std::to_string(100000 + i);
        Roster[ICQ].Name[i] = name;
    }
    Roster[ICQ].Count = SlotCount;
    return PageText(ICQ);
}

void BM_LayoutPage(benchmark::State& state, const NameKind& kind) {
    const std::string page = LongNamesPage(kind);
    for (auto _ : state) {
        PageLayout layout(page);
        benchmark::DoNotOptimize(layout.Layout(PaneWidth));
    }
}

void BM_RedrawScrolled(benchmark::State& state, const NameKind& kind) {
    PageLayout layout(LongNamesPage(kind));
    const int height = layout.Layout(PaneWidth);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PaneWidth, 300);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        layout.Draw(cr, height / 2, PaneWidth, 300);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

struct HostileBody {
    const char* name;
    std::string bytes;
};

std::string Saved(const char* type, int side, const char* key, const std::string& value) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
    gdk_pixbuf_fill(pixbuf, 0x1e9f1eff);
    gchar* buffer = nullptr;
    gsize size = 0;
    char* keys[] = {const_cast<char*>(key), nullptr};
    char* values[] = {const_cast<char*>(value.c_str()), nullptr};
    gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type, key ? keys : nullptr,
                               key ? values : nullptr, nullptr);
    g_object_unref(pixbuf);
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    return bytes;
}

/// 32 frames of 1 x 1 on an 88 x 88 screen: the most frames and pixels an
/// animation may keep.
std::string GifAtTheCaps() {
    std::string gif("GIF89a\x58\x00\x58\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < 32; ++frame) {
        gif += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);
        gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif += std::string("\x02\x02\x44\x01\x00", 5);
    }
    return gif + ";";
}

/// A 1 x 1 PNG with as many zTXt chunks of 8 MiB of text, compressed to
/// about 8 KiB each, as a 1 MiB body holds: what kept a gigabyte before.
std::string PngTextBomb() {
    std::string png = Saved("png", 1, nullptr, {});
    const std::string text(8 << 20, 'x');
    std::string data = std::string("Comment\0\0", 9);
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    data.append(packed, 0, size);
    std::string chunk(8, '\0');
    const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put32(chunk, 0, std::uint32_t(data.size()));
    chunk.replace(4, 4, "zTXt");
    chunk += data + std::string(4, '\0');
    put32(chunk, chunk.size() - 4,
          std::uint32_t(
              crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(chunk.size() - 8))));
    // After the signature (8) and the header chunk (25).
    std::string chunks;
    while (png.size() + chunks.size() + chunk.size() <= (1 << 20)) chunks += chunk;
    return png.insert(33, chunks);
}

std::vector<HostileBody> HostileBodies() {
    const std::string text((1 << 20) - 2048, 'x');
    gchar* profile = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), 760 << 10);
    std::vector<HostileBody> bodies = {
        {"PngAtThePixelCap", Saved("png", 128, nullptr, {})},
        {"PngWith1MiBOfText", Saved("png", 128, "tEXt::Comment", text)},
        {"PngTextBomb", PngTextBomb()},
        {"JpegAtThePixelCap", Saved("jpeg", 128, nullptr, {})},
        {"JpegWith1MiBOfIcc", Saved("jpeg", 128, "icc-profile", profile)},
        {"GifAtTheCaps", GifAtTheCaps()},
    };
    g_free(profile);
    return bodies;
}

// The body in the network's 64 KiB reads, then its end.
void BM_DecodeBody(benchmark::State& state, const HostileBody& body) {
    bool decoded = true;
    for (auto _ : state) {
        ImageDecoder decoder;
        for (std::size_t at = 0; at < body.bytes.size(); at += 64 << 10) {
            if (!decoder.Append(body.bytes.data() + at,
                                std::min<std::size_t>(64 << 10, body.bytes.size() - at))) {
                break;
            }
        }
        decoded &= decoder.Finish() != nullptr;
    }
    if (!decoded) state.SkipWithError("the body was refused");
    state.counters["body_KiB"] = double(body.bytes.size()) / 1024;
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
            } else if (run.run_type == Run::RT_Iteration) {
                seconds_[run.run_name.str()].push_back(run.real_accumulated_time /
                                                       static_cast<double>(run.iterations));
            }
        }
    }

    /// The median time per iteration of the benchmark `name`, or 0.
    double Seconds(const std::string& name) const {
        auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second.empty()) return 0;
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
    bool failed() const { return failed_; }

  private:
    std::map<std::string, std::vector<double>> seconds_;
    bool failed_ = false;
};

const int SizePermille[] = {100, 250, 500, 1000};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--settings-mb=", 14) == 0) {
            g_largest_mb = std::atof(argv[i] + 14);
        } else {
            args.push_back(argv[i]);
        }
    }
    int bench_argc = static_cast<int>(args.size());
    benchmark::Initialize(&bench_argc, args.data());

    char dir_template[] = "/tmp/mossbright-core-bench-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = dir_template;
    // The pages go into a private directory below the scratch directory.
    setenv("XDG_RUNTIME_DIR", g_dir.c_str(), 1);

    auto* load = benchmark::RegisterBenchmark("LoadSettings", BM_LoadSettings);
    auto* raw = benchmark::RegisterBenchmark("RawReadScan", BM_RawReadScan);
    for (int permille : SizePermille) {
        const std::size_t bytes = SizeFor(permille);
        std::filesystem::create_directory(SettingsPathFor(bytes));
        WriteWhole(SettingsPathFor(bytes) + "/" + SettingsFileName, MakeSettingsFile(bytes));
        load->Arg(static_cast<int64_t>(bytes));
        raw->Arg(static_cast<int64_t>(bytes));
    }
    load->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
    raw->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WritePages", BM_WritePages)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PlainWrites", BM_PlainWrites)->Unit(benchmark::kMicrosecond);
    for (const ConversionInput& input : FromCp932Inputs) {
        benchmark::RegisterBenchmark((std::string("Cp932ToUtf8/") + input.name).c_str(),
                                     BM_Cp932ToUtf8, input)
            ->Unit(benchmark::kMillisecond);
    }
    for (const ConversionInput& input : ToCp932Inputs) {
        benchmark::RegisterBenchmark((std::string("Utf8ToCp932/") + input.name).c_str(),
                                     BM_Utf8ToCp932, input)
            ->Unit(benchmark::kMillisecond);
    }

    for (const NameKind& kind : NameKinds) {
        benchmark::RegisterBenchmark((std::string("LayoutPage/") + kind.name).c_str(),
                                     BM_LayoutPage, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("RedrawScrolled/") + kind.name).c_str(),
                                     BM_RedrawScrolled, kind)
            ->Unit(benchmark::kMillisecond);
    }
    static const std::vector<HostileBody> bodies = HostileBodies();
    for (const HostileBody& body : bodies) {
        benchmark::RegisterBenchmark((std::string("DecodeBody/") + body.name).c_str(),
                                     BM_DecodeBody, body)
            ->Unit(benchmark::kMillisecond);
    }

    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);

    const std::size_t small = SizeFor(SizePermille[0]);
    const std::size_t large = SizeFor(SizePermille[std::size(SizePermille) - 1]);
    auto name = [](const char* base, std::size_t bytes) {
        return std::string(base) + "/" + std::to_string(bytes);
    };
    const double load_large = reporter.Seconds(name("LoadSettings", large));
    const double raw_large = reporter.Seconds(name("RawReadScan", large));
    const double load_small = reporter.Seconds(name("LoadSettings", small));
    const double write_pages = reporter.Seconds("WritePages");
    const double plain_writes = reporter.Seconds("PlainWrites");
    // Each conversion's time per character over ASCII's, both directions.
    struct Direction {
        const char* label;
        const char* name;
        const ConversionInput* inputs;
    };
    const Direction directions[] = {{"CP932 to UTF-8", "Cp932ToUtf8/", FromCp932Inputs},
                                    {"UTF-8 to CP932", "Utf8ToCp932/", ToCp932Inputs}};
    bool conversions_ran = true;
    for (const Direction& d : directions) {
        for (int i = 0; i < 3; ++i) {
            conversions_ran &= reporter.Seconds(d.name + std::string(d.inputs[i].name)) > 0;
        }
    }
    if (!conversions_ran || reporter.failed() || load_large == 0 || raw_large == 0 ||
        load_small == 0 || write_pages == 0 || plain_writes == 0) {
        std::fputs("core_bench: a benchmark failed or did not run\n", stderr);
        return 1;
    }
    // The summary alone goes to stdout, for bench.sh's table; Google
    // Benchmark's own report went to stderr.
    const double mb = 1024.0 * 1024.0;
    std::printf("Core (Google Benchmark, pairs in one run)     core      floor   ratio  target\n");
    std::printf("LoadSettings %5.1f MB, ms                 %8.2f %10.2f %7.3f  >= 0.25 (rate)\n",
                large / mb, load_large * 1e3, raw_large * 1e3, raw_large / load_large);
    std::printf("  rate, MB/s                            %8.0f %10.0f\n", large / load_large / mb,
                large / raw_large / mb);
    std::printf(
        "  time per byte, %4.1f MB over %4.1f MB                      %7.3f  1 = linear\n",
        large / mb, small / mb,
        (load_large / static_cast<double>(large)) / (load_small / static_cast<double>(small)));
    std::printf("WritePages 3 x %d, us                     %8.1f %10.1f %7.3f  <= 3\n", SlotCount,
                write_pages * 1e6, plain_writes * 1e6, write_pages / plain_writes);
    for (const Direction& d : directions) {
        const ConversionInput& ascii = d.inputs[0];
        const double ascii_per_char =
            reporter.Seconds(d.name + std::string(ascii.name)) / ascii.Characters();
        for (int i = 1; i < 3; ++i) {
            const ConversionInput& input = d.inputs[i];
            const double seconds = reporter.Seconds(d.name + std::string(input.name));
            std::printf("%s 1 MiB %-13s ms %8.2f %10.2f %7.3f  <= 3 (per character)\n", d.label,
                        input.name, seconds * 1e3, ascii_per_char * input.Characters() * 1e3,
                        seconds / input.Characters() / ascii_per_char);
        }
    }
    std::printf("Page of 51 names of 10 000 characters, ms   layout   redraw  (short names)\n");
    const double short_layout = reporter.Seconds("LayoutPage/Short");
    const double short_redraw = reporter.Seconds("RedrawScrolled/Short");
    for (const NameKind& kind : NameKinds) {
        std::printf("  %-10s                                %7.2f  %7.2f  (%.2f, %.2f)\n",
                    kind.name, reporter.Seconds(std::string("LayoutPage/") + kind.name) * 1e3,
                    reporter.Seconds(std::string("RedrawScrolled/") + kind.name) * 1e3,
                    short_layout * 1e3, short_redraw * 1e3);
    }
    std::printf("One picture body decoded in 64 KiB reads, ms\n");
    for (const HostileBody& body : bodies) {
        std::printf("  %-20s %5zu KiB                   %7.2f\n", body.name,
                    body.bytes.size() / 1024,
                    reporter.Seconds(std::string("DecodeBody/") + body.name) * 1e3);
    }
    return 0;
}
