# Read by cpack once for each package it makes (CPACK_PROJECT_CONFIG_FILE in
# cmake/Packaging.cmake). The shipped files are the same in both; the Debian
# package adds Debian's documentation files under /usr, the tarball its own
# README, the licence and the changelog, with everything in a folder of its own.

list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 cm_build_directory)
list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 cm_project_name)

if(CPACK_GENERATOR STREQUAL "DEB")
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${cm_build_directory}" "${cm_project_name}" debian /)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${cm_build_directory}" "${cm_project_name}" tarball /)
endif()
