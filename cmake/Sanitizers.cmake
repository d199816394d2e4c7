# Sanitizer and fuzzing builds (scripts/sanitize.sh configures them in trees of their own).
#
#   TARVOLIN_SANITIZER=address   AddressSanitizer with UndefinedBehaviorSanitizer
#   TARVOLIN_SANITIZER=thread    ThreadSanitizer
#   TARVOLIN_FUZZING=ON          coverage for libFuzzer on all code, and the fuzz targets (clang)
#
# Every report ends the program with a failure, so a test that triggers one fails. The flags
# apply to everything built here, JUCE's module code included, as a report can start there.

set(TARVOLIN_SANITIZER "" CACHE STRING "Build with sanitizers: address (with undefined) or thread")
set_property(CACHE TARVOLIN_SANITIZER PROPERTY STRINGS "" address thread)
option(TARVOLIN_FUZZING "Instrument for libFuzzer and build the fuzz targets (clang only)" OFF)

if(TARVOLIN_SANITIZER STREQUAL "address")
    set(tarvolin_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(TARVOLIN_SANITIZER STREQUAL "thread")
    set(tarvolin_sanitize_flags -fsanitize=thread)
elseif(NOT TARVOLIN_SANITIZER STREQUAL "")
    message(FATAL_ERROR "TARVOLIN_SANITIZER must be empty, address or thread, not '${TARVOLIN_SANITIZER}'")
endif()

if(tarvolin_sanitize_flags)
    add_compile_options(${tarvolin_sanitize_flags} -fno-omit-frame-pointer)
    add_link_options(${tarvolin_sanitize_flags})
endif()

if(TARVOLIN_FUZZING)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TARVOLIN_FUZZING needs clang (libFuzzer); configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
