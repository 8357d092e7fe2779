#include "roster/FileResult.h"

#include <cstring>

namespace mossbright {

FileResult FileResult::Failure(std::string path, int error) {
    return {false, std::move(path), std::strerror(error)};
}

}  // namespace mossbright
