/*
 * Saves an environment variable's old value, or its absence as an empty optional, before the first
 * Set, so that the destructor can put either back through Set.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>
#include <utility>

namespace mossbright::test {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Set(value);
}

ScopedEnv::~ScopedEnv() {
    Set(old_);
}

void ScopedEnv::Set(const std::optional<std::string>& value) {
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace mossbright::test
