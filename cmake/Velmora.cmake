# Helpers shared by every folder of the project.

# Warnings are errors in our own code; third-party headers come in as system includes.
function(velmora_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CONTEXTLESS_CONNECT
        QT_NO_CAST_FROM_BYTEARRAY)
endfunction()

function(velmora_add_optional_subdirectory dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endfunction()

# velmora_add_module(<name> SOURCES ... LIBS ...)
# A static library for one folder of the studio. Every module is linked into VelmoraApp.
function(velmora_add_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${VELMORA_STUDIO_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    velmora_target_defaults(${name})
    set_property(GLOBAL APPEND PROPERTY VELMORA_MODULES ${name})
endfunction()

# velmora_add_test(<name> SOURCES ... LIBS ... [TARGET <executable>] [ENVIRONMENT ...] [LABELS ...] [NODE])
# One QTest executable, registered with CTest. Widget tests run offscreen. NODE: the test runs
# Node with the tests' packages (tests/support/node-tools), installed by the node_tools fixture in
# the folder that VELMORA_NODE_TOOLS names. TARGET names the executable (default tst_<name>); a
# second call with the same TARGET registers that executable again under another name and
# environment, without SOURCES.
function(velmora_add_test name)
    cmake_parse_arguments(ARG "NODE" "TARGET" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
    set(target tst_${name})
    if(ARG_TARGET)
        set(target ${ARG_TARGET})
    endif()
    if(NOT TARGET ${target})
        add_executable(${target} ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE Qt6::Test velmora_test_support ${ARG_LIBS})
        velmora_target_defaults(${target})
    endif()
    add_test(NAME ${name} COMMAND ${target})
    set(env
        QT_QPA_PLATFORM=offscreen
        VELMORA_TEST_SUPPORT_DIR=${VELMORA_TEST_SUPPORT_DIR}
        LSAN_OPTIONS=suppressions=${VELMORA_TEST_SUPPORT_DIR}/lsan.supp:print_suppressions=0
        ${ARG_ENVIRONMENT})
    # Tests that start the local Velmora service find the program here; building a test builds it.
    if(TARGET velmora-service)
        list(APPEND env VELMORA_SERVICE_BINARY=$<TARGET_FILE:velmora-service>)
        add_dependencies(${target} velmora-service)
    endif()
    if(ARG_NODE)
        list(APPEND env VELMORA_NODE_TOOLS=${VELMORA_NODE_TOOLS_DIR})
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED node_tools)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${ARG_LABELS}")
endfunction()

# velmora_add_benchmark(<name> SOURCES ... LIBS ...)
# A Google Benchmark executable, built with the project but never registered as a test.
function(velmora_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    velmora_target_defaults(bench_${name})
endfunction()
