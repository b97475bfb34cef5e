# What the two mingw-w64 toolchain files share: Debian's -posix compilers
# of TSLV_MINGW_PREFIX, libraries and headers from its own root only, and
# programs the build makes run under Wine through cmake/run-under-wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TSLV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TSLV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TSLV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TSLV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One Wine prefix per build directory, made by the tests' set-up fixture.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/run-under-wine)
