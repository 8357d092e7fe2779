#include "platform/system/Program.h"

#include <unistd.h>

#include <cstdio>

namespace mossbright {

void EndProgram(int status) {
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace mossbright
