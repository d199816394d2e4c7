# Warnings for our own sources only; JUCE's module sources keep their own flags. The sources of
# the plug-in's shared code are added from their folders to a target made in the top folder, so
# the property is set for both folders.
function(tarvolin_warnings)
    set_source_files_properties(${ARGN}
        DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}"
        PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endfunction()
