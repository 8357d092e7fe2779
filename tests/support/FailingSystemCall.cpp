/*
 * Builds a seccomp filter program at run time and installs it with prctl. The program compares the
 * architecture, then the call number, then optionally the bits of one argument. A call that passes
 * these checks gets the error, and a mismatch jumps to the closing allow instruction.
 */
#include "support/FailingSystemCall.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>

namespace mossbright::test {

namespace {

#if defined(__x86_64__)
constexpr uint32_t Architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t Architecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t Architecture = 0;  // no filter is made for other machines
#endif

}  // namespace

bool FailSystemCall(long number, int error, int argument, uint32_t flags) {
    if (Architecture == 0) return false;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "the flags are the argument's low word");
    // Every jump that does not match goes to the last instruction, which
    // lets the call through; the jump offsets are filled in at the end.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Architecture, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 0),
    };
    // Each argument takes 8 bytes in seccomp_data, so argument 2 is loaded from args + 16.
    if (flags != 0) {
        program.push_back(
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                     static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * argument)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flags, 0, 0));
    }
    // The mask keeps the error within the low 16 bits, away from the action bits.
    program.push_back(BPF_STMT(
        BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const size_t allow = program.size() - 1;
    // Offsets count from the following instruction. Without flags, allow is 5, so the jump at 1
    // gets 3 and the one at 3 gets 1.
    for (size_t i = 0; i < allow; ++i) {
        if (BPF_CLASS(program[i].code) == BPF_JMP)
            program[i].jf = static_cast<uint8_t>(allow - i - 1);
    }
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // An unprivileged process may install a filter only after setting no_new_privs.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace mossbright::test
