/*
 * Gives tests scratch files, text records of file-system state to compare before and after, and
 * forked children for work that would alter the test process itself. Both kinds of record take
 * their facts from lstat and a regular file's bytes from ReadFile. CheckInChild builds on
 * RunInChild and adds a pipe, which carries the failure text back beside the exit status.
 */
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/system/FileIo.h"

namespace mossbright::test {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and afterwards
    // holds the real path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mossbright-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code a failed removal is not thrown, which would end the program from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that shows only then is still seen by the check
    // below.
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool FileExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::map<std::string, std::string> DirectoryTree(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat info;
        lstat(entry.path().c_str(), &info);
        // st_mode holds the type and the permission bits, here in decimal: a root-owned 0644 file
        // containing "abc" becomes "33188 0 abc".
        std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid);
        if (S_ISREG(info.st_mode)) what += " " + ReadFile(entry.path());
        tree[entry.path()] = what;
    }
    return tree;
}

bool DefineLocale(const std::string& target, const char* source, const char* charmap) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("localedef", "localedef", "-i", source, "-f", charmap, target.c_str(), nullptr);
        // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the test.
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

int RunInChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string CheckInChild(const std::function<std::string()>& checks) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "cannot make a pipe to the child";
    const int status = RunInChild([&] {
        close(pipeEnds[0]);
        const std::string failure = checks();
        if (!WriteAll(pipeEnds[1], failure).ok()) return 2;
        return failure.empty() ? 0 : 1;
    });
    // The parent's own write end has to go first, or the read loop would never see end of file.
    close(pipeEnds[1]);
    std::string failure;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, n);
    close(pipeEnds[0]);
    // A message wins over the status; this covers a child that crashed or could not write its
    // message.
    if (failure.empty() && status != 0) {
        return "the child ended with status " + std::to_string(status) + " and no message";
    }
    return failure;
}

std::string NodeSnapshot(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return "missing";
    std::ostringstream text;
    // std::oct stays in force until std::dec, so only the mode is octal: 100644 for a 0644 regular
    // file.
    text << std::oct << "mode " << info.st_mode << std::dec << ", device " << info.st_dev
         << ", inode " << info.st_ino << ", links " << info.st_nlink;
    if (S_ISREG(info.st_mode)) text << ", bytes \"" << ReadFile(path) << '"';
    if (S_ISLNK(info.st_mode)) text << ", to " << std::filesystem::read_symlink(path).string();
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        text << ", numbers " << major(info.st_rdev) << "," << minor(info.st_rdev);
    }
    return text.str();
}

}  // namespace mossbright::test
