// The desktop opener against GIO's real lookup of default handlers: a
// handler registered in a scratch XDG tree records the argument it gets.
// Each open runs in a fresh copy of the test program (a threadsafe death
// test), because GLib reads the XDG directories once per process; the copy
// runs the test again from the start and finds the parent's scratch
// directory through the environment.
#include "platform/gtk/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace mossbright {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

/// Points GLib's data and configuration directories at `root` for the
/// children started while it lives.
class ScratchDesktop {
  public:
    explicit ScratchDesktop(const std::string& root)
        : dataHome_("XDG_DATA_HOME", root + "/data"),
          dataDirs_("XDG_DATA_DIRS", root + "/data"),
          configHome_("XDG_CONFIG_HOME", root + "/config"),
          configDirs_("XDG_CONFIG_DIRS", root + "/config") {
        std::filesystem::create_directories(root + "/data/applications");
        std::filesystem::create_directories(root + "/config");
    }

  private:
    test::ScopedEnv dataHome_, dataDirs_, configHome_, configDirs_;
};

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (test::FileExists(path) && !ReadFile(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

constexpr const char* SharedDirVariable = "MOSSBRIGHT_TEST_OPENER_DIR";

class DesktopOpenerTest : public testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* shared = std::getenv(SharedDirVariable)) {
            root = shared;
        } else {
            own = std::make_unique<ScratchDir>();
            root = own->path();
            setenv(SharedDirVariable, root.c_str(), 1);
        }
    }
    void TearDown() override {
        if (own) unsetenv(SharedDirVariable);
    }
    std::string file(const std::string& name) const { return root + "/" + name; }

    std::unique_ptr<ScratchDir> own;  // only in the parent
    std::string root;
};

TEST_F(DesktopOpenerTest, HandsTheAddressAsOneArgumentToTheDefaultHandler) {
    const std::string record = file("opened");
    const std::string script = file("handler.sh");
    WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + ".part' && mv '" +
                          record + ".part' '" + record + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ScratchDesktop desktop(root);
    WriteFile(file("data/applications/mossbright-test-mail.desktop"),
              "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + script +
                  " %u\nMimeType=x-scheme-handler/mailto;\n");
    WriteFile(file("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/mailto=mossbright-test-mail.desktop\n");

    // Characters a shell would act on reach the handler untouched.
    const std::string uri = "mailto:a$(touch${IFS}x)`id`;b&c@example.org";
    EXPECT_EXIT(std::exit(DesktopOpener().Open(uri) ? 0 : 1), testing::ExitedWithCode(0), "");
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_EQ(ReadFile(record), "1|" + uri);
    EXPECT_FALSE(test::FileExists(file("x")));
}

TEST_F(DesktopOpenerTest, ReportsFailureWhenNoHandlerIsRegistered) {
    ScratchDesktop desktop(root);
    for (const char* uri : {"mailto:nq@example.org", "http://www.example.org/northquill/"}) {
        EXPECT_EXIT(std::exit(DesktopOpener().Open(uri) ? 0 : 1), testing::ExitedWithCode(1), "")
            << uri;
    }
}

}  // namespace
}  // namespace mossbright
