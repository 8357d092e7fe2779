/*
 * Pairs the failed path with its error text, led by the target's path where that differs.
 */
#include "roster/FileResult.h"

#include "platform/system/FileIo.h"

namespace mossbright {

FileResult FileResult::Failure(std::string path, int error) {
    return {std::move(path), ErrorText(error)};
}

FileResult FileResult::Failure(std::string path, const std::string& target, int error) {
    if (target == path) return Failure(std::move(path), error);
    // `path` is the function's own, so moving it first leaves `target` intact.
    return {std::move(path), PathText(target) + ": " + ErrorText(error)};
}

}  // namespace mossbright
