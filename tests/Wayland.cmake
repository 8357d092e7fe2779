# The in-process window tests once more on GTK's Wayland backend, each test
# program as a whole on a weston of its own (support/with-weston.sh). The
# tests that type real key strokes through XTest need X and stay out.
set(MOSSBRIGHT_X_ONLY_TESTS "frmConfigKeyboardTest.*:*.EscapeAndEnterCarryNoCommand")
foreach(program platform_tests ui_tests)
    add_test(NAME ${program}_wayland
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/with-weston.sh $<TARGET_FILE:${program}>
                     --gtest_filter=-${MOSSBRIGHT_X_ONLY_TESTS})
    set_tests_properties(${program}_wayland PROPERTIES LABELS wayland TIMEOUT 300)
endforeach()
