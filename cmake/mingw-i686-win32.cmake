# The shipped files: 32-bit Windows with Debian's mingw-w64 in its win32
# thread model, whose runtime calls nothing newer than the Windows 95 family
# and NT 4 have (the posix model's runtime imports GetTickCount64). The test
# programs keep the posix model (mingw-i686.cmake): GoogleTest and the tests
# use std::thread and std::mutex. Everything else as there.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
# Nothing of this tree runs under Wine.
unset(CMAKE_CROSSCOMPILING_EMULATOR)
set(TDB_DIST ON CACHE BOOL "Deliverables only, no test programs" FORCE)
