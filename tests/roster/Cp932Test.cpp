// The CP932 converters are held to glibc's iconv, called here directly on
// the whole text and restarted behind each byte or character it refuses, and
// to the five single bytes that Windows' code page 932 adds to glibc's CP932,
// given as a table. Both are run over every short input that can differ:
// every character, every byte pair, the UTF-8 forms of every code point and
// random mixtures.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "roster/Cp932.h"

namespace mossbright {
namespace {

/// What Windows makes of the single bytes glibc's CP932 refuses (Python's
/// cp932 agrees).
struct WindowsByte {
    char byte;
    std::string_view utf8;
};
constexpr WindowsByte WindowsBytes[] = {{'\x80', "\xC2\x80"},
                                        {'\xA0', "\xEF\xA3\xB0"},
                                        {'\xFD', "\xEF\xA3\xB1"},
                                        {'\xFE', "\xEF\xA3\xB2"},
                                        {'\xFF', "\xEF\xA3\xB3"}};

/// An iconv descriptor.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            ADD_FAILURE() << "no iconv " << from << " to " << to;
        }
    }
    ~Iconv() { iconv_close(cd_); }

    /// Converts as much as iconv takes; returns its errno, 0 at the end.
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

    /// Converts the first character of [in, in+left) into a 4-byte `out`:
    /// returns its length, 0 when iconv takes none.
    size_t ConvertOne(const char* in, size_t left, unsigned char (&out)[4]) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* source = const_cast<char*>(in);
        char* dest = reinterpret_cast<char*>(out);
        size_t room = sizeof out;
        iconv(cd_, &source, &left, &dest, &room);
        return room == 0 ? static_cast<size_t>(source - in) : 0;
    }

  private:
    iconv_t cd_;
};

std::string ReferenceToUtf8(std::string_view cp932) {
    static Iconv iconv("UTF-8", "CP932");
    std::string out;
    const char* in = cp932.data();
    size_t left = cp932.size();
    while (iconv.Convert(in, left, out) != 0) {
        std::string_view character = "\xEF\xBF\xBD";
        for (const WindowsByte& windows : WindowsBytes) {
            if (windows.byte == *in) character = windows.utf8;
        }
        out += character;
        ++in;
        --left;
    }
    return out;
}

/// The code point of the UTF-8 character at the start of [in, in+left) and
/// its length, as glibc reads UTF-8; length 0 when it is not valid UTF-8.
/// glibc takes four-byte forms up to U+1FFFFF, where UTF-8 (RFC 3629) ends
/// at U+10FFFF.
size_t ReferenceDecodeUtf8(const char* in, size_t left, char32_t& code) {
    static Iconv iconv("UCS-4BE", "UTF-8");
    unsigned char ucs4[4];
    const size_t length = iconv.ConvertOne(in, left, ucs4);
    if (length == 0) return 0;
    code = static_cast<char32_t>(ucs4[0]) << 24 | ucs4[1] << 16 | ucs4[2] << 8 | ucs4[3];
    return code <= 0x10FFFF ? length : 0;
}

std::string Substitute(char32_t code) {
    return "&#" + std::to_string(code) + ";";
}

std::string QuestionMark(char32_t) {
    return "?";
}

std::string ReferenceToCp932(std::string_view utf8, std::string (*substitute)(char32_t)) {
    static Iconv iconv("CP932", "UTF-8");
    std::string out;
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (iconv.Convert(in, left, out) != 0) {
        char32_t code = 0;
        size_t length = ReferenceDecodeUtf8(in, left, code);
        if (length == 0) {
            out += '?';
            length = 1;
        } else {
            std::string character = substitute(code);
            for (const WindowsByte& windows : WindowsBytes) {
                if (windows.utf8 == std::string_view(in, length)) character = windows.byte;
            }
            out += character;
        }
        in += length;
        left -= length;
    }
    return out;
}

std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

