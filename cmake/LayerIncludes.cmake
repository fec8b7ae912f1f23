# What each layer of Sources includes, against what it may use.
#
# A rule reads "layer=used,used" or "layer=used,used=nojuce": the files of
# <root>/<layer> may include "<layer>/..." and "<used>/...", headers beside
# them without a folder (generated ones, such as the editor's resources) and
# the system's and JUCE's headers, except that a layer marked nojuce includes
# none of JUCE's. An include that climbs out of its folder ("../") names no
# layer, and is refused as well, and so is a folder of the root that is no
# declared layer.
#
# Included, it defines cm_check_layer_includes. Run as a script
#     cmake -DCM_LAYER_ROOT=<root> "-DCM_LAYER_RULES=<rule>|<rule>|..." -P LayerIncludes.cmake
# it prints each include that breaks a rule and fails when there is one.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.22)
endif()

# Sets out_var to one line for each include under root that breaks its
# layer's rule, "<layer>/<file> includes <header>: <why>".
function(cm_check_layer_includes root rules out_var)
    set(layers)
    foreach(rule IN LISTS rules)
        string(REPLACE "=" ";" parts "${rule}")
        list(GET parts 0 layer)
        list(APPEND layers ${layer})
    endforeach()

    set(violations)

    # Every folder of the root is a layer that says what it uses.
    file(GLOB entries LIST_DIRECTORIES true "${root}/*")
    foreach(entry IN LISTS entries)
        get_filename_component(folder "${entry}" NAME)
        if(IS_DIRECTORY "${entry}" AND NOT folder IN_LIST layers)
            list(APPEND violations "${folder}/ is no declared layer: declare what it uses (cm_add_layer, cm_declare_layer)")
        endif()
    endforeach()

    foreach(rule IN LISTS rules)
        string(REPLACE "=" ";" parts "${rule}")
        list(LENGTH parts count)
        list(GET parts 0 layer)
        set(allowed ${layer})
        if(count GREATER 1)
            list(GET parts 1 used)
            string(REPLACE "," ";" used "${used}")
            list(APPEND allowed ${used})
        endif()
        set(without_juce OFF)
        if(count GREATER 2)
            set(without_juce ON)
        endif()

        file(GLOB files "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
        foreach(file IN LISTS files)
            get_filename_component(name "${file}" NAME)
            file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
            foreach(line IN LISTS lines)
                if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
                    continue()
                endif()
                set(header "${CMAKE_MATCH_1}")
                set(why "")

                if(header MATCHES "(^|/)\\.\\.(/|$)")
                    set(why "climbs out of its folder")
                elseif(without_juce AND header MATCHES "^juce_")
                    set(why "${layer} is plain C++, without JUCE")
                elseif(header MATCHES "^([^/]+)/")
                    set(first "${CMAKE_MATCH_1}")
                    if(first IN_LIST layers AND NOT first IN_LIST allowed)
                        string(REPLACE ";" ", " listed "${allowed}")
                        set(why "${layer} may use only ${listed}")
                    endif()
                endif()

                if(why)
                    list(APPEND violations "${layer}/${name} includes ${header}: ${why}")
                endif()
            endforeach()
        endforeach()
    endforeach()

    set(${out_var} "${violations}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DEFINED CM_LAYER_ROOT OR NOT DEFINED CM_LAYER_RULES)
        message(FATAL_ERROR "usage: cmake -DCM_LAYER_ROOT=<root> -DCM_LAYER_RULES=<rules> -P LayerIncludes.cmake")
    endif()
    string(REPLACE "|" ";" rules "${CM_LAYER_RULES}")
    cm_check_layer_includes("${CM_LAYER_ROOT}" "${rules}" violations)
    if(violations)
        string(REPLACE ";" "\n  " listed "${violations}")
        message(FATAL_ERROR "A layer includes what it may not use:\n  ${listed}")
    endif()
endif()
