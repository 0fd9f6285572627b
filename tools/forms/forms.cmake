# vexa_compile_forms(NAME n SOURCE file.forms.yaml)
#   Runs the form compiler: ${CMAKE_BINARY_DIR}/generated/forms/<n>_forms.h (package bytes, ids,
#   variable layouts, strings), <n>.ifr, <n>.po and <n>.json; the target forms_<n> builds them.
#   FORMS_<n>_HEADER names the header: list it among a target's sources (in the same folder) to
#   have it built first.
function(vexa_compile_forms)
    cmake_parse_arguments(ARG "" "NAME;SOURCE" "" ${ARGN})
    set(out ${CMAKE_BINARY_DIR}/generated/forms)
    set(compiler ${CMAKE_SOURCE_DIR}/tools/forms/formc.py)
    # The source names its translations file, which lies beside it.
    get_filename_component(source_dir ${ARG_SOURCE} DIRECTORY)
    file(GLOB translations CONFIGURE_DEPENDS ${source_dir}/*.translations.yaml)
    add_custom_command(
        OUTPUT ${out}/${ARG_NAME}_forms.h ${out}/${ARG_NAME}.ifr ${out}/${ARG_NAME}.po ${out}/${ARG_NAME}.json
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${VEXA_PYTHON} ${compiler} ${ARG_SOURCE} --header ${out}/${ARG_NAME}_forms.h
                --package ${out}/${ARG_NAME}.ifr --po ${out}/${ARG_NAME}.po --describe ${out}/${ARG_NAME}.json
        DEPENDS ${ARG_SOURCE} ${translations} ${compiler} ${CMAKE_SOURCE_DIR}/tools/strings/build_strings.py
        COMMENT "Compiling forms ${ARG_NAME}"
        VERBATIM)
    add_custom_target(forms_${ARG_NAME} DEPENDS ${out}/${ARG_NAME}_forms.h)
    set(FORMS_${ARG_NAME}_HEADER ${out}/${ARG_NAME}_forms.h PARENT_SCOPE)
endfunction()
