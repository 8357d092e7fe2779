# Test programs that need the window toolkit and an X server. Each test runs
# with an Xvfb of its own. Each directory's files make one program.
set(MOSSBRIGHT_TEST_WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/support/with-xvfb.sh)
add_library(mossbright_gtk_test_main STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support_gtk/GtkTestMain.cpp)
target_link_libraries(mossbright_gtk_test_main PUBLIC mossbright_ui GTest::gtest)

mossbright_test(platform_tests platform mossbright_ui mossbright_test_support mossbright_gtk_test_main)
mossbright_test(ui_tests ui mossbright_ui mossbright_test_support mossbright_gtk_test_main)
include(${CMAKE_CURRENT_SOURCE_DIR}/Wayland.cmake)

# End-to-end tests start the real program; their own pieces (indicator
# server, X helpers) live in tests/e2e and may add to this file.
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/E2e.cmake OPTIONAL)
