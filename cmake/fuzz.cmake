# Fuzz build: the product's libraries under clang with ASan and UBSan, and one libFuzzer
# program for each parser of outside bytes.
#
#   vexa_add_fuzzer(NAME x SOURCES fuzz_x.cpp DEPS vexa_engine)
#       builds fuzz_x; its source defines LLVMFuzzerTestOneInput. ./test fuzz runs each one
#       briefly. A folder tests/fuzz/corpus/<NAME>/ next to the sources, if present, seeds it.

set(VEXA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(-g -O1 ${VEXA_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
add_link_options(${VEXA_FUZZ_SANITIZERS})

set_property(GLOBAL PROPERTY VEXA_FUZZERS "")

function(vexa_add_fuzzer)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(fuzz_${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(fuzz_${ARG_NAME} PRIVATE ${ARG_DEPS} -fsanitize=fuzzer)
    target_compile_options(fuzz_${ARG_NAME} PRIVATE ${VEXA_WARNINGS})
    set_property(GLOBAL APPEND PROPERTY VEXA_FUZZERS fuzz_${ARG_NAME})
endfunction()

# Unit tests belong to the host build.
function(vexa_add_test)
endfunction()

function(vexa_add_efi_image)
endfunction()
