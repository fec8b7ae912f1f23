# The plug-in and its identity towards hosts.
#
# Two version texts coexist on purpose: the module's version resource carries
# the project's version (CMakeLists.txt), while the processor compiles in
# CM_PROCESSOR_VERSION (the saved-state version word and the AAX package version
# come from it). Saved sessions and hosts rely on both. Each is written once,
# and the version words below are derived from them.

set(CM_PLUGIN_NAME "Corvanth-Ruvirev-v2")
set(CM_MODULE_VERSION "${PROJECT_VERSION}")
set(CM_PROCESSOR_VERSION "1.0.1.20230510")
set(CM_LV2_URI "https://brenlow.example/plugins/corvanth-ruvirev-v2")

# The AAX package version reads the processor's version text a.b.c.d as
# a * 2^24 + b * 2^16 + c * 2^8 + d.
if(NOT CM_PROCESSOR_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "CM_PROCESSOR_VERSION must be four decimal fields a.b.c.d")
endif()
math(EXPR CM_AAX_PACKAGE_VERSION
    "(${CMAKE_MATCH_1} << 24) + (${CMAKE_MATCH_2} << 16) + (${CMAKE_MATCH_3} << 8) + ${CMAKE_MATCH_4}"
    OUTPUT_FORMAT HEXADECIMAL)

