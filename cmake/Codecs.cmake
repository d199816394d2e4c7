# Debian's JUCE leaves out the FLAC and Ogg Vorbis code that upstream bundles, so any
# target that uses juce_audio_formats links the system codec libraries instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
