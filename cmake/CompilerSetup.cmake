# Compiler launcher, warnings and sanitizers shared by every target of the project.

find_program(CM_CCACHE_PROGRAM ccache)
if(CM_CCACHE_PROGRAM)
    # Build directories under the source tree share cache entries: paths are
    # hashed relative to the source root and the working directory is ignored.
    set(CMAKE_C_COMPILER_LAUNCHER
        "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CM_CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

if(CM_SANITIZERS)
    string(REPLACE ";" "," cm_sanitizer_list "${CM_SANITIZERS}")
    add_compile_options(-fsanitize=${cm_sanitizer_list} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${cm_sanitizer_list})
    if(cm_sanitizer_list MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# Warnings for the project's own code; JUCE's modules keep their own settings.
add_library(cm_warnings INTERFACE)
if(MSVC)
    target_compile_options(cm_warnings INTERFACE /W4)
else()
    target_compile_options(cm_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
        -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
        -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
endif()
