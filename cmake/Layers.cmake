# The subsystems as libraries, and the dependencies between them that the
# build holds them to.
#
# Each folder of Sources is a layer: discovery (plain C++, cm_discovery),
# core, link, editor, and plugin, the entry unit that wires them together.
# A layer declares the layers it uses; a file of a layer may include headers
# of its own layer and of those alone, and discovery none of JUCE's. Every
# build checks the includes of every layer's files before it compiles any of
# them (cmake/LayerIncludes.cmake), and fails on one that breaks the rule.
# The core knows neither the links nor the editor: the entry unit gives the
# processor its registry and its editor (core/PluginWiring.h).

include("${CMAKE_CURRENT_LIST_DIR}/LayerIncludes.cmake")

# The layers declared so far, as "layer=used,used" entries.
set_property(GLOBAL PROPERTY cm_layer_rules "")
set_property(GLOBAL PROPERTY cm_layer_files "")

# Declares that the files of the folder Sources/<layer> may use the given
# layers, and none of JUCE when WITHOUT_JUCE is given.
function(cm_declare_layer layer)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "WITHOUT_JUCE" "" "USES")
    string(REPLACE ";" "," used "${ARG_USES}")
    set(rule "${layer}=${used}")
    if(ARG_WITHOUT_JUCE)
        string(APPEND rule "=nojuce")
    endif()
    set_property(GLOBAL APPEND PROPERTY cm_layer_rules "${rule}")

    file(GLOB files CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/Sources/${layer}/*.h" "${CMAKE_SOURCE_DIR}/Sources/${layer}/*.cpp")
    set_property(GLOBAL APPEND PROPERTY cm_layer_files ${files})
endfunction()

# An object library of the plug-in's code, compiled as JUCE's plug-in code
# is, with our warnings and JUCE's headers as system headers.
function(cm_add_layer_objects target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;SOURCES")
    add_library(${target} OBJECT ${ARG_SOURCES})
    # A host may load this plug-in beside another build of it; nothing of ours
    # may be exported for the other one to bind to.
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/Sources")
    target_include_directories(${target} SYSTEM PUBLIC
        "$<TARGET_PROPERTY:CorvanthRuvirev,INCLUDE_DIRECTORIES>")
    target_compile_definitions(${target} PUBLIC
        "$<TARGET_PROPERTY:CorvanthRuvirev,COMPILE_DEFINITIONS>")
    target_link_libraries(${target} PRIVATE cm_warnings)
    add_dependencies(${target} cm_layer_includes)

    foreach(used IN LISTS ARG_USES)
        target_link_libraries(${target} PUBLIC cm_${used})
    endforeach()
endfunction()

# One layer of the plug-in's code: an object library, cm_<layer>, whose
# objects go into the shipped formats' shared code and into the library that
# tests, benchmarks and tools link (cm_plugin_library). VST3_SOURCES use the
# VST3 SDK's code, which only JUCE's VST3 wrapper compiles: they go into the
# VST3 module alone, as cm_<layer>_vst3.
function(cm_add_layer layer)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;SOURCES;VST3_SOURCES")
    cm_declare_layer(${layer} USES ${ARG_USES})

    set(target cm_${layer})
    cm_add_layer_objects(${target} USES ${ARG_USES} SOURCES ${ARG_SOURCES})

    if(ARG_VST3_SOURCES)
        cm_add_layer_objects(${target}_vst3 USES ${ARG_USES} SOURCES ${ARG_VST3_SOURCES})
        # The SDK's headers ask for its build kind, which JUCE's wrapper gives so.
        target_compile_definitions(${target}_vst3 PRIVATE DEVELOPMENT=0)
        target_sources(CorvanthRuvirev_VST3 PRIVATE $<TARGET_OBJECTS:${target}_vst3>)
    endif()

    # The first layer makes the precompiled JUCE headers that the others take.
    if(cm_precompile_juce_headers)
        get_property(owner GLOBAL PROPERTY cm_precompiled_layer)
        if(owner)
            target_precompile_headers(${target} REUSE_FROM ${owner})
        else()
            target_precompile_headers(${target} PRIVATE ${cm_precompiled_juce_headers})
            set_property(GLOBAL PROPERTY cm_precompiled_layer ${target})
        endif()
    endif()

    target_sources(CorvanthRuvirev PRIVATE $<TARGET_OBJECTS:${target}>)
    target_sources(cm_hosting_shared_code PRIVATE $<TARGET_OBJECTS:${target}>)
    set_property(GLOBAL APPEND PROPERTY cm_plugin_layers ${target})
endfunction()

# Checks every declared layer's includes at configure time, and again at each
# build in which a layer's file changed; every layer compiles after it.
function(cm_check_layers)
    get_property(rules GLOBAL PROPERTY cm_layer_rules)
    get_property(files GLOBAL PROPERTY cm_layer_files)

    cm_check_layer_includes("${CMAKE_SOURCE_DIR}/Sources" "${rules}" violations)
    if(violations)
        string(REPLACE ";" "\n  " listed "${violations}")
        message(FATAL_ERROR "A layer includes what it may not use:\n  ${listed}")
    endif()

    string(REPLACE ";" "|" rules_argument "${rules}")
    set(stamp "${CMAKE_BINARY_DIR}/layer_includes.checked")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DCM_LAYER_ROOT=${CMAKE_SOURCE_DIR}/Sources" "-DCM_LAYER_RULES=${rules_argument}"
                -P "${CMAKE_SOURCE_DIR}/cmake/LayerIncludes.cmake"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/LayerIncludes.cmake"
        COMMENT "Checking what each layer includes"
        VERBATIM)
    add_custom_target(cm_layer_includes_checked DEPENDS "${stamp}")
    add_dependencies(cm_layer_includes cm_layer_includes_checked)
endfunction()

# What every layer waits for; cm_check_layers gives it the check.
add_custom_target(cm_layer_includes)
