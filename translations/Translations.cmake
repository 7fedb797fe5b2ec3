# The programs' English translations: Qt Linguist .ts files kept here, turned
# into .qm files by lrelease at build time and carried inside the program as
# resources under ":/i18n" (ui::installLanguage loads them from there).
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(KAVREL_TRANSLATIONS_DIR ${CMAKE_CURRENT_LIST_DIR})
# The folders whose texts each program shows (its own and the shared ui layer).
set(KAVREL_TEXT_SOURCES_kavrelmanager manager/console manager/resources ui)
set(KAVREL_TEXT_SOURCES_ostrimdevicewiz wizard/pages wizard/resources ui)

# kavrel_add_translation(TARGET PROGRAM): builds PROGRAM_en.qm from its .ts
# file into TARGET's resources, and adds a target update_translations_PROGRAM
# that refreshes the .ts file from the sources with lupdate.
function(kavrel_add_translation target program)
    set(ts ${KAVREL_TRANSLATIONS_DIR}/${program}_en.ts)
    qt_add_lrelease(${target} TS_FILES ${ts} OPTIONS -silent -nounfinished
        QM_FILES_OUTPUT_VARIABLE qm_files)
    qt_add_resources(${target} "${program}_translations" PREFIX "/i18n"
        BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${qm_files})
    set(dirs)
    foreach(dir IN LISTS KAVREL_TEXT_SOURCES_${program})
        list(APPEND dirs ${PROJECT_SOURCE_DIR}/${dir})
    endforeach()
    add_custom_target(update_translations_${program}
        COMMAND Qt6::lupdate -I ${PROJECT_SOURCE_DIR} -locations none -no-obsolete -source-language it
                -target-language en ${dirs} -ts ${ts}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Refreshing ${program}_en.ts from the sources"
        VERBATIM)
endfunction()
