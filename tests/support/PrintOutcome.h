#pragma once

#include <ostream>

#include "platform/system/Outcome.h"

namespace mossbright {

/// How a test's failure message shows an outcome: its kind's number, its
/// code, subject and detail, and the words the user would read. Found by
/// GoogleTest through argument-dependent lookup wherever this header is
/// included.
template <typename Kind>
void PrintTo(const Outcome<Kind>& outcome, std::ostream* out) {
    if (outcome.ok()) {
        *out << "success";
        return;
    }
    *out << "kind " << static_cast<int>(outcome.kind()) << ", code " << outcome.code()
         << ", subject \"" << outcome.subject() << "\", detail \"" << outcome.detail() << "\" ("
         << outcome.Text() << ")";
}

}  // namespace mossbright
