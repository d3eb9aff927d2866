# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the filter for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MORVANTA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVANTA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVANTA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVANTA_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MORVANTA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One .exe with no DLL beside it: the C++ runtime and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Programs the build runs, such as the one that writes the manual, run under
# Wine when it is there, quietly, in the caller's WINEPREFIX.
find_program(MORVANTA_WINE NAMES wine wine64)
if(MORVANTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${MORVANTA_WINE})
endif()
