# cmake/mingw-w64-x86_64.cmake - cross-builds kolv.exe, kolvinst.exe and the tests
# for 64-bit Windows with the mingw-w64 compiler of the posix thread flavour (its
# std::thread serves the workers); the tests run under wine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KOLV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOLV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KOLV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(KOLV_WINE NAMES wine wine64)
if(KOLV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KOLV_WINE})
endif()
# The programs carry the compiler's run-time libraries, so that they run alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
