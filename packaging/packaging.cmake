# Read by cpack before it builds each package. An installed Velbo looks for
# its carry sound in the data folder fixed when the build was configured; a
# package whose files land elsewhere would install a program that never finds
# its sound, so such a package is not built at all.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(expected "${CPACK_PACKAGING_INSTALL_PREFIX}/share/velbo")
    if(NOT CPACK_VELBO_DATA_DIR STREQUAL expected)
        message(FATAL_ERROR
            "This build looks for its data in ${CPACK_VELBO_DATA_DIR}, but the "
            "package installs it in ${expected}. Configure a build for packaging "
            "with -DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}.")
    endif()
endif()
