# A packaging tree (ORVEL_DEBIAN_PACKAGES=ON) is the build that the Debian packages are
# made from: a Release build installed under /usr, compiled with Debian's build flags
# (dpkg-buildflags: hardening, and -g for the debug-symbol packages), whose packages name
# their maintainer. `cmake --build build --target deb` configures one of its own in
# build/debian; included before any target is defined.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
elseif(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "Debian packages install under /usr, not ${CMAKE_INSTALL_PREFIX}")
endif()
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release)
elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    message(FATAL_ERROR "Debian packages come from a Release build, not ${CMAKE_BUILD_TYPE}")
endif()

# The maintainer: ORVEL_DEBIAN_MAINTAINER, else Debian's own DEBFULLNAME and DEBEMAIL
# (as dch takes them). The packages are not made without one.
set(ORVEL_MAINTAINER_FIELD "${ORVEL_DEBIAN_MAINTAINER}")
if(NOT ORVEL_MAINTAINER_FIELD AND DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(ORVEL_MAINTAINER_FIELD "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
if(NOT ORVEL_MAINTAINER_FIELD)
    message(FATAL_ERROR
        "The Debian packages need their maintainer: configure with "
        "-DORVEL_DEBIAN_MAINTAINER=\"Full Name <address>\", or set DEBFULLNAME and DEBEMAIL")
endif()
if(NOT ORVEL_MAINTAINER_FIELD MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
    message(FATAL_ERROR "The maintainer \"${ORVEL_MAINTAINER_FIELD}\" is not of the form "
                        "\"Full Name <address>\"")
endif()

find_program(ORVEL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(flags CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(COMMAND ${ORVEL_DPKG_BUILDFLAGS} --get ${flags}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE ORVEL_DEBIAN_${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_C_FLAGS " ${ORVEL_DEBIAN_CPPFLAGS} ${ORVEL_DEBIAN_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${ORVEL_DEBIAN_CPPFLAGS} ${ORVEL_DEBIAN_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ORVEL_DEBIAN_LDFLAGS}")
endforeach()
