#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace mossbright::test {

/// `text` as a test name: letters and digits kept, anything else '_'.
inline std::string TestName(std::string text) {
    for (char& ch : text) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return text;
}

/// For INSTANTIATE_TEST_SUITE_P over cases that carry a `title`: each case
/// is named after its title.
struct ByTitle {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return TestName(info.param.title);
    }
};

/// Prints a case that carries a `title` by that title, instead of dumping
/// its bytes in the test output. gtest finds it through argument-dependent
/// lookup, so a test file whose cases live in an unnamed namespace names it
/// there: `using test::PrintTo;`.
template <class Case>
requires requires(const Case& c) {
    std::string(c.title);
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.title;
}

}  // namespace mossbright::test