/// Failures are counted and only the first few shown: a difference in a
/// table would otherwise print tens of thousands of lines.
class Cp932Test : public ::testing::Test {
  protected:
    void ExpectToUtf8(const std::string& cp932) {
        const std::string expected = ReferenceToUtf8(cp932);
        bool same = Cp932ToUtf8(cp932) == expected;
        // The same text in two pieces, cut at every byte.
        for (size_t cut = 1; same && cut < cp932.size(); ++cut) {
            std::string pieces;
            Cp932Decoder decoder;
            decoder.Append(std::string_view(cp932).substr(0, cut), pieces);
            decoder.Append(std::string_view(cp932).substr(cut), pieces);
            decoder.Finish(pieces);
            same = pieces == expected;
        }
        Count(same, cp932);
    }

    void ExpectToCp932(const std::string& utf8) {
        bool same = Utf8ToCp932(utf8, Substitute) == ReferenceToCp932(utf8, Substitute) &&
                    Utf8ToCp932(utf8) == ReferenceToCp932(utf8, QuestionMark);
        Count(same, utf8);
    }

    void Count(bool same, const std::string& input) {
        if (same) return;
        if (++differences_ <= 5) {
            std::string hex;
            for (unsigned char c : input) hex += std::to_string(c) + " ";
            ADD_FAILURE() << "differs on bytes " << hex;
        }
    }

    void TearDown() override { EXPECT_EQ(differences_, 0); }

    int differences_ = 0;
};

TEST_F(Cp932Test, EveryByteAndBytePairDecodesAsIconvWithWindowsBytes) {
    for (int a = 0; a < 256; ++a) {
        ExpectToUtf8(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            ExpectToUtf8({static_cast<char>(a), static_cast<char>(b)});
        }
    }
}

TEST_F(Cp932Test, EveryCodePointAndBytePairEncodesAsIconvWithWindowsBytes) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        ExpectToCp932(Utf8Of(c));
    }
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) ExpectToCp932({static_cast<char>(a), static_cast<char>(b)});
    }
    // Lead bytes of three- and four-byte forms with every second byte and an
    // edge of the range as the last: overlong forms, surrogates, the end of
    // Unicode, truncated sequences.
    for (int a = 0xE0; a < 0xF8; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c : {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF}) {
                ExpectToCp932({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                ExpectToCp932(
                    {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
            }
        }
    }
}

TEST_F(Cp932Test, RandomMixturesConvertAsIconvWithWindowsBytes) {
    // Pieces that meet in every order: ASCII, line ends, lead bytes alone,
    // invalid bytes, half-width katakana, kanji, characters CP932 lacks,
    // broken UTF-8.
    const std::vector<std::string> cp932Parts = {
        "a",        ",",        "\r\n",     "\x81",     "\x9F",     "\xE0",
        "\xFC",     "\x80",     "\xA0",     "\xFD",     "\xFF",     "\xB1",
        "\x88\x9F", "\x81\x40", "\x87\x40", "\xED\x40", "\xFA\x40", "\x81\x7F"};
    const std::vector<std::string> utf8Parts = {"a",
                                                ",",
                                                "\r\n",
                                                "\xE2\x98\x83",
                                                "\xF0\x9F\x98\x80",
                                                "\xE5\xB1\xB1",
                                                "\xEF\xBD\xB1",
                                                "\\",
                                                "~",
                                                "\xC2\xA5",
                                                "\xE2\x80\xBE",
                                                "\xE2\x88\x92",
                                                "\xEF\xBC\x8D",
                                                "\x80",
                                                "\xC3",
                                                "\xE2\x98",
                                                "\xF0\x9F",
                                                "\xED\xA0\x80",
                                                "\xC0\xAF",
                                                "\xEF\xBF\xBF"};
    std::mt19937 random(932);
    for (int round = 0; round < 20000; ++round) {
        std::string cp932;
        std::string utf8;
        const int parts = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < parts; ++i) {
            cp932 += cp932Parts[random() % cp932Parts.size()];
            utf8 += utf8Parts[random() % utf8Parts.size()];
        }
        ExpectToUtf8(cp932);
        ExpectToCp932(utf8);
    }
}

TEST_F(Cp932Test, DefaultSubstitutionIsAQuestionMark) {
    EXPECT_EQ(Utf8ToCp932("a\xE2\x98\x83"
                          "b\xF0\x9F\x98\x80"
                          "c\x80"),
              "a?b?c?");
    EXPECT_EQ(Utf8ToCp932("\xE5\xB1\xB1"), "\x8E\x52");
}

}  // namespace
}  // namespace mossbright
