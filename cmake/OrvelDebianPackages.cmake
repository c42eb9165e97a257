# The Debian packages, one per install component, made by `cpack -G DEB` in a packaging
# tree (OrvelDebianTree.cmake): each with its synopsis and description
# (packaging/debian/<package>.description, the first line the synopsis), its copyright
# and changelog in /usr/share/doc/<package>, its binaries stripped and their debug
# information in <package>-dbgsym, and the dependencies that its binaries need
# (dpkg-shlibdeps). Any other tree has the target `deb`, which makes them in a packaging
# tree of its own, build/debian. Included last, once every install rule is known.

if(NOT ORVEL_DEBIAN_PACKAGES)
    add_custom_target(deb
        COMMAND ${CMAKE_COMMAND}
                -DORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                -DORVEL_PACKAGE_TREE=${CMAKE_BINARY_DIR}/debian
                "-DORVEL_DEBIAN_MAINTAINER=${ORVEL_DEBIAN_MAINTAINER}"
                -DORVEL_PYTHON=$CACHE{ORVEL_PYTHON}
                -DORVEL_SIMULATOR=$CACHE{ORVEL_SIMULATOR}
                -DPython3_EXECUTABLE=${Python3_EXECUTABLE}
                -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                -P ${PROJECT_SOURCE_DIR}/cmake/OrvelMakeDebianPackages.cmake
        USES_TERMINAL VERBATIM
        COMMENT "Debian packages, from the Release tree build/debian")
    # cpack in this tree would package a build that is no packaging tree.
    file(WRITE ${CMAKE_BINARY_DIR}/CPackConfig.cmake
         "message(FATAL_ERROR \"The Debian packages come from a Release tree of their own: "
         "cmake --build ${CMAKE_BINARY_DIR} --target deb\")\n")
    return()
endif()

set(ORVEL_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(ORVEL_DEBIAN_SOURCE orvelpi)

# Component, package, section.
set(ORVEL_DEBIAN_PACKAGE_ROWS
    "Development liborvelpi-dev libdevel"
    "Python python3-orvelpy python"
    "Simulator orvelsim devel"
    "Tool orvel electronics")

# The changelog's latest entry is the version being packaged.
file(STRINGS ${ORVEL_DEBIAN_DIR}/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^${ORVEL_DEBIAN_SOURCE} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog begins \"${latest}\": give version "
                        "${PROJECT_VERSION} of ${ORVEL_DEBIAN_SOURCE} an entry first")
endif()
set(doc ${CMAKE_BINARY_DIR}/debian-doc)
configure_file(${ORVEL_DEBIAN_DIR}/changelog ${doc}/changelog @ONLY)
find_program(ORVEL_GZIP gzip REQUIRED)
execute_process(COMMAND ${ORVEL_GZIP} -9 --no-name --stdout ${doc}/changelog
                OUTPUT_FILE ${doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

get_cmake_property(components COMPONENTS)
set(packaged "")
foreach(row ${ORVEL_DEBIAN_PACKAGE_ROWS})
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 component)
    list(GET row 1 package)
    list(GET row 2 section)
    list(APPEND packaged ${component})
    if(NOT component IN_LIST components)
        continue()
    endif()
    string(TOUPPER ${component} key)
    set(CPACK_DEBIAN_${key}_PACKAGE_NAME ${package})
    set(CPACK_DEBIAN_${key}_PACKAGE_SECTION ${section})
    file(READ ${ORVEL_DEBIAN_DIR}/${package}.description CPACK_DEBIAN_${key}_DESCRIPTION)
    install(FILES ${ORVEL_DEBIAN_DIR}/copyright ${doc}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
foreach(component ${components})
    if(NOT component IN_LIST packaged)
        message(FATAL_ERROR "Install component ${component} belongs to no Debian package: "
                            "give it a row in cmake/OrvelDebianPackages.cmake")
    endif()
endforeach()

# The module is built for one interpreter's ABI.
math(EXPR ORVEL_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${ORVEL_PYTHON_NEXT_MINOR})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libc6-dev")
# The orvelsim command is a Python program.
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_DEPENDS "python3")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVEL_DEBIAN_SOURCE})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${ORVEL_DEBIAN_SOURCE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVEL_MAINTAINER_FIELD}")
# CPack installs with DESTDIR and the prefix /usr, so that the Python files land in
# Debian's own module directory.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/OrvelDebugPackages.cmake)
include(CPack)
