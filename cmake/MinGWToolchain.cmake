# Cross-building for 64-bit Windows on Debian with MinGW-w64 (the POSIX-threads
# flavour of g++-mingw-w64-x86-64-posix, so that std::thread works). Used by
# Tools/build-windows.sh; the tools that JUCE's build runs (juceaide) stay the
# native ones.
#
# CM_WINDOWS_DEPENDENCIES names a prefix with the libraries built for Windows
# that Debian has no MinGW package of (GoogleTest, libpng, libjpeg-turbo).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(cm_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${cm_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${cm_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${cm_mingw_triple}-windres)

# Try-compiles read this file again; they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CM_WINDOWS_DEPENDENCIES)

set(CMAKE_FIND_ROOT_PATH /usr/${cm_mingw_triple} ${CM_WINDOWS_DEPENDENCIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads go into each program and module, so
# that they run under Wine, and load into a host, without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Programs built for Windows that the build or ctest runs go through wine64,
# with a Wine prefix of the build directory's own.
set(CM_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-launcher.sh" "${CM_WINE_PREFIX}")
