// The settings file and the pages are bytes the program decides alone: the
// locale the user runs it under (its encoding, its letter cases) changes
// none of them.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "pages/PagesTestSupport.h"
#include "pages/StatusPages.h"
#include "roster/Roster.h"
#include "roster/SettingsFile.h"

namespace mossbright {
namespace {

using test::CheckInChild;
using test::DefineLocale;
using test::ReadFile;
using test::ScratchDir;

TEST(LocaleTest, PagesAndSavedBytesAreTheSameInEveryLocale) {
    ScratchDir locales;
    // Japanese in both encodings a Japanese desktop may use, and Turkish,
    // whose dotted and dotless i change what case mapping does.
    const struct {
        const char* name;
        const char* source;
        const char* charmap;
    } defined[] = {{"ja_JP.EUC-JP", "ja_JP", "EUC-JP"},
                   {"ja_JP.UTF-8", "ja_JP", "UTF-8"},
                   {"tr_TR.UTF-8", "tr_TR", "UTF-8"}};
    for (const auto& d : defined) {
        ASSERT_TRUE(DefineLocale(locales.file(d.name), d.source, d.charmap))
            << d.name << ": localedef failed (package locales)";
    }

    // The settings file every locale starts from, saved here in the C locale.
    ScratchDir input;
    ClearRoster();
    ASSERT_TRUE(AddContact(ICQ, "101", "山田 太郎"));
    ASSERT_TRUE(AddContact(ICQ, "I-ı-İ", "Işık ☃"));
    ASSERT_TRUE(AddContact(Yahoo, "yamada_t", "ｶﾀｶﾅ & <b>"));
    ASSERT_TRUE(AddContact(Odigo, "303", "Ä é ß 😀"));
    ASSERT_TRUE(SaveSettingsIn(input.path()).ok());
    ClearRoster();
    const std::string saved = ReadFile(input.file(SettingsFileName));

    std::string firstPages;
    for (const char* locale : {"C", "C.utf8", "ja_JP.EUC-JP", "ja_JP.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        test::PagesEnvironment env;
        ScratchDir output;
        ASSERT_EQ(CheckInChild([&]() -> std::string {
                      setenv("LOCPATH", locales.path().c_str(), 1);
                      if (setlocale(LC_ALL, locale) == nullptr) return "no such locale";
                      LoadSettings(input.path());
                      if (!SaveSettingsIn(output.path()).ok()) return "the save failed";
                      if (!WritePages().ok()) return "the pages were not written";
                      return "";
                  }),
                  "");
        EXPECT_EQ(ReadFile(output.file(SettingsFileName)), saved);
        std::string pages;
        for (const char* page : PageFileNames) pages += ReadFile(env.PagesDir() + page);
        ASSERT_NE(pages, "");
        if (firstPages.empty()) firstPages = pages;
        EXPECT_EQ(pages, firstPages);
    }
}

}  // namespace
}  // namespace mossbright
