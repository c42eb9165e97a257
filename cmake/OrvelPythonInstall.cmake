# Python files (the OrvelPy module, orvelsim.py) are installed where the interpreter they
# are built for finds modules under the install prefix. That place depends on the prefix,
# which is known only when installing (cmake --install --prefix P, or /usr when CPack
# packages), so python_site_dir.py chooses it then, unless ORVEL_PYTHON_INSTALL_DIR names
# it (relative to the prefix, or absolute).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVEL_PYTHON_INSTALL_DIR "" CACHE STRING
    "Python module directory (empty: where the interpreter looks under the install prefix)")

# The install-time code that sets orvel_python_dir to that directory, absolute.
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
    get_filename_component(orvel_python_dir "${orvel_python_dir}" ABSOLUTE
                           BASE_DIR "${CMAKE_INSTALL_PREFIX}")
]] ORVEL_PYTHON_DIR_CODE @ONLY)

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
    string(CONFIGURE [[
        @ORVEL_PYTHON_DIR_CODE@
        file(INSTALL @files@ DESTINATION "${orvel_python_dir}/@subdirectory@"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    ]] code @ONLY)
    install(CODE "${code}" COMPONENT ${component})
endfunction()

# orvel_install_python_program(COMPONENT TEMPLATE NAME [VARIABLES VAR...]): installs
# bin/NAME, a Python program made from TEMPLATE when installing. In the template,
# @ORVEL_PYTHON@ becomes the interpreter that the modules are built for,
# @ORVEL_PYTHON_DIR@ their directory relative to the prefix, and each @VAR@ the value that
# VAR has where the function is called.
function(orvel_install_python_program component template name)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "VARIABLES")
    set(values "")
    foreach(variable ${arg_VARIABLES})
        string(APPEND values "set(${variable} \"${${variable}}\")\n")
    endforeach()
    set(made ${CMAKE_CURRENT_BINARY_DIR}/${name}.installed)
    string(CONFIGURE [[
        @ORVEL_PYTHON_DIR_CODE@
        file(RELATIVE_PATH ORVEL_PYTHON_DIR "${CMAKE_INSTALL_PREFIX}" "${orvel_python_dir}")
        set(ORVEL_PYTHON "@Python3_EXECUTABLE@")
        @values@
        configure_file("@template@" "@made@" @ONLY)
        file(INSTALL "@made@" DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@"
             RENAME "@name@"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
    ]] code @ONLY)
    install(CODE "${code}" COMPONENT ${component})
endfunction()
