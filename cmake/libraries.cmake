# The one way each folder declares its library, tests and images.
#
#   vexa_add_library(NAME engine SOURCES a.cpp b.cpp DEPS vexa_platform)
#       a static library vexa_<NAME>, built for both targets.
#   vexa_add_test(NAME engine_hooks SOURCES t.cpp DEPS vexa_engine)
#       a host GoogleTest program on the simulated firmware; each test runs in its own process.
#   vexa_add_efi_image(NAME setup SUBSYSTEM driver SOURCES entry.cpp DEPS ... [HII_PACKAGE file] [OUTPUT_DIR dir])
#       a PE32+ image (firmware build only; defined in cmake/firmware.cmake).

set(VEXA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(vexa_add_library)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    if(ARG_SOURCES)
        add_library(vexa_${ARG_NAME} STATIC ${ARG_SOURCES})
        target_link_libraries(vexa_${ARG_NAME} PUBLIC ${ARG_DEPS})
        target_compile_options(vexa_${ARG_NAME} PRIVATE ${VEXA_WARNINGS})
    else()
        add_library(vexa_${ARG_NAME} INTERFACE)
        target_link_libraries(vexa_${ARG_NAME} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform ${CMAKE_BINARY_DIR}/generated)