# The numeric file version of the module's version resource holds 16 bits a
# field: the date field keeps its low 16 bits.
math(EXPR cm_date_field "${PROJECT_VERSION_TWEAK} & 0xFFFF")
set(CM_MODULE_FILE_VERSION
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${cm_date_field}")

set(cm_formats VST3 Standalone)
if(NOT WIN32)
    list(APPEND cm_formats LV2)
endif()
if(CM_WITH_AAX)
    list(APPEND cm_formats AAX)
endif()
if(APPLE AND CM_JUCE_SOURCE_DIR)
    list(APPEND cm_formats AU)
endif()

juce_add_plugin(CorvanthRuvirev
    PRODUCT_NAME "${CM_PLUGIN_NAME}"
    PLUGIN_NAME "${CM_PLUGIN_NAME}"
    VERSION "${CM_MODULE_VERSION}"
    COMPANY_NAME "Brenlow"
    COMPANY_WEBSITE "https://brenlow.example"
    COMPANY_EMAIL "mailto:support@brenlow.example"
    DESCRIPTION "Plug-in for cm control"
    BUNDLE_ID "com.qz.cmPlugin"
    PLUGIN_MANUFACTURER_CODE Bren
    PLUGIN_CODE dOra
    AAX_IDENTIFIER "com.qz.cmPlugin"
    AAX_CATEGORY ePlugInCategory_SoundField
    VST3_CATEGORIES Fx Spatial
    LV2URI "${CM_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${cm_formats})

# Hosts must see the object's 24 parameters and nothing else of ours.
target_compile_definitions(CorvanthRuvirev PUBLIC
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    # Debian's JUCE defines the LV2 URI as the plug-in name unless it is set here.
    "JucePlugin_LV2URI=\"${CM_LV2_URI}\""
    "CM_PROCESSOR_VERSION=\"${CM_PROCESSOR_VERSION}\"")

# JUCE derives the AAX package version from the module version; ours comes from
# the processor's version text instead.
foreach(cm_property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(cm_definitions CorvanthRuvirev ${cm_property})
    if(cm_definitions)
        list(TRANSFORM cm_definitions REPLACE "^JucePlugin_VersionCode=.*$"
            "JucePlugin_VersionCode=${CM_AAX_PACKAGE_VERSION}")
        set_target_properties(CorvanthRuvirev PROPERTIES ${cm_property} "${cm_definitions}")
    endif()
endforeach()

# JUCE's core module links Windows Sockets 1.1 (wsock32) as well as 2
# (ws2_32), and the first of the two on the command line gives every call that
# both export, such as setsockopt: 1.1 reads the option numbers of 2, which
# JUCE's code and ours are compiled with, as others (IP_MULTICAST_IF as
# IP_DONTFRAGMENT), so that an mDNS answer to the group found no interface.
# Nothing of ours or JUCE's needs 1.1.
if(WIN32)
    get_target_property(cm_juce_core_libraries juce_core INTERFACE_LINK_LIBRARIES)
    list(REMOVE_ITEM cm_juce_core_libraries wsock32)
    set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${cm_juce_core_libraries}")
endif()

target_link_libraries(CorvanthRuvirev
    PRIVATE
        juce::juce_audio_utils
        juce::juce_recommended_config_flags
    PUBLIC
        cm_discovery
        cm_transport
        cm_session)

# Most of the time a unit of ours takes to compile goes on reading JUCE's
# headers (a test unit: 5.5 s whole, 2.8 s after them precompiled). GCC reads
# them once for the plug-in's code and once for the code that uses the hosting
# build below. Only GCC's: the compiler cache keeps them apart for each build
# tree's flags and serves them in a new clone, where clang would check the
# paths and times of the clone that made them.
set(cm_precompiled_juce_headers <juce_audio_processors/juce_audio_processors.h>)
# The tests' peers speak OSC with JUCE's own classes, which the plug-in does without.
set(cm_precompiled_hosting_juce_headers ${cm_precompiled_juce_headers} <juce_osc/juce_osc.h>)
set(cm_precompile_juce_headers OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    set(cm_precompile_juce_headers ON)
endif()

# The system's own code is one library for each subsystem (cmake/Layers.cmake),
# each compiled apart from JUCE's modules, with our warnings and with JUCE's
# headers as system headers, and linked into the shared code.
include(cmake/Layers.cmake)

# Tests, benchmarks and tools need two things of JUCE that the shipped formats
# must not carry: VST3 hosting, to load the built VST3 as a host does, and modal
# loops, to pump the message loop (runDispatchLoopUntil). They link
# cm_plugin_library: the same objects of our code, compiled once, in a shared
# code of their own beside a second build of JUCE's modules with both switched
# on. The two switches only add declarations that our code cannot use (it
# compiles without them) and leave the classes it uses as they are. The few
# modules whose preprocessed text the switches leave alone come from ccache,
# which keys preprocessed text without the -D options; the others compile
# twice. Nothing builds these libraries unless something that links them is
# built. The modules are a library of their own, which the fuzzers link beside
# their instrumented copy of our code.
add_library(cm_hosting_juce STATIC EXCLUDE_FROM_ALL)
set_target_properties(cm_hosting_juce PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(cm_hosting_juce PRIVATE
    "$<TARGET_PROPERTY:CorvanthRuvirev,INCLUDE_DIRECTORIES>")
target_compile_definitions(cm_hosting_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
    PRIVATE
        "$<TARGET_PROPERTY:CorvanthRuvirev,COMPILE_DEFINITIONS>")
target_link_libraries(cm_hosting_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_osc
        juce::juce_recommended_config_flags
        # Debian's JUCE decodes images with the system's libraries, which its
        # plug-in targets link on their own.
        $<TARGET_NAME_IF_EXISTS:juce::pkgconfig_JUCE_IMG_LINUX_DEPS>)

# The layers add their objects to it (cm_add_layer).
add_library(cm_hosting_shared_code STATIC EXCLUDE_FROM_ALL)
target_link_libraries(cm_hosting_shared_code PUBLIC cm_hosting_juce cm_discovery cm_transport cm_session)

# The shared code's and the format wrappers' own units are JUCE's.
list(TRANSFORM cm_formats PREPEND CorvanthRuvirev_ OUTPUT_VARIABLE cm_format_targets)
cm_compile_juce_uninstrumented(CorvanthRuvirev cm_hosting_juce ${cm_format_targets})

# What code that uses our classes compiles with: our headers, JUCE's, and the
# hosting library's definitions; cm_plugin_library adds our code itself.
add_library(cm_plugin_headers INTERFACE)
target_include_directories(cm_plugin_headers INTERFACE "${CMAKE_SOURCE_DIR}/Sources")
target_include_directories(cm_plugin_headers SYSTEM INTERFACE
    "$<TARGET_PROPERTY:CorvanthRuvirev,INCLUDE_DIRECTORIES>")
target_compile_definitions(cm_plugin_headers INTERFACE
    "$<TARGET_PROPERTY:cm_hosting_juce,COMPILE_DEFINITIONS>")

add_library(cm_plugin_library INTERFACE)
target_link_libraries(cm_plugin_library INTERFACE cm_plugin_headers cm_hosting_shared_code)

# The JUCE headers precompiled once for every target that uses our classes.
# GCC takes a precompiled header only into units whose macros include all of
# those it was made with, defined the same, and whose code model is the same:
# it is made with cm_plugin_headers' definitions alone and our warnings (with
# -Wpedantic, GCC predefines other macros), and neither it nor the
# targets that use it ask for position-independent code (they are programs,
# or libraries linked only into programs), so that the libraries (-fPIC) and
# the programs (-fPIE) share one; GCC's default then holds for all of them.
if(cm_precompile_juce_headers)
    # CMake makes a target's precompiled header only beside a unit of the
    # target's own; this one has nothing else to compile.
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/cm_precompiled_hosting_headers.cpp" CONTENT "")
    add_library(cm_precompiled_hosting_headers OBJECT EXCLUDE_FROM_ALL
        "${CMAKE_BINARY_DIR}/cm_precompiled_hosting_headers.cpp")
    set_target_properties(cm_precompiled_hosting_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_libraries(cm_precompiled_hosting_headers PRIVATE cm_plugin_headers cm_warnings)
    target_precompile_headers(cm_precompiled_hosting_headers PRIVATE ${cm_precompiled_hosting_juce_headers})
endif()

# Compiles a target that links cm_plugin_library with the JUCE headers
# precompiled above.
function(cm_use_precompiled_juce_headers target)
    if(cm_precompile_juce_headers)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_precompile_headers(${target} REUSE_FROM cm_precompiled_hosting_headers)
    endif()
endfunction()

if(CM_WITH_AAX)
    # The control-surface page table that Pro Tools reads from the AAX package.
    target_compile_definitions(CorvanthRuvirev PUBLIC "JucePlugin_AAXPageTableFile=\"BrenlowCorvanthRuvirev.xml\"")
endif()

# Written on every platform, so that the identity tests can read it.
configure_file("${CMAKE_SOURCE_DIR}/Resources/ModuleVersion.rc.in"
    "${CMAKE_BINARY_DIR}/ModuleVersion.rc" @ONLY)

if(CM_WITH_AAX AND WIN32)
    # The Windows AAX module has its own file name and version resource.
    set_target_properties(CorvanthRuvirev_AAX PROPERTIES OUTPUT_NAME "Corvanth-Ruvirev-WIN-v2-01")
    target_sources(CorvanthRuvirev_AAX PRIVATE "${CMAKE_BINARY_DIR}/ModuleVersion.rc")
endif()
