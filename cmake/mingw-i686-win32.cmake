# The shipped files: 32-bit Windows with Debian's mingw-w64 in its win32
# thread model, whose runtime calls nothing newer than the Windows 95 family
# and NT 4 have (the posix model's runtime imports GetTickCount64). The test
# programs keep the posix model (mingw-i686.cmake): GoogleTest and the tests
# use std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(TDB_DIST ON CACHE BOOL "Deliverables only, no test programs" FORCE)
