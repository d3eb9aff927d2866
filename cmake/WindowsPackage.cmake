# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip, made by `cpack` in the build tree:
# morvanta-strip-<version>-win64.zip with the program, README.txt, licence
# and manual. The engine's headers and archive are for builds from source.
install(TARGETS morvanta-strip RUNTIME DESTINATION . COMPONENT Filter)
# A short README of its own, with the line ends Notepad expects.
file(READ ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${readme}")
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT Filter)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT Filter)

# The manual is made from the option table by the generator, run under
# the emulator (Wine) in a cross build.
if(MORVANTA_HAVE_DOCS)
  install(FILES ${MORVANTA_DOCS}/morvanta-strip.txt DESTINATION . COMPONENT Filter)
endif()

# Not packed: a helper for the tests under Wine.
add_subdirectory(tests/windows)

set(CPACK_PACKAGE_NAME morvanta-strip)
set(CPACK_PACKAGE_VENDOR "Morvanta")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME morvanta-strip-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Morvanta;Filter;/")
include(CPack)
