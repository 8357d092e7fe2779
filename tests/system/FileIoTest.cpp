#include "platform/system/FileIo.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "support/PrintOutcome.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::CheckInChild;
using test::DefineLocale;
using test::ReadFile;
using test::RunInChild;
using test::ScratchDir;
using test::WriteFile;

// The file-size limit cuts the first write short; the loop goes on with the
// rest, and the next write's EFBIG is what it reports.
TEST(FileIoTest, WriteAllContinuesAShortWriteAndReportsTheFailureAfterIt) {
    ScratchDir dir;
    const std::string path = dir.file("limited");
    int status = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        if (WriteAll(fd.get(), std::string(5000, 'x')) != SystemFailure(EFBIG)) return 11;
        return 0;
    });
    ASSERT_EQ(status, 0) << "10: setrlimit failed, 11: the write did not end in EFBIG";
    EXPECT_EQ(ReadFile(path), std::string(1000, 'x'));
}

std::atomic<int> interruptions{0};
void CountInterruption(int) {
    ++interruptions;
}

// A timer signal without SA_RESTART interrupts a write blocked on a small
// pipe: the write returns what it moved so far, or EINTR when it moved
// nothing. Every byte must still arrive once, in order.
TEST(FileIoTest, WriteAllDeliversEverythingThroughInterruptedWrites) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Descriptor reader(ends[0]), writer(ends[1]);
    ASSERT_GT(fcntl(writer.get(), F_SETPIPE_SZ, 4096), 0);
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);

    struct sigaction action {};
    action.sa_handler = CountInterruption;
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
    interruptions = 0;
    std::string received;
    std::thread drain([&] {
        // Only this thread may take the signal's place in read: block it here.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        char piece[1500];
        ssize_t got;
        while ((got = read(reader.get(), piece, sizeof piece)) > 0) received.append(piece, got);
    });
    itimerval every{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &every, nullptr);

    const FileOutcome written = WriteAll(writer.get(), bytes);

    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    writer.Close();
    drain.join();
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_TRUE(written.ok()) << written.Text();
    EXPECT_GT(interruptions.load(), 0) << "no write was interrupted; the test proves nothing";
    EXPECT_TRUE(received == bytes) << "received " << received.size() << " bytes";
}

TEST(FileIoTest, WriteAllReportsTheDevicesError) {
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Descriptor reader(ends[0]), writer(ends[1]);
    reader.Close();
    Descriptor full(open("/dev/full", O_WRONLY));
    ASSERT_TRUE(full.valid());
    EXPECT_EQ(WriteAll(full.get(), "x"), SystemFailure(ENOSPC));
    EXPECT_EQ(WriteAll(writer.get(), "x"), SystemFailure(EPIPE));
    EXPECT_TRUE(WriteAll(full.get(), "").ok()) << "nothing to write is no error";
}

TEST(FileIoTest, OpenRegularFileKeepsOnlyARegularFile) {
    ScratchDir dir;
    WriteFile(dir.file("file"), "content");
    ASSERT_EQ(symlink("file", dir.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0700), 0);
    Descriptor directory(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    struct Case {
        const char* name;
        int flags;
        Links links;
        FileFailure kind;
        int error;
    };
    constexpr FileFailure Ok = FileFailure::Ok, System = FileFailure::System,
                          NotRegular = FileFailure::NotRegularFile;
    const Case cases[] = {
        {"file", O_RDONLY, Links::Refuse, Ok, 0},
        {"link", O_RDONLY, Links::Refuse, System, ELOOP},
        {"link", O_RDONLY, Links::Follow, Ok, 0},
        {"fifo", O_RDONLY, Links::Refuse, NotRegular, 0},  // must not block either
        {"fifo", O_WRONLY, Links::Refuse, System, ENXIO},  // no reader: refused by open
        {"dir", O_RDONLY, Links::Refuse, NotRegular, 0},
        {"missing", O_RDONLY, Links::Refuse, System, ENOENT},
        {"new", O_WRONLY | O_CREAT, Links::Refuse, Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        OpenedFile file = OpenRegularFile(directory.get(), c.name, c.flags, 0600, c.links);
        EXPECT_EQ(file.outcome.kind(), c.kind);
        EXPECT_EQ(file.outcome.code(), c.error);
        EXPECT_EQ(file.ok(), c.kind == Ok);
        EXPECT_EQ(file.fd.valid(), file.ok());
        if (file.ok()) {
            EXPECT_TRUE(S_ISREG(file.info.st_mode));
            EXPECT_NE(fcntl(file.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
        }
    }
    EXPECT_EQ(FileOutcome::Failure(FileFailure::NotRegularFile).Text(), "not a regular file");
}

// Under a locale whose encoding is not UTF-8 the C library's texts are in
// that encoding; the reasons the windows show must still be UTF-8.
TEST(FileIoTest, ErrorTextIsUtf8InAnEucJpLocale) {
    ScratchDir locales;
    ASSERT_TRUE(DefineLocale(locales.file("ja_JP.EUC-JP"), "ja_JP", "EUC-JP"))
        << "localedef failed (package locales)";
    EXPECT_EQ(CheckInChild([&]() -> std::string {
                  setenv("LOCPATH", locales.path().c_str(), 1);
                  if (setlocale(LC_ALL, "ja_JP.EUC-JP") == nullptr) return "no such locale";
                  // An errno no other test asks for first: GLib keeps each
                  // text once made.
                  if (g_utf8_validate(std::strerror(ENOTEMPTY), -1, nullptr))
                      return "the C library's text is UTF-8 already";
                  const std::string text = ErrorText(ENOTEMPTY);
                  if (!g_utf8_validate(text.c_str(), -1, nullptr)) return "not UTF-8";
                  if (text.find("空") == std::string::npos) return "not the Japanese text";
                  return "";
              }),
              "");
}

}  // namespace
}  // namespace mossbright
