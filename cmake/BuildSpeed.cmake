# Build cost: unity batches or precompiled headers for every C++ target of
# the project and the optimisation of the tests' own code, set in one place
# once all targets exist, so a new source file or target needs nothing here
# (a new source whose file-local names clash with another's in a batch goes
# into cmake/unity-skip.txt).
#
# NORVALE_PCH        each target with two or more C++ sources compiles
#                    cmake/norvale_pch.h once and every source with it.
# NORVALE_TEST_OPT   optimisation of the test programs' own code (the
#                    libraries they test keep the build type's level).
option(NORVALE_PCH "Precompiled headers for targets with several sources" ON)
# NORVALE_UNITY      compile each target's C++ sources a batch at a time
#                    (one compiler run reads the headers once for the
#                    batch): ON every target, TESTS the test programs only,
#                    OFF none; NORVALE_UNITY_BATCH sources a batch.
set(NORVALE_UNITY OFF CACHE STRING "Unity builds: ON, TESTS (test programs only) or OFF")
set_property(CACHE NORVALE_UNITY PROPERTY STRINGS ON TESTS OFF)
set(NORVALE_UNITY_BATCH 8 CACHE STRING "Sources in one unity batch")
set(NORVALE_TEST_OPT "" CACHE STRING "Optimisation flag of the tests' own code, e.g. -O1 (empty: the build type's)")
# NORVALE_LINKER     the linker the compiler driver runs (-fuse-ld=), e.g.
#                    lld; empty: the toolchain's default.
set(NORVALE_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: the default)")
if(NOT NORVALE_LINKER STREQUAL "")
    add_link_options(-fuse-ld=${NORVALE_LINKER})
endif()

function(norvale_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        norvale_collect_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Is the target a test program (it links the tests' support library, or a
# library that does)?
function(norvale_is_test target out)
    set(result OFF)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(libs)
        foreach(lib IN LISTS libs)
            if(lib STREQUAL "test_support" OR lib STREQUAL "service_test_support"
               OR lib STREQUAL "fuzz_support")
                set(result ON)
            endif()
        endforeach()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(at EQUAL 0)
        set(result ON)
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Sources kept out of the batches: their file-local names (anonymous
# namespaces, statics) clash with those of another source of their target.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt NORVALE_UNITY_SKIPS REGEX "^[^#]")

function(norvale_unity_skips target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(src IN LISTS sources)
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${source_dir})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
        if(rel IN_LIST NORVALE_UNITY_SKIPS)
            set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

function(norvale_speed_up_target target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(cxx 0)
    foreach(src IN LISTS sources)
        if(src MATCHES "\\.(cpp|cc|cxx)$")
            math(EXPR cxx "${cxx} + 1")
        endif()
    endforeach()
    if(cxx EQUAL 0)
        return()
    endif()

    norvale_is_test(${target} is_test)
    if(is_test AND NOT NORVALE_TEST_OPT STREQUAL "")
        target_compile_options(${target} PRIVATE ${NORVALE_TEST_OPT})
    endif()

    if(cxx LESS 2)
        return()
    endif()
    if(NORVALE_UNITY STREQUAL "TESTS" AND is_test OR NOT NORVALE_UNITY STREQUAL "TESTS" AND NORVALE_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                              UNITY_BUILD_BATCH_SIZE ${NORVALE_UNITY_BATCH})
        norvale_unity_skips(${target})
    endif()
    if(NORVALE_PCH)
        target_precompile_headers(${target} PRIVATE
            $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/norvale_pch.h>)
    endif()
endfunction()

# Called once at the end of the top-level CMakeLists.txt.
function(norvale_speed_up_all)
    norvale_collect_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        norvale_speed_up_target(${target})
    endforeach()
endfunction()
