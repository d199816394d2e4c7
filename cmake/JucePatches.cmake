# JUCE's modules are used as Debian ships them, except for one header that the VST3 wrapper
# includes; build/patches/juce-vst3-bus-mapping-by-reference.patch says why and when it can go.
#
# The patch is applied at configure time to a copy of that header in the build tree, and the
# copy's folder goes ahead of JUCE's modules on the include path of the VST3 wrapper's target
# only. The wrapper includes the header as <juce_audio_processors/format_types/juce_VST3Common.h>
# and the header includes nothing itself; JUCE's own VST3 hosting code includes it with quotes
# and keeps the original.

find_program(TARVOLIN_PATCH_EXECUTABLE patch REQUIRED)

function(tarvolin_use_patched_vst3_common target)
    set(header juce_audio_processors/format_types/juce_VST3Common.h)
    set(patch_file "${PROJECT_SOURCE_DIR}/build/patches/juce-vst3-bus-mapping-by-reference.patch")
    set(work_dir "${CMAKE_BINARY_DIR}/juce-patch-work")
    set(include_dir "${CMAKE_BINARY_DIR}/juce-patched")

    file(REMOVE_RECURSE "${work_dir}")
    file(MAKE_DIRECTORY "${work_dir}/juce_audio_processors/format_types")
    file(COPY_FILE "${JUCE_MODULES_DIR}/${header}" "${work_dir}/${header}")

    execute_process(
        COMMAND "${TARVOLIN_PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                -p1 -d "${work_dir}" -i "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR
            "${patch_file} does not apply to ${JUCE_MODULES_DIR}/${header} (JUCE ${JUCE_VERSION}):\n"
            "${output}\n"
            "If this JUCE already takes the bus mapping by reference, delete the patch, "
            "cmake/JucePatches.cmake and its use in build/PluginSettings.cmake.")
    endif()

    # Copied only when it changed, so that configuring again does not rebuild the wrapper.
    file(MAKE_DIRECTORY "${include_dir}/juce_audio_processors/format_types")
    file(COPY_FILE "${work_dir}/${header}" "${include_dir}/${header}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${work_dir}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${patch_file}" "${JUCE_MODULES_DIR}/${header}")

    target_include_directories(${target} BEFORE PRIVATE "${include_dir}")
endfunction()
