# Runs the layer check over small trees, one for each case: a layer that
# includes what it declares passes, and one that includes another layer's
# header, JUCE where it must do without, or a path out of its folder fails,
# naming the file and the header; so does a folder that is no declared layer.
cmake_minimum_required(VERSION 3.22)

set(rules "discovery==nojuce|core=discovery|link=core,discovery|editor=core,link")

# Each case: a name, the file written (layer/file), the line it holds, and
# what the check must print, or "" when it must pass.
set(cases
    "uses_what_it_declares|link/Uses.cpp|#include \"core/Board.h\"|"
    "includes_beside_itself|editor/Uses.cpp|#include \"EditorResources.h\"|"
    "includes_the_system|discovery/Uses.cpp|#include <vector>|"
    "core_reaches_up|core/Reaches.cpp|#include \"link/CController.h\"|core/Reaches.cpp includes link/CController.h: core may use only core, discovery"
    "link_reaches_the_editor|link/Reaches.h|#  include <editor/CPluginEditor.h>|link/Reaches.h includes editor/CPluginEditor.h: link may use only link, core, discovery"
    "discovery_takes_juce|discovery/Reaches.cpp|#include <juce_core/juce_core.h>|discovery/Reaches.cpp includes juce_core/juce_core.h: discovery is plain C++, without JUCE"
    "climbs_out|link/Climbs.cpp|#include \"../editor/Palette.h\"|link/Climbs.cpp includes ../editor/Palette.h: climbs out of its folder"
    "undeclared_folder|session/Relay.cpp|#include \"core/Board.h\"|session/ is no declared layer")

set(failures 0)

foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 file)
    list(GET fields 2 line)
    list(LENGTH fields count)
    set(expected "")
    if(count GREATER 3)
        list(GET fields 3 expected)
    endif()

    set(tree "${CM_WORK_DIR}/${name}")
    file(REMOVE_RECURSE "${tree}")
    foreach(layer IN ITEMS discovery core link editor)
        file(MAKE_DIRECTORY "${tree}/${layer}")
    endforeach()
    file(WRITE "${tree}/core/Board.h" "#pragma once\n#include \"core/ChangeCode.h\"\n")
    file(WRITE "${tree}/${file}" "#pragma once\n${line}\n")

    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DCM_LAYER_ROOT=${tree}" "-DCM_LAYER_RULES=${rules}" -P "${CM_LAYER_CHECK}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

    if(expected STREQUAL "")
        if(NOT result EQUAL 0)
            message(SEND_ERROR "${name}: refused what its layer may include:\n${output}")
            math(EXPR failures "${failures} + 1")
        endif()
    else()
        string(FIND "${output}" "${expected}" found)
        if(result EQUAL 0 OR found EQUAL -1)
            message(SEND_ERROR "${name}: expected a failure naming \"${expected}\", got ${result}:\n${output}")
            math(EXPR failures "${failures} + 1")
        endif()
    endif()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
