#pragma once

#include <optional>
#include <string>

namespace mossbright::test {

/// Sets or unsets one environment variable for the life of the object and
/// puts back what was there before.
class ScopedEnv {
  public:
    /// `value` std::nullopt unsets the variable.
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    /// Changes the variable again; the destructor still restores the value
    /// from before the object was made.
    void Set(const std::optional<std::string>& value);

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace mossbright::test
