# Host build: the product's libraries on the simulated firmware, with ASan and UBSan; or, for the
# benchmarks, optimised and without them.
option(VEXA_BENCH "Build optimised without sanitizers, for ./bench" OFF)
if(VEXA_BENCH)
    # GCC's bounds warnings misfire on inlined copies of small structures at this level.
    add_compile_options(-O2 -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
else()
    set(VEXA_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    # Line tables only, compressed, and unused sections dropped: the test programs stay small enough
    # for a build machine with little disk.
    add_compile_options(-g1 -gz -O1 -ffunction-sections -fdata-sections ${VEXA_SANITIZERS})
    add_link_options(${VEXA_SANITIZERS} -gz -Wl,--gc-sections)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

function(vexa_add_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(test_${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(test_${ARG_NAME} PRIVATE ${ARG_DEPS} vexa_simulator GTest::gtest GTest::gtest_main)
    target_compile_options(test_${ARG_NAME} PRIVATE ${VEXA_WARNINGS})
    gtest_discover_tests(test_${ARG_NAME} DISCOVERY_MODE PRE_TEST)
endfunction()

function(vexa_add_efi_image)
endfunction()

# Fuzz targets are built by the fuzz preset only.
function(vexa_add_fuzzer)
endfunction()
