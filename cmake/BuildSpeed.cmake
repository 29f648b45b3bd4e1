# Build cost: precompiled headers for every C++ target of the project and
# the optimisation of the tests' own code, set in one place once all targets
# exist, so a new source file or target needs nothing here.
#
# NORVALE_PCH        each target with two or more C++ sources compiles
#                    cmake/norvale_pch.h once and every source with it.
# NORVALE_TEST_OPT   optimisation of the test programs' own code (the
#                    libraries they test keep the build type's level).
option(NORVALE_PCH "Precompiled headers for targets with several sources" ON)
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
