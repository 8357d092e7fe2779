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
# escapes double every backslash, and a literal percent sign is doubled.
string(REPLACE "\\" "\\\\" exec "${program}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
string(REPLACE "%" "%%" MOSSBRIGHT_EXEC "${exec}")
set(entry "${prefix}/share/applications/mossbright.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${MOSSBRIGHT_DESKTOP_TEMPLATE}" "${entry}" @ONLY)

list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}" "${entry}")
