# cmake -P: the Debian packages, made in their own packaging tree ORVEL_PACKAGE_TREE (a
# Release build of ORVEL_SOURCE_DIR under /usr, without the tests), which is configured
# afresh with the options given here, built and packaged: the packages land in its top
# directory. The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs (by default one per
# processor).

foreach(required ORVEL_SOURCE_DIR ORVEL_PACKAGE_TREE)
    if(NOT ${required})
        message(FATAL_ERROR "OrvelMakeDebianPackages.cmake needs -D${required}=...")
    endif()
endforeach()

set(options -DORVEL_DEBIAN_PACKAGES=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
            -DORVEL_TESTS=OFF "-DORVEL_DEBIAN_MAINTAINER=${ORVEL_DEBIAN_MAINTAINER}")
foreach(passed ORVEL_PYTHON ORVEL_SIMULATOR Python3_EXECUTABLE CMAKE_C_COMPILER
               CMAKE_CXX_COMPILER)
    if(DEFINED ${passed} AND NOT "${${passed}}" STREQUAL "")
        list(APPEND options "-D${passed}=${${passed}}")
    endif()
endforeach()

if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
    include(ProcessorCount)
    ProcessorCount(jobs)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${ORVEL_SOURCE_DIR} -B ${ORVEL_PACKAGE_TREE}
                        ${options}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${ORVEL_PACKAGE_TREE} --parallel ${jobs}
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB stale ${ORVEL_PACKAGE_TREE}/*.deb ${ORVEL_PACKAGE_TREE}/*.ddeb)
if(stale)
    file(REMOVE ${stale})
endif()
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config CPackConfig.cmake
                WORKING_DIRECTORY ${ORVEL_PACKAGE_TREE}
                COMMAND_ERROR_IS_FATAL ANY)
