# Sanitizer and fuzzing builds (CI's second build directory, see scripts/test.sh).
#
# NORVALE_SANITIZE instruments every target with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer; any report ends the process, so a
# test with undefined behaviour fails instead of printing a warning.
# NORVALE_FUZZ also compiles the library with coverage hooks for libFuzzer and
# builds the targets of tests/fuzz; it needs clang and turns NORVALE_SANITIZE on.
if(NORVALE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "NORVALE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    set(NORVALE_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(NORVALE_SANITIZE)
    set(NORVALE_SANITIZER_FLAGS
        -fsanitize=address,undefined
        -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(APPEND NORVALE_SANITIZER_FLAGS
            -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignorelist.txt)
    endif()
    add_compile_options(${NORVALE_SANITIZER_FLAGS})
    add_link_options(${NORVALE_SANITIZER_FLAGS})
    # Set on every test, so a bare ctest in the build folder runs as CI does.
    # The suppressions cover leaks inside third-party libraries only.
    set(NORVALE_SANITIZER_ENV
        "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
endif()

# Adds libFuzzer's coverage hooks to a target that fuzz targets link; the
# hooks' default bodies live in the sanitizer runtime, so other programs
# linking the target still work.
function(norvale_fuzz_coverage target)
    if(NORVALE_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()
