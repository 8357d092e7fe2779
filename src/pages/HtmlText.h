#pragma once

#include <string>
#include <string_view>

namespace mossbright {

/// A display name as page text in CP932: "&", "<", ">", '"' and "'" become
/// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;", so that no name can add
/// markup to a page; a character CP932 cannot hold becomes the decimal
/// reference "&#N;", so that the page still shows it. Everything else is
/// converted as it stands.
std::string HtmlTextCp932(std::string_view utf8);

/// An identifier as a query value in CP932: every byte of its CP932 form
/// outside A-Z a-z 0-9 "-" "." "_" "~" becomes "%XX" (upper-case hex), so
/// that a blank, "&", "#" or ">" can neither end the address nor the tag.
std::string QueryValueCp932(std::string_view utf8);

}  // namespace mossbright
