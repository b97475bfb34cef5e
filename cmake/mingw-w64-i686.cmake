# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain, for
# 32-bit hosts; programs the build makes run under Wine's 32-bit side
# through cmake/run-under-wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TSLV_MINGW_PREFIX i686-w64-mingw32)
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
