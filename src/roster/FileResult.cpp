#include "roster/FileResult.h"

#include "platform/system/FileIo.h"

namespace mossbright {

FileResult FileResult::Failure(std::string path, int error) {
    return {std::move(path), ErrorText(error)};
}

}  // namespace mossbright
