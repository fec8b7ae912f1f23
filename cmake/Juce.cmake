# JUCE comes from Debian's juce-modules-source by default. Debian's build of
# JUCE disables AAX and AU, so Windows and macOS builds point CM_JUCE_SOURCE_DIR
# at an upstream JUCE 7 tree instead.

if(CM_JUCE_SOURCE_DIR)
    add_subdirectory("${CM_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    # Debian's package accepts only its own exact version, so none is asked for.
    find_package(JUCE CONFIG REQUIRED)
endif()

set(CM_WITH_AAX OFF)
if(CM_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${CM_AAX_SDK_PATH}")
    set(CM_WITH_AAX ON)
endif()
