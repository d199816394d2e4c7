# Warnings for our own sources only; JUCE's module sources keep their own flags.
function(tarvolin_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endfunction()
