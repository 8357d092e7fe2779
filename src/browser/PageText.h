#pragma once

#include <string>
#include <string_view>

namespace mossbright {

/// The text of a status page for the layout engine, which reads UTF-8 only.
/// The pages declare X-SJIS and are written in CP932 whatever the locale, so
/// they are decoded as CP932 without looking at the declaration. A byte that
/// is not CP932 becomes U+FFFD and the rest of the page still shows, as in a
/// browser; so does a NUL, which would otherwise end the text early.
std::string PageTextToUtf8(std::string_view bytes);

}  // namespace mossbright
