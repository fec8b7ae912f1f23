# What a user installs: where each shipped file lands, and the packages made
# from that layout. Tools/package.sh builds them all into one folder.
#
# Linux: CPack makes a Debian package that installs under /usr, and a tarball
# with the same files under a folder of its own for other distributions.
# Windows (the MinGW build): cm_windows_packages stages the same plug-in and
# Standalone, stripped, and makes an NSIS installer and a zip of the stage.
#
# Every name and version here comes from the project's version (CMakeLists.txt)
# and cmake/Plugin.cmake.

# The version users know: the module's version text without its date field
# (2.0.1.20231219 ships as 2.0.1); the date heads the release's changelog entry.
set(CM_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CM_PACKAGE_NAME corvanth-ruvirev)
set(CM_PACKAGE_VENDOR Brenlow)
set(CM_PACKAGE_HOMEPAGE "https://brenlow.example")
set(CM_PACKAGE_CONTACT "Brenlow <support@brenlow.example>")
set(cm_packaging_sources "${CMAKE_SOURCE_DIR}/Resources/packaging")
set(cm_packaging_build "${CMAKE_BINARY_DIR}/packaging")
set(cm_vst3_bundle_name "${CM_PLUGIN_NAME}.vst3")

# A plug-in module is loaded, never run: no execute bit.
set(cm_module_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Installs the VST3 bundle into destination/<name>.vst3: the module as a
# target (so that a stripped install strips it), the rest of the bundle as it
# was built, but for the files that module_pattern matches (the module).
function(cm_install_vst3_bundle destination architecture_folder module_pattern)
    set(bundle "${destination}/${cm_vst3_bundle_name}")
    install(TARGETS CorvanthRuvirev_VST3
        LIBRARY DESTINATION "${bundle}/Contents/${architecture_folder}" PERMISSIONS ${cm_module_permissions})
    get_target_property(built_bundle CorvanthRuvirev_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    install(DIRECTORY "${built_bundle}/" DESTINATION "${bundle}"
        PATTERN "${module_pattern}" EXCLUDE)
endfunction()

if(WIN32)
    set(cm_package_file_name "${CM_PACKAGE_NAME}-${CM_PACKAGE_VERSION}-windows-x86_64")

    cm_install_vst3_bundle(. x86_64-win "${cm_vst3_bundle_name}")
    install(TARGETS CorvanthRuvirev_Standalone RUNTIME DESTINATION .)
    configure_file("${cm_packaging_sources}/README-windows.txt" "${cm_packaging_build}/README.txt" @ONLY)
    install(FILES "${cm_packaging_build}/README.txt" "${CMAKE_SOURCE_DIR}/CHANGELOG.md" DESTINATION .)
    install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

    string(REPLACE "," "." CM_MODULE_FILE_VERSION_DOTS "${CM_MODULE_FILE_VERSION}")
    configure_file("${cm_packaging_sources}/installer.nsi.in" "${cm_packaging_build}/installer.nsi" @ONLY)

    find_program(CM_MAKENSIS makensis)
    if(NOT CM_MAKENSIS)
        set(CM_MAKENSIS makensis)
    endif()

    set(stage "${cm_packaging_build}/stage/${cm_package_file_name}")
    set(packages "${CMAKE_BINARY_DIR}/packages")
    add_custom_target(cm_windows_packages
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${cm_packaging_build}/stage"
        COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --config "$<CONFIG>" --prefix "${stage}" --strip
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${packages}"
        COMMAND "${CM_MAKENSIS}" -V2 "-DSTAGE=${stage}" "-DOUTFILE=${packages}/${cm_package_file_name}-setup.exe"
                "${cm_packaging_build}/installer.nsi"
        COMMAND "${CMAKE_COMMAND}" -E rm -f "${packages}/${cm_package_file_name}.zip"
        COMMAND "${CMAKE_COMMAND}" -E chdir "${cm_packaging_build}/stage"
                "${CMAKE_COMMAND}" -E tar cf "${packages}/${cm_package_file_name}.zip" --format=zip "${cm_package_file_name}"
        COMMENT "Making the Windows installer and zip in ${packages}"
        VERBATIM)
    add_dependencies(cm_windows_packages CorvanthRuvirev_VST3 CorvanthRuvirev_Standalone)
    return()
endif()

# Linux. Paths are relative to the package's prefix: /usr in the Debian
# package, the tarball's own folder in the tarball.
set(cm_doc_folder "share/doc/${CM_PACKAGE_NAME}")
cm_install_vst3_bundle(lib/vst3 x86_64-linux "*.so")

# The LV2 bundle: the module as a target, the manifest and descriptions beside it.
install(TARGETS CorvanthRuvirev_LV2
    LIBRARY DESTINATION "lib/lv2/${CM_PLUGIN_NAME}.lv2" PERMISSIONS ${cm_module_permissions})
install(DIRECTORY "$<TARGET_FILE_DIR:CorvanthRuvirev_LV2>/" DESTINATION "lib/lv2/${CM_PLUGIN_NAME}.lv2"
    PATTERN "*.so" EXCLUDE)

install(TARGETS CorvanthRuvirev_Standalone cm_renderer_standin RUNTIME DESTINATION bin)
install(FILES "${cm_packaging_sources}/${CM_PACKAGE_NAME}.desktop" DESTINATION share/applications)

# Manual pages and the Debian changelog are shipped compressed as Debian wants
# them: gzip -9n, no name or time stamp inside.
function(cm_gzip_for_debian source compressed)
    execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${compressed}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(WARNING "gzip could not compress ${source}; the packages cannot be made")
    endif()
endfunction()

file(MAKE_DIRECTORY "${cm_packaging_build}")
foreach(program "${CM_PLUGIN_NAME}" cm_renderer_standin)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${cm_packaging_sources}/${program}.1")
    cm_gzip_for_debian("${cm_packaging_sources}/${program}.1" "${cm_packaging_build}/${program}.1.gz")
    install(FILES "${cm_packaging_build}/${program}.1.gz" DESTINATION share/man/man1)
endforeach()
install(FILES "${cm_packaging_sources}/Icon.png"
    DESTINATION share/icons/hicolor/256x256/apps RENAME "${CM_PACKAGE_NAME}.png")

# Debian's documentation files, in the Debian package only: the copyright
# notice in its machine-readable form and the changelog in Debian's format
# (both refer to the licence text every Debian system has), and the README.
set(cm_debian_changelog "${cm_packaging_build}/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_SOURCE_DIR}/Tools/changelog.py")
execute_process(
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/Tools/changelog.py" debian "${CMAKE_SOURCE_DIR}/CHANGELOG.md"
            "${CM_PACKAGE_NAME}" "${CM_PACKAGE_CONTACT}"
    OUTPUT_FILE "${cm_debian_changelog}"
    RESULT_VARIABLE cm_changelog_result)
if(cm_changelog_result EQUAL 0)
    cm_gzip_for_debian("${cm_debian_changelog}" "${cm_debian_changelog}.gz")
else()
    # The build goes on; the Debian package cannot be made without it.
    file(REMOVE "${cm_debian_changelog}.gz")
    message(WARNING "CHANGELOG.md could not be read as a Debian changelog; the Debian package cannot be made")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${cm_debian_changelog}.gz" "${cm_packaging_sources}/copyright"
    DESTINATION "${cm_doc_folder}" COMPONENT debian EXCLUDE_FROM_ALL)

# The tarball's own README, the licence and the changelog at its top.
configure_file("${cm_packaging_sources}/README-linux.txt" "${cm_packaging_build}/README.txt" @ONLY)
install(FILES "${cm_packaging_build}/README.txt" "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/CHANGELOG.md"
    DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME "${CM_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${CM_PACKAGE_VENDOR}")
set(CPACK_PACKAGE_VERSION "${CM_PACKAGE_VERSION}")
set(CPACK_PACKAGE_CONTACT "${CM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_FILE_NAME "${CM_PACKAGE_NAME}-${CM_PACKAGE_VERSION}-linux-x86_64")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Per generator: which documentation each package carries, and the tarball's
# prefix (cmake/PackagingPerGenerator.cmake).
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/PackagingPerGenerator.cmake")

set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CM_PACKAGE_HOMEPAGE}")
# The dependencies are what the programs and modules link, as dpkg-shlibdeps
# finds them, and the X11 libraries that JUCE loads when it opens a window,
# which no link names (the screen saver's only to keep it off, so recommended).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libxss1)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "audio plug-in linking a DAW track to a Corvanth-Ruvirev renderer object
An audio plug-in by Brenlow, as VST3, LV2 and a program of its own, that links
a track of a digital audio workstation to one sound object of the
Corvanth-Ruvirev spatial-audio renderer. Its 24 values are automatable host
parameters; changes reach the renderer over OSC within 50 ms and what the
renderer reports moves them back. It finds the renderer on the local network
by multicast DNS service discovery, and can speak ADM-OSC to other object
renderers and controllers.
.
The package includes cm_renderer_standin, a stand-in for the renderer to try
the plug-in without one.")

include(CPack)
