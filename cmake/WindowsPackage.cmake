# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip, made by `cpack` in the build tree:
# morvanta-strip-<version>-win64.zip with the program, README, licence and
# manual. The engine's headers and archive are for builds from source.
install(TARGETS morvanta-strip RUNTIME DESTINATION . COMPONENT Filter)
install(FILES README.md DESTINATION . COMPONENT Filter)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT Filter)

# The manual is the program's own --version and --help, so it cannot drift;
# a cross build makes it by running the program under Wine.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(manual ${PROJECT_BINARY_DIR}/morvanta-strip.txt)
  add_custom_command(
    OUTPUT ${manual}
    COMMAND morvanta-strip --version > ${manual}
    COMMAND ${CMAKE_COMMAND} -E echo "" >> ${manual}
    COMMAND morvanta-strip --help >> ${manual}
    DEPENDS morvanta-strip
    COMMENT "Making the manual")
  add_custom_target(manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION . COMPONENT Filter)
else()
  message(STATUS "no emulator to run the program: the manual is left out of the zip")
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
