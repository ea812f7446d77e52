# Cross-build for 32-bit Windows (i686) with Debian's mingw-w64.
set(ZEPHR_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
