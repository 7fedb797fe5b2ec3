# cmake -DLLD_LINK=lld-link -DDEF=addp.def -DMACHINE=x86|x64 -DOUTPUT=addp.lib -P MsvcImportLibrary.cmake
#
# Makes the import library Microsoft's `lib /def:DEF /machine:MACHINE` makes:
# the short import form, one member per export naming the DLL and the
# function. lld-link reads the .def file as Microsoft's tools do (on x86 a
# name with its leading underscore and @N is taken as already decorated);
# LLVM 14's lib tool cannot read .def files, so lld-link writes the library
# while linking a DLL of no code, whose functions are then all missing: that
# DLL is thrown away and the warnings about its missing functions with it.
cmake_minimum_required(VERSION 3.25)
foreach(variable IN ITEMS LLD_LINK DEF MACHINE OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "MsvcImportLibrary.cmake: -D${variable}= is missing")
    endif()
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
set(scratch "${output_dir}/msvc-import-library")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
file(REMOVE "${OUTPUT}")
execute_process(
    COMMAND "${LLD_LINK}" /nologo /dll /noentry /nodefaultlib /machine:${MACHINE}
            "/def:${DEF}" "/out:${scratch}/unused.dll" "/implib:${OUTPUT}" /force:unresolved
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
file(REMOVE_RECURSE "${scratch}")
if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
    message(FATAL_ERROR "lld-link could not write ${OUTPUT} from ${DEF}:\n${output}")
endif()
