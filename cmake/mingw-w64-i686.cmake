# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain, for
# 32-bit hosts; programs the build makes run under Wine's 32-bit side.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TSLV_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
