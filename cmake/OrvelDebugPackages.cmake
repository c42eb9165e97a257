# CPACK_POST_BUILD_SCRIPTS: completes the debug-symbol packages (<package>-dbgsym_*.ddeb)
# that CPack's DEBUGINFO option made, as Debian's own are: their md5sums name each file
# by its path in the package (CMake 3.25 writes the path of its staging directory), and
# their debug files are not executable, and their documentation is that of the package
# whose debug symbols they hold, through the symlink /usr/share/doc/<package>-dbgsym ->
# <package> (the dbgsym depends on it).

find_program(ORVEL_DPKG_DEB dpkg-deb REQUIRED)
# The packages made, before CPack copies them out of its staging directory.
set(debug_packages ${CPACK_PACKAGE_FILES})
list(FILTER debug_packages INCLUDE REGEX "-dbgsym_[^/]*\\.ddeb$")
foreach(debug_package ${debug_packages})
    get_filename_component(name ${debug_package} NAME)
    string(REGEX REPLACE "-dbgsym_.*$" "" package "${name}")
    set(root ${CPACK_TOPLEVEL_DIRECTORY}/debug-package-${package})
    file(REMOVE_RECURSE ${root})
    execute_process(COMMAND ${ORVEL_DPKG_DEB} --raw-extract ${debug_package} ${root}
                    COMMAND_ERROR_IS_FATAL ANY)

    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root}/usr ${root}/usr/*)
    set(md5sums "")
    foreach(file ${files})
        # Debug information is data, not a program.
        file(CHMOD ${root}/usr/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(MD5 ${root}/usr/${file} sum)
        string(APPEND md5sums "${sum}  usr/${file}\n")
    endforeach()
    file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

    file(MAKE_DIRECTORY ${root}/usr/share/doc)
    file(CREATE_LINK ${package} ${root}/usr/share/doc/${package}-dbgsym SYMBOLIC)

    execute_process(COMMAND ${ORVEL_DPKG_DEB} --root-owner-group -Zxz
                            --build ${root} ${debug_package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${root})
endforeach()
