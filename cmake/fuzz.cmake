# Fuzz build: the product's libraries under clang with ASan and UBSan, and one libFuzzer
# program for each parser of outside bytes.
#
#   vexa_add_fuzzer(NAME x SOURCES fuzz_x.cpp DEPS vexa_engine)
#       builds fuzz_x; its source defines LLVMFuzzerTestOneInput. ./test fuzz runs each one
#       briefly. A folder tests/fuzz/corpus/<NAME>/ next to the sources, if present, seeds it.

# Warnings are the gcc builds' gate; clang's extra ones only show here.
set(VEXA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

set(VEXA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(-g -O1 ${VEXA_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
add_link_options(${VEXA_FUZZ_SANITIZERS})

# ./test fuzz builds only this target: the fuzz programs and what they link.
add_custom_target(fuzzers)

function(vexa_add_fuzzer)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(fuzz_${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(fuzz_${ARG_NAME} PRIVATE ${ARG_DEPS} -fsanitize=fuzzer)
    target_compile_options(fuzz_${ARG_NAME} PRIVATE ${VEXA_WARNINGS})
    add_dependencies(fuzzers fuzz_${ARG_NAME})
endfunction()

# The test folders are configured here too, since fuzz programs share their fakes; their test
# programs exist but are left out of the build.
find_package(GTest REQUIRED)
function(vexa_add_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(test_${ARG_NAME} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(test_${ARG_NAME} PRIVATE ${ARG_DEPS} vexa_simulator GTest::gtest GTest::gtest_main)
endfunction()

function(vexa_add_efi_image)
endfunction()
