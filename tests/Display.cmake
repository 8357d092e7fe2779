# Test programs that need the window toolkit and an X server. Each test runs
# with an Xvfb of its own. Each directory's files make one program.
set(MOSSBRIGHT_TEST_WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/support/with-xvfb.sh)
mossbright_test(platform_tests platform mossbright_test_kit_gtk)
mossbright_test(ui_tests ui mossbright_test_kit_gtk mossbright_test_kit_session)
# The contrast of every text once more on the dark theme, which GTK takes
# only when it starts.
add_test(NAME ContrastTest.EveryTextReadsOnTheTheme.Dark
         COMMAND ui_tests --gtest_filter=ContrastTest.EveryTextReadsOnTheTheme)
set_tests_properties(ContrastTest.EveryTextReadsOnTheTheme.Dark PROPERTIES
                     ENVIRONMENT GTK_THEME=Adwaita:dark LABELS ui)
mossbright_test(browser_gtk_tests browser/gtk mossbright_test_kit_gtk mossbright_test_kit_session
                mossbright_test_kit_http)
include(${CMAKE_CURRENT_SOURCE_DIR}/Wayland.cmake)

# End-to-end tests start the real program; their own pieces (indicator
# server, X helpers) live in tests/e2e and may add to this file.
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/E2e.cmake)

# Accessibility tests read the windows over AT-SPI; tests/a11y holds them.
include(${CMAKE_CURRENT_SOURCE_DIR}/a11y/A11y.cmake)

# The indicator server alone, for filling the panes outside a test.
add_executable(serve-indicators ${CMAKE_CURRENT_SOURCE_DIR}/tools/ServeIndicators.cpp)
target_link_libraries(serve-indicators PRIVATE mossbright_test_kit_session)
