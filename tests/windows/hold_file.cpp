// SPDX-License-Identifier: GPL-3.0-or-later
// A program that holds a file open as an editor does, for the tests of the
// Windows filter: hold_file FILE MARK opens FILE for reading and writing,
// letting others read it but not delete or rename it, makes the file MARK
// to say so, and holds on until its standard input ends.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_file FILE MARK\n", stderr);
    return 2;
  }
  const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open (%lu)\n", ::GetLastError());
    return 1;
  }
  const HANDLE mark = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ::CloseHandle(mark);
  char byte;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  ::CloseHandle(held);
  return 0;
}
