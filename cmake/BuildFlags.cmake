# Compiler and linker flags of every build: warnings, hardening, and the
# optional sanitizer, warnings-as-errors and fuzzing builds.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(-Wall -Wextra)
option(WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" OFF)
if(WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

# Adds each flag that the compiler takes.
function(add_supported_compile_options)
    foreach(flag IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "has${flag}" variable)
        check_cxx_compiler_flag(${flag} ${variable})
        if(${variable})
            add_compile_options(${flag})
        endif()
    endforeach()
endfunction()

# Hardening, as Debian builds its packages: stack protector, stack clash and
# control-flow protection, fortified C library calls where the optimiser can
# see the sizes, position-independent executables, read-only relocations
# bound at start.
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_supported_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
if(NOT APPLE)
    add_link_options(-Wl,-z,relro,-z,now)
endif()

set(SANITIZE "" CACHE STRING
    "Sanitizers to build with, for example \"address,undefined\" or \"thread\" (empty: none)")
option(FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(SANITIZE STREQUAL "")
    # The sanitizers check these calls themselves, and better.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
else()
    set(sanitize_flags -fsanitize=${SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    # For the tests: -O1, as the sanitizers recommend, and line tables, which
    # their stack traces need, build in half the time of -O2 with full
    # debugging information.
    add_compile_options(${sanitize_flags} -O1 -g1)
    add_link_options(${sanitize_flags})
    if(SANITIZE MATCHES "undefined")
        # The checks that the compiler's "undefined" group leaves out.
        add_supported_compile_options(-fsanitize=float-divide-by-zero
                                      -fsanitize=float-cast-overflow -fsanitize=bounds-strict)
    endif()
endif()

if(FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
