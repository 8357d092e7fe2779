// Test main for the programs that need a display: GTK is set up once for the
// whole run, except when ctest only asks for the list of tests.
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <memory>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<Gtk::Main> gtk;
    if (!GTEST_FLAG_GET(list_tests)) gtk = std::make_unique<Gtk::Main>(argc, argv);
    return RUN_ALL_TESTS();
}
