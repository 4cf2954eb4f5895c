// The host tests' own copy of JUCE, with VST3 hosting switched on; the module sources are added
// by CMake. This file only gives the library a translation unit of its own.
#include <juce_audio_processors/juce_audio_processors.h>
