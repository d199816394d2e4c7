# The plug-in's identity, formats, categories and channel layouts.

# JUCE's 2.4-interface client needs pluginterfaces/vst2.x/aeffect.h and aeffectx.h; the
# folder below forwards them to FST (Debian's fst-dev), a GPL-3+ clean-room rewrite, and
# (fst-completed.h) completes what FST 0.122 leaves unknown with the numbers hosts use: the
# requests audioMasterIOChanged, audioMasterVendorSpecific, audioMasterUpdateDisplay,
# effSetBypass, effGetTailSize, effKeysRequired, effGetNumMidiInputChannels and
# effGetNumMidiOutputChannels, the pin flags, SMPTE frame rates, speaker arrangement and
# speaker types, and the VstTimeInfo layout.
juce_set_vst2_sdk_path("${CMAKE_CURRENT_LIST_DIR}/vst2sdk")

juce_add_plugin(Tarvolin
    PRODUCT_NAME "Tarvolin"
    VERSION 1.0.0
    COMPANY_NAME "Tarvolin Audio"
    COMPANY_WEBSITE "https://tarvolin.example.org"
    BUNDLE_ID "org.example.tarvolin"
    PLUGIN_MANUFACTURER_CODE Vr7a
    PLUGIN_CODE Tr0v
    FORMATS VST3 VST
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    VST2_CATEGORY kPlugCategEffect
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The VST3 wrapper compiles against a patched copy of one JUCE header (cmake/JucePatches.cmake).
tarvolin_use_patched_vst3_common(Tarvolin_VST3)

# Stereo to stereo and mono to mono only.
target_compile_definitions(Tarvolin PUBLIC
    JucePlugin_PreferredChannelConfigurations={2,2},{1,1})

target_compile_definitions(Tarvolin PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_LOG_ASSERTIONS=1)

target_include_directories(Tarvolin PUBLIC "${PROJECT_SOURCE_DIR}")

# Never fuse a * b + c into one rounding, even when someone adds -march flags: the engine's
# output must not depend on the CPU (saved projects store only a seed).
target_compile_options(Tarvolin PUBLIC -ffp-contract=off)

target_link_libraries(Tarvolin
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        PkgConfig::CODECS
    PUBLIC
        juce::juce_recommended_config_flags)
