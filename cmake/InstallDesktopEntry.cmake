# Runs when installing (cmake/Install.cmake): writes the desktop entry with the
# installed program's full path as its Exec key, under DESTDIR when that is set.
# Expects TOLVAREN_DESKTOP_TEMPLATE, TOLVAREN_APP_ID, TOLVAREN_BINDIR, TOLVAREN_DATADIR.

function(tolvaren_full_install_path result path)
  if(IS_ABSOLUTE "${path}")
    set(${result} "${path}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

tolvaren_full_install_path(program "${TOLVAREN_BINDIR}/tolvaren")
tolvaren_full_install_path(applications "${TOLVAREN_DATADIR}/applications")

# The Exec value: the path as it is, or, when it holds a character the desktop entry
# reserves, in double quotes with ", `, $ and \ escaped. The value is read as a string
# first, so each of those backslashes is written twice. A "%" or a line break can't be
# named in a way every launcher reads alike: such a prefix gets the program's name, found
# through PATH.
if(program MATCHES "[\n\r\t%]")
  message(WARNING "The desktop entry can't name ${program} by its path; it starts \"tolvaren\" from PATH.")
  set(TOLVAREN_EXEC "tolvaren")
elseif(program MATCHES "^[A-Za-z0-9_./+,:=@-]+$")
  set(TOLVAREN_EXEC "${program}")
else()
  string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\\\`" quoted "${quoted}")
  string(REPLACE "$" "\\\\$" quoted "${quoted}")
  set(TOLVAREN_EXEC "\"${quoted}\"")
endif()

set(entry "$ENV{DESTDIR}${applications}/${TOLVAREN_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TOLVAREN_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
