#include "roster/Cp932.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mossbright {
namespace {

/// An iconv descriptor, used only to fill the tables below.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    /// Converts the whole of `in`, or returns false when iconv stops before
    /// its end.
    bool Convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* source = const_cast<char*>(in.data());
        size_t left = in.size();
        char* dest = buffer;
        size_t room = sizeof buffer;
        size_t rc = iconv(cd_, &source, &left, &dest, &room);
        out.assign(buffer, static_cast<size_t>(dest - buffer));
        return rc != static_cast<size_t>(-1) && left == 0;
    }

  private:
    iconv_t cd_;
};

/// The UTF-8 form of one character, at most 3 bytes (CP932 holds only
/// characters of the Basic Multilingual Plane); size 0 when there is none.
struct Utf8Char {
    uint8_t size = 0;
    char bytes[3] = {};
};

constexpr Utf8Char Replacement = {3, {'\xEF', '\xBF', '\xBD'}};

/// The single bytes that Windows' code page 932 gives a character of its own
/// and glibc's CP932 refuses. A roster written on Windows may hold them; read
/// as U+FFFD they would come back from a save as "?".
struct WindowsByte {
    unsigned char byte;
    char32_t code;
};
constexpr WindowsByte WindowsBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

/// The UTF-8 form of `c`, a code point of the Basic Multilingual Plane other
/// than a surrogate.
std::string Utf8Of(char32_t c) {
    std::string utf8;
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return utf8;
}

/// What iconv makes of every CP932 byte and byte pair, asked once per
/// process, with Windows' own single bytes added. The converters used to
/// call iconv on the whole text and restart it after each byte or character
/// it refused; a restart costs time in proportion to the text left, so
/// hostile text took seconds. The tables give iconv's answers in one pass at
/// a fixed cost per character.
struct DecodeTables {
    /// The character of each byte on its own.
    std::array<Utf8Char, 256> single;
    /// For a byte that is no character on its own, the row of its pairs in
    /// `pairs`; 0 for a byte that is a character.
    std::array<uint8_t, 256> row{};
    /// The character of each pair [lead][trail]; row 0 stays empty.
    std::vector<std::array<Utf8Char, 256>> pairs;

    DecodeTables() : pairs(1) {
        Iconv iconv("UTF-8", "CP932");
        std::string out;
        auto store = [&](Utf8Char& entry) {
            if (out.size() > sizeof entry.bytes) throw std::runtime_error("CP932 table");
            entry.size = static_cast<uint8_t>(out.size());
            out.copy(entry.bytes, out.size());
        };
        for (const WindowsByte& windows : WindowsBytes) {
            out = Utf8Of(windows.code);
            store(single[windows.byte]);
        }
        for (int lead = 0; lead < 256; ++lead) {
            const char a = static_cast<char>(lead);
            if (single[lead].size != 0) continue;
            if (iconv.Convert(std::string_view(&a, 1), out)) {
                store(single[lead]);
                continue;
            }
            if (pairs.size() == 256) throw std::runtime_error("CP932 table");
            row[lead] = static_cast<uint8_t>(pairs.size());
            std::array<Utf8Char, 256>& pair = pairs.emplace_back();
            for (int trail = 0; trail < 256; ++trail) {
                const char bytes[2] = {a, static_cast<char>(trail)};
                if (iconv.Convert(std::string_view(bytes, 2), out) && !out.empty()) {
                    store(pair[trail]);
                }
            }
        }
    }
};

const DecodeTables& Decoding() {
    static const DecodeTables tables;
    return tables;
}

/// The CP932 bytes of every code point of the Basic Multilingual Plane,
/// asked of iconv once per process, with Windows' own single bytes added: a
/// single byte b as b, a pair as lead * 256 + trail (every lead byte is
/// above 0x80), None when CP932 has no such character, Nothing when iconv
/// drops it.
struct EncodeTable {
    static constexpr uint16_t None = 0xFFFF;
    static constexpr uint16_t Nothing = 0xFFFE;
    std::array<uint16_t, 0x10000> code;

