/*
 * Gives the fuzz targets file helpers and one scratch directory per process, made lazily and kept
 * in the static behind Dir(). Errors that would invalidate a run end in Fail, whose abort skips
 * the exit handlers and so leaves the directory in place.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mossbright::fuzz {
namespace {

std::string MakeDir() {
    std::string base = "/dev/shm";
    struct stat info;
    if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        // A relative TMPDIR is passed over for /tmp.
        base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    }
    std::string pattern = base + "/mossbright-fuzz-XXXXXX";
    // mkdtemp replaces the X characters inside `pattern` itself.
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", __FILE__, __LINE__);
    return pattern;
}

std::string& Dir() {
    static std::string dir;
    return dir;
}

void RemoveDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir(), ignored);
}

}  // namespace

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

const std::string& FuzzDir() {
    if (Dir().empty()) {
        Dir() = MakeDir();
        // Registered after Dir() has built its string, so the handler runs before that string is
        // destroyed.
        std::atexit(RemoveDir);
    }
    return Dir();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteAll(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a late write error shows in good().
    out.close();
    FUZZ_CHECK(out.good());
}

}  // namespace mossbright::fuzz
