# Run by `cmake --install` after everything else is in place: writes
# lib/mossbright/uninstall, which removes every file this install put in
# the prefix (itself included) and nothing else; mb.inf, never installed,
# stays. The prefix is written into the script, quoted for the shell, so
# that any character in it is taken as it is; the files are named relative
# to it. Both name the place the files are installed for, without DESTDIR.
set(installed "${CMAKE_INSTALL_PREFIX}/lib/mossbright/uninstall")
set(uninstaller "$ENV{DESTDIR}${installed}")
string(REPLACE "'" "'\\''" MOSSBRIGHT_PREFIX_QUOTED "${CMAKE_INSTALL_PREFIX}")
set(MOSSBRIGHT_PREFIX_QUOTED "'${MOSSBRIGHT_PREFIX_QUOTED}'")
# The manifest is a CMake list, and a ";" in the prefix cuts its names
# apart: it is taken as one string, the prefix removed from the front of each
# name where it follows a ";", and only then split. That holds because no
# name below the prefix holds a ";" (anything left over fails the check).
set(base "${CMAKE_INSTALL_PREFIX}/")
set(names "${CMAKE_INSTALL_MANIFEST_FILES}")
string(FIND "${names}" "${base}" start)
if(NOT start EQUAL 0)
    message(FATAL_ERROR "cannot list the installed files for the uninstaller: "
                        "the first is not in ${CMAKE_INSTALL_PREFIX}")
endif()
string(LENGTH "${base}" length)
string(SUBSTRING "${names}" ${length} -1 names)
string(REPLACE ";${base}" "\n" names "${names}")
string(REPLACE ";" "\\;" names "${names}")
string(REPLACE "\n" ";" names "${names}")
set(MOSSBRIGHT_INSTALLED_FILES "")
foreach(relative IN LISTS names ITEMS "lib/mossbright/uninstall")
    # The names come from the install rules; quoting them in the script
    # relies on that.
    if(NOT relative MATCHES "^[A-Za-z0-9_][A-Za-z0-9._/-]*$" OR relative MATCHES "(^|/)\\.\\.(/|$)")
        message(FATAL_ERROR "cannot list ${relative} for the uninstaller")
    endif()
    string(APPEND MOSSBRIGHT_INSTALLED_FILES "    '${relative}' \\\n")
endforeach()
message(STATUS "Installing: ${uninstaller}")
configure_file("${MOSSBRIGHT_UNINSTALL_TEMPLATE}" "${uninstaller}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