    EncodeTable() {
        Iconv iconv("CP932", "UTF-8");
        std::string out;
        for (char32_t c = 0; c < 0x10000; ++c) {
            code[c] = None;
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            if (!iconv.Convert(Utf8Of(c), out)) continue;
            if (out.empty()) {
                code[c] = Nothing;
                continue;
            }
            const auto first = static_cast<unsigned char>(out[0]);
            if (out.size() == 1) {
                code[c] = first;
            } else if (out.size() == 2 && first > 0x80 && first != 0xFF) {
                code[c] = static_cast<uint16_t>(first << 8 | static_cast<unsigned char>(out[1]));
            } else {
                throw std::runtime_error("CP932 table");
            }
        }
        for (const WindowsByte& windows : WindowsBytes) {
            if (code[windows.code] != None) throw std::runtime_error("CP932 table");
            code[windows.code] = windows.byte;
        }
    }
};

const EncodeTable& Encoding() {
    static const EncodeTable table;
    return table;
}

void Append(const Utf8Char& c, std::string& out) {
    out.append(c.bytes, c.size);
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

/// The one pass of both Utf8ToCp932 forms; `substitute` is called for each
/// code point that CP932 cannot hold.
template <typename Substitute>
std::string Encode(std::string_view utf8, Substitute&& substitute) {
    const EncodeTable& table = Encoding();
    std::string out;
    out.reserve(utf8.size());
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t left = utf8.size();
    while (left > 0) {
        char32_t c = 0;
        size_t length = DecodeUtf8(in, left, c);
        if (length == 0) {
            // Every byte of invalid UTF-8 becomes one "?".
            out += '?';
            length = 1;
        } else if (c >= 0x10000) {
            // CP932 holds no character beyond the Basic Multilingual Plane,
            // and iconv drops the Unicode tag characters (language tags,
            // meant to be ignored where they mean nothing).
            if (c < 0xE0000 || c > 0xE007F) substitute(c, out);
        } else if (table.code[c] == EncodeTable::None) {
            substitute(c, out);
        } else if (table.code[c] < 0x100) {
            out += static_cast<char>(table.code[c]);
        } else if (table.code[c] != EncodeTable::Nothing) {
            out += static_cast<char>(table.code[c] >> 8);
            out += static_cast<char>(table.code[c] & 0xFF);
        }
        in += length;
        left -= length;
    }
    return out;
}

}  // namespace

void Cp932Decoder::Append(std::string_view cp932, std::string& utf8) {
    const DecodeTables& tables = Decoding();
    for (char byte : cp932) {
        const auto b = static_cast<unsigned char>(byte);
        if (lead_ >= 0) {
            const Utf8Char& pair = tables.pairs[tables.row[lead_]][b];
            lead_ = -1;
            if (pair.size != 0) {
                mossbright::Append(pair, utf8);
                continue;
            }
            // A byte that cannot follow: only the lead byte is replaced, and
            // this one starts anew, so that a line end after it is still seen.
            mossbright::Append(Replacement, utf8);
        }
        if (tables.row[b] != 0) {
            lead_ = b;
        } else {
            mossbright::Append(tables.single[b], utf8);
        }
    }
}

void Cp932Decoder::Finish(std::string& utf8) {
    if (lead_ >= 0) mossbright::Append(Replacement, utf8);
    lead_ = -1;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    Cp932Decoder decoder;
    decoder.Append(cp932, out);
    decoder.Finish(out);
    return out;
}

std::string Utf8ToCp932(std::string_view utf8,
                        const std::function<std::string(char32_t)>& substitute) {
    return Encode(utf8, [&](char32_t c, std::string& out) { out += substitute(c); });
}

std::string Utf8ToCp932(std::string_view utf8) {
    return Encode(utf8, [](char32_t, std::string& out) { out += '?'; });
}

}  // namespace mossbright
