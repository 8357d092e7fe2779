#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mossbright {

/// Text lives in memory as UTF-8 and in files as code page 932 (Shift-JIS as
/// Windows defines it), whatever the locale, so that files written by the
/// Windows program load byte for byte. The characters are glibc's CP932 and
/// the five single bytes Windows adds to it: 0x80 is U+0080, and 0xA0, 0xFD,
/// 0xFE and 0xFF are U+F8F0 to U+F8F3.

/// Converts CP932 bytes to UTF-8. Bytes that are not valid CP932 never stop
/// the conversion: each becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

/// Converts CP932 bytes that arrive in pieces to UTF-8: the pieces give
/// what Cp932ToUtf8 gives for them joined, whichever byte they are cut at.
class Cp932Decoder {
  public:
    /// Appends the UTF-8 of `cp932` to `utf8`; a lead byte at its end is held
    /// back for the next piece.
    void Append(std::string_view cp932, std::string& utf8);

    /// Ends the text: a lead byte held back becomes U+FFFD.
    void Finish(std::string& utf8);

  private:
    int lead_ = -1;  // the lead byte held back, or -1
};

/// Converts UTF-8 to CP932. A character that CP932 cannot hold becomes "?",
/// as the Windows conversion does; so does every byte of invalid UTF-8.
std::string Utf8ToCp932(std::string_view utf8);

/// Converts UTF-8 to CP932, asking `substitute` for the CP932 bytes to write
/// in place of each code point that CP932 cannot hold.
std::string Utf8ToCp932(std::string_view utf8,
                        const std::function<std::string(char32_t)>& substitute);

}  // namespace mossbright
