# kavrel_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                 [NETNS] [EXTRA_ADDR <addr...>] [LABELS <labels...>] [TIMEOUT <s>]
#                 [ENV <VAR=value...>])
#
# Builds one test executable and registers it with CTest. NETNS runs it through
# tests/netns-run, so any socket it opens lives in a private namespace that has
# nothing but loopback; EXTRA_ADDR adds more loopback addresses there. A NETNS
# GoogleTest program also refuses to start anywhere but in that namespace.
set(KAVREL_NETNS_RUN "${PROJECT_SOURCE_DIR}/tests/netns-run" CACHE INTERNAL "")

function(kavrel_add_test)
    cmake_parse_arguments(T "NETNS;GTEST" "NAME;TIMEOUT" "SOURCES;LIBS;EXTRA_ADDR;LABELS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} project_warnings)
    if(T_GTEST)
        find_package(GTest REQUIRED)
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    endif()

    set(command $<TARGET_FILE:${T_NAME}>)
    if(T_NETNS AND T_GTEST)
        target_sources(${T_NAME} PRIVATE $<TARGET_OBJECTS:kavrel_netns_guard>)
    endif()
    if(T_NETNS)
        set(prefix "${KAVREL_NETNS_RUN}")
        foreach(addr IN LISTS T_EXTRA_ADDR)
            list(APPEND prefix --extra-addr ${addr})
        endforeach()
        set(command ${prefix} -- ${command})
        list(APPEND T_LABELS net)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${command})

    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_ENV)
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
endfunction()

# Shorthand for the common case: a GoogleTest executable.
function(kavrel_add_gtest)
    kavrel_add_test(GTEST ${ARGN})
endfunction()
