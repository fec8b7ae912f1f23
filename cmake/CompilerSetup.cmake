# Compiler launcher, warnings and sanitizers shared by every target of the project.

find_program(CM_CCACHE_PROGRAM ccache)
if(CM_CCACHE_PROGRAM)
    # Build directories under the source tree share cache entries: paths are
    # hashed relative to the source root and the working directory is ignored.
    # The cache takes units that use a precompiled header only when it need
    # not tell which macros and time macros the header's text uses; it keeps
    # the header's hash by its file, which it would otherwise read again, a
    # few hundred megabytes, for every unit.
    set(CMAKE_C_COMPILER_LAUNCHER
        "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_INODECACHE=1 "${CM_CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

set(CM_DEBUG_INFO full CACHE STRING
    "Debug information of RelWithDebInfo builds: full, or lines (line tables only, which backtraces and sanitizer reports need; builds faster and smaller)")
set_property(CACHE CM_DEBUG_INFO PROPERTY STRINGS full lines)
if(CM_DEBUG_INFO STREQUAL "lines")
    foreach(cm_language C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${cm_language}_FLAGS_RELWITHDEBINFO
            "${CMAKE_${cm_language}_FLAGS_RELWITHDEBINFO}")
    endforeach()
elseif(NOT CM_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "CM_DEBUG_INFO must be full or lines")
endif()

set(cm_sanitizer_compile_options)
if(CM_SANITIZERS)
    string(REPLACE ";" "," cm_sanitizer_list "${CM_SANITIZERS}")
    # -O1, as the sanitizers' own documentation advises: their checks are the
    # same, and our code compiles a quarter faster under them than at -O2.
    list(APPEND cm_sanitizer_compile_options -fsanitize=${cm_sanitizer_list} -fno-omit-frame-pointer -O1)
    if(cm_sanitizer_list MATCHES "undefined")
        list(APPEND cm_sanitizer_compile_options -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${cm_sanitizer_compile_options})
    add_link_options(-fsanitize=${cm_sanitizer_list})
endif()

# Compiles the JUCE modules of the given targets as the normal build does:
# AddressSanitizer and UndefinedBehaviorSanitizer watch our code and the tests,
# and each JUCE unit is then the very compilation of the normal build, which the
# compiler cache serves instead of compiling JUCE once more, instrumented. The
# sanitizers' allocator and leak check still see every allocation of the
# process. ThreadSanitizer must see JUCE's own locks and atomics to judge our
# accesses, so under it JUCE stays instrumented.
function(cm_compile_juce_uninstrumented)
    if(NOT cm_sanitizer_compile_options OR CM_SANITIZERS MATCHES "thread")
        return()
    endif()
    foreach(target IN LISTS ARGN)
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(options)
            list(REMOVE_ITEM options ${cm_sanitizer_compile_options})
            set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
        endif()
    endforeach()
endfunction()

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
