/*
 * Turns a FileOutcome into text in layers: Reason words the kind alone, Describe puts the detail
 * in front when there is one, and ProblemLine puts the subject in front of the outcome's own text.
 * Paths go through PathText and errno values through ErrorText, so each part is fit to display.
 */
#include "platform/system/FileFailure.h"

#include <cerrno>

#include "platform/system/FileIo.h"

namespace mossbright {
namespace {

std::string Reason(const FileOutcome& outcome) {
    switch (outcome.kind()) {
        case FileFailure::Ok:
            return {};
        case FileFailure::System:
            return ErrorText(outcome.code());
        case FileFailure::NotRegularFile:
            return "not a regular file";
        case FileFailure::TooLarge:
            // This kind comes without an errno (ReadAll sets none), so the system's wording for
            // EFBIG is borrowed instead of reading code().
            return ErrorText(EFBIG);
        case FileFailure::NotPlainOwnFile:
            return "not a plain file of the user's own";
        case FileFailure::ParentOpenToOthers:
            return "its parent is open to others";
        case FileFailure::NotPrivateDirectory:
            return "not a private directory of the user's own";
        case FileFailure::CurrentDirectory:
            return "the current directory: " + ErrorText(outcome.code());
        case FileFailure::NoScratchDirectory:
            return "no scratch directory decided yet";
        case FileFailure::OutOfMemory:
            return "out of memory";
        case FileFailure::NotWrittenYet:
            return "not written yet";
        case FileFailure::EarlierPageFailed:
            return "not written, because an earlier page could not be";
        case FileFailure::NotThePageWritten:
            return "not the page this program wrote";
        case FileFailure::NotAPage:
            return "not a page of this program";
    }
    // Reached only by a value outside the enumerators; with no default above, a compiler can warn
    // when a new kind lacks its case.
    return {};
}

}  // namespace

std::string Describe(const FileOutcome& outcome) {
    if (outcome.detail().empty()) return Reason(outcome);
    return PathText(outcome.detail()) + ": " + Reason(outcome);
}

std::string ProblemLine(const FileOutcome& outcome) {
    return PathText(outcome.subject()) + ": " + outcome.Text();
}

}  // namespace mossbright
