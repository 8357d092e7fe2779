# Run by `cmake --install` after the program is in place: links
# bin/mossbright to it and writes the desktop entry that starts it.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(program "${CMAKE_INSTALL_PREFIX}/lib/mossbright/mossbright")

# Relative, so that the tree still works when moved as a whole.
set(link "${prefix}/bin/mossbright")
message(STATUS "Installing: ${link}")
file(MAKE_DIRECTORY "${prefix}/bin")
file(REMOVE "${link}")
file(CREATE_LINK "../lib/mossbright/mossbright" "${link}" SYMBOLIC)

# Exec= holds the program's path as one quoted argument: inside the quotes
# the launcher's reserved characters take a backslash, then the value's own
# escapes double every backslash and write line ends as \n and \r, and a
# literal percent sign is doubled.
string(REPLACE "\\" "\\\\" exec "${program}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
string(REPLACE "\n" "\\n" exec "${exec}")
string(REPLACE "\r" "\\r" exec "${exec}")
string(REPLACE "%" "%%" MOSSBRIGHT_EXEC "${exec}")
set(entry "${prefix}/share/applications/${APPLICATION_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${MOSSBRIGHT_DESKTOP_TEMPLATE}" "${entry}" @ONLY)

# The manifest names files as installed, without DESTDIR, as CMake does.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/bin/mossbright"
     "${CMAKE_INSTALL_PREFIX}/share/applications/${APPLICATION_ID}.desktop")

# Earlier versions named the entry and the icon "mossbright"; left in place,
# the program would show twice in the menus.
if(NOT APPLICATION_ID STREQUAL "mossbright")
    file(REMOVE "${prefix}/share/applications/mossbright.desktop"
                "${prefix}/share/icons/hicolor/32x32/apps/mossbright.png")
endif()
