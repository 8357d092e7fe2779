/*
 * Checks that freed heap memory returns to the system from the main loop and that threads share
 * one malloc arena. Each check runs in a child process, which keeps its heap and allocator
 * settings away from other tests, and hands back a text that is empty on success. Both skip when a
 * sanitizer replaces the allocator.
 */
#include "platform/system/HeapTrim.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFiles.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOSSBRIGHT_OWN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSSBRIGHT_OWN_MALLOC 1
#endif
#endif

namespace mossbright {
namespace {

/// The process's resident size in MB, from /proc/self/statm.
double ResidentMb() {
    // The second field of statm counts resident pages: 25600 pages of 4096 bytes make 100 MB. A
    // negative result means the size could not be read.
    long size = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

bool SkipUnderSanitizer() {
#ifdef MOSSBRIGHT_OWN_MALLOC
    return true;
#else
    return false;
#endif
}

// 64 MB of small blocks freed but for every sixteenth: free() hands back only
// the top of the heap, so the holes stay resident until a trim.
TEST(HeapTrimTest, FreedPagesInsideTheHeapGoBackFromTheMainLoop) {
    if (SkipUnderSanitizer()) GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
    const std::string failure = test::CheckInChild([]() -> std::string {
        // 4096 blocks of 16 KB make 64 MB. Each is well under glibc's default 128 KB mmap
        // threshold, so they come from the heap, not from mappings that free() would return at
        // once.
        constexpr std::size_t Block = 16 << 10, Blocks = 4096;
        std::vector<char*> blocks;
        for (std::size_t i = 0; i < Blocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(Block)));
            // Pages count as resident only once touched.
            std::memset(blocks.back(), 1, Block);
        }
        for (std::size_t i = 0; i < Blocks; ++i) {
            // Keeps blocks 15, 31 and so on up to 4095: 4 MB stay and 60 MB are freed. The last
            // block allocated is among those kept, so it holds the top of the heap in place.
            if (i % 16 != 15) std::free(blocks[i]);
        }
        const double before = ResidentMb();
        TrimHeapSoon();
        if (ResidentMb() < before - 32) return "trimmed before the main loop ran";
        // The loop wakes now and then to look at the size and the clock.
        const guint tick = g_timeout_add(
            20, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (ResidentMb() > before - 32 && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, TRUE);
        }
        g_source_remove(tick);
        const double after = ResidentMb();
        if (after > before - 32) {
            return "resident " + std::to_string(before) + " MB, after the trim " +
                   std::to_string(after) + " MB";
        }
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST(HeapTrimTest, ThreadsAllocateFromTheOneArena) {
    if (SkipUnderSanitizer()) GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
    const std::string failure = test::CheckInChild([]() -> std::string {
        // Comes before the threads start, since glibc may otherwise give new threads arenas of
        // their own.
        UseOneHeapArena();
        std::vector<std::thread> threads;
        // Sized up front, so the references the threads write through stay valid.
        std::vector<void*> held(4);
        for (void*& block : held) {
            threads.emplace_back([&block] { block = std::malloc(1000); });
        }
        for (std::thread& thread : threads) thread.join();
        char* text = nullptr;
        std::size_t length = 0;
        FILE* out = open_memstream(&text, &length);
        malloc_info(0, out);
        // Closing the stream brings text and length up to date for the read below.
        std::fclose(out);
        const std::string info(text, length);
        std::free(text);
        for (void* block : held) std::free(block);
        std::size_t heaps = 0;
        // malloc_info writes one such element per arena.
        for (std::size_t at = 0; (at = info.find("<heap nr=", at)) != std::string::npos; ++at) {
            ++heaps;
        }
        return heaps == 1 ? "" : std::to_string(heaps) + " arenas";
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace mossbright
