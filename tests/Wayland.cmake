# The in-process window tests once more on GTK's Wayland backend, each test
# program as a whole on a weston of its own (support/with-weston.sh). The
# tests that type real key strokes or click through XTest, and those that
# read X window properties (the Motif frame hints) or double the scale with
# GDK_SCALE (on Wayland the output sets the scale, and weston's headless one
# is 1), or measure a window as drawn while in use (focused, which only X
# gives a test here), need X and stay out.
set(MOSSBRIGHT_X_ONLY_TESTS
    "frmConfigKeyboardTest.*:frmMainTest.DesktopKeys*:*.EscapeAndEnterCarryNoCommand:*TabOrderTest.*:ListSelectionTest.*:*FrameHints.*:*GDK_SCALE_2*:ContrastTest.*")
foreach(program platform_tests ui_tests)
    add_test(NAME ${program}_wayland
             COMMAND ${MOSSBRIGHT_TEST_SANDBOX} ${CMAKE_CURRENT_SOURCE_DIR}/support/with-weston.sh
                     $<TARGET_FILE:${program}>
                     --gtest_filter=-${MOSSBRIGHT_X_ONLY_TESTS})
    set_tests_properties(${program}_wayland PROPERTIES LABELS wayland TIMEOUT 300)
endforeach()
