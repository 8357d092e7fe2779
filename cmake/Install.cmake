# A place on the user's desktop: `cmake --install build --prefix ~/.local`.
# The program gets a directory of its own, lib/mossbright/, because its
# settings file lives beside it and that directory has to be the user's;
# bin/ gets a link to it, and the menus get a desktop entry and the icon.
if(NOT TARGET mossbright)
    return()
endif()

install(TARGETS mossbright RUNTIME DESTINATION lib/mossbright)
install(FILES ${CMAKE_SOURCE_DIR}/data/mossbright.png
    DESTINATION share/icons/hicolor/32x32/apps)
# The link and the desktop entry name the installed program, whose place is
# known only when installing (--prefix may differ from the configured one).
install(CODE "set(MOSSBRIGHT_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/data/mossbright.desktop.in\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
