# cmake -DLICENSE_FILE=... -DOUTPUT=... -DUPSTREAM_NAME=... -DUPSTREAM_CONTACT=... -P DebianCopyright.cmake
#
# Writes the Debian copyright file (the machine-readable format) from the
# project's LICENSE, so that the licence text and its copyright line have
# one source. LICENSE must be the MIT licence (Debian's short name: Expat):
# a first line "MIT License", a line "Copyright (c) YEARS HOLDER", then the
# licence text.

file(READ "${LICENSE_FILE}" text)
string(REPLACE "\r\n" "\n" text "${text}")

if(NOT text MATCHES "^MIT License\n")
  message(FATAL_ERROR "${LICENSE_FILE} does not start with \"MIT License\"")
endif()
if(NOT text MATCHES "\nCopyright \\(c\\) ([0-9][0-9, -]*[0-9]) ([^\n]+)\n")
  message(FATAL_ERROR "${LICENSE_FILE} has no line \"Copyright (c) YEARS HOLDER\"")
endif()
set(copyright "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")

# The licence text: all after the copyright line, without the blank lines
# around it.
string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]*\n" "" body "${text}")
string(REGEX REPLACE "^\n+" "" body "${body}")
string(REGEX REPLACE "[ \t\n]+$" "" body "${body}")
# In a field's continuation lines every line starts with a blank and an empty
# line is written " .". Two passes, because a replacement does not overlap
# the next match.
string(REGEX REPLACE "[ \t]+\n" "\n" body "${body}")
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")

file(WRITE "${OUTPUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${UPSTREAM_NAME}
Upstream-Contact: ${UPSTREAM_CONTACT}

Files: *
Copyright: ${copyright}
License: Expat
 ${body}
")
