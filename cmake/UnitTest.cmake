# add_unit_test(<name> SOURCES ... LIBS ... [ARGS ...] [COST <seconds>])
# One test executable per folder of tests/; links the shared GoogleTest main of
# tests/support, which creates the headless QApplication. ARGS go to the ctest
# entry's command line (a --gtest_filter, for one).
#
# COST: the entries that run longest (about their seconds on a loaded
# two-core machine) carry a ctest COST, so a parallel run starts them first
# instead of finishing with them alone; without it a fresh build directory,
# which has no timing record yet, starts entries in the order they are
# declared. Mostly waiting entries (timers, child processes) belong there too.
set(NORVALE_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "QT_QUICK_BACKEND=software"
    "QTWEBENGINE_DISABLE_SANDBOX=1"
    ${NORVALE_SANITIZER_ENV})

function(add_unit_test name)
    cmake_parse_arguments(T "" "COST" "SOURCES;LIBS;ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE test_support ${T_LIBS})
    norvale_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${NORVALE_TEST_ENV}" TIMEOUT 600)
    if(T_COST)
        set_tests_properties(${name} PROPERTIES COST ${T_COST})
    endif()
endfunction()
