#include "roster/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace mossbright {
namespace {

/// One iconv descriptor per direction, opened on first use and kept: opening
/// one costs more than converting a line.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /// Converts as much of [in, in+left) as it can, appending to `out`; stops
    /// at the first sequence it cannot convert and returns its errno (0 when
    /// everything was converted).
    int Convert(const char*& in, size_t& left, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        while (left > 0) {
            char* dest = buffer;
            size_t room = sizeof buffer;
            size_t rc = iconv(cd_, const_cast<char**>(&in), &left, &dest, &room);
            out.append(buffer, static_cast<size_t>(dest - buffer));
            if (rc != static_cast<size_t>(-1)) continue;
            if (errno != E2BIG) return errno;
        }
        return 0;
    }

  private:
    iconv_t cd_;
};

Converter& FromCp932() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& ToCp932() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

/// Decodes the UTF-8 sequence at the start of [in, in+left): its code point
/// and length, or length 0 when it is not valid UTF-8.
size_t DecodeUtf8(const unsigned char* in, size_t left, char32_t& code) {
    unsigned char lead = in[0];
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || length > left) return 0;
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((in[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (in[i] & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    const char* in = cp932.data();
    size_t left = cp932.size();
    while (FromCp932().Convert(in, left, out) != 0) {
        // An invalid byte, or a lead byte without its trail byte: replace that
        // one byte and go on, so that a following line end is still seen.
        out += "\xEF\xBF\xBD";
        ++in;
        --left;
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8,
                        const std::function<std::string(char32_t)>& substitute) {
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (ToCp932().Convert(in, left, out) != 0) {
        char32_t code = 0;
        size_t length = DecodeUtf8(reinterpret_cast<const unsigned char*>(in), left, code);
        if (length == 0) {
            out += '?';
            length = 1;
        } else {
            out += substitute(code);
        }
        in += length;
        left -= length;
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    return Utf8ToCp932(utf8, [](char32_t) { return std::string("?"); });
}

}  // namespace mossbright
