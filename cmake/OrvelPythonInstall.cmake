# Python files (the OrvelPy module, orvelsim.py) are installed where the interpreter they
# are built for finds modules under the install prefix. That place depends on the prefix,
# which is known only when installing (cmake --install --prefix P, or /usr when CPack
# packages), so python_site_dir.py chooses it then, unless ORVEL_PYTHON_INSTALL_DIR names
# it (relative to the prefix, or absolute).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVEL_PYTHON_INSTALL_DIR "" CACHE STRING
    "Python module directory (empty: where the interpreter looks under the install prefix)")

# orvel_install_python(COMPONENT [SUBDIRECTORY DIR] FILE...): installs the FILEs (paths or
# generator expressions such as $<TARGET_FILE:...>) into the Python module directory, or
# into its subdirectory DIR (a stub package, a distribution's metadata).
function(orvel_install_python component)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUBDIRECTORY" "")
    set(files "")
    foreach(file ${arg_UNPARSED_ARGUMENTS})
        string(APPEND files " \"${file}\"")
    endforeach()
    set(subdirectory "${arg_SUBDIRECTORY}")
    set(site_dir_script ${PROJECT_SOURCE_DIR}/cmake/python_site_dir.py)
    string(CONFIGURE [[
        set(orvel_python_dir "@ORVEL_PYTHON_INSTALL_DIR@")
        if(NOT orvel_python_dir)
            execute_process(
                COMMAND "@Python3_EXECUTABLE@" "@site_dir_script@" "${CMAKE_INSTALL_PREFIX}"
                OUTPUT_VARIABLE orvel_python_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE orvel_python_failed)
            if(orvel_python_failed)
                message(FATAL_ERROR "@Python3_EXECUTABLE@ cannot tell its module directory")
            endif()
        endif()
        get_filename_component(orvel_python_dir "${orvel_python_dir}/@subdirectory@" ABSOLUTE
                               BASE_DIR "${CMAKE_INSTALL_PREFIX}")
        file(INSTALL @files@ DESTINATION "${orvel_python_dir}"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    ]] code @ONLY)
    install(CODE "${code}" COMPONENT ${component})
endfunction()
