// The peer bench's own copy of JUCE, with VST3 and LV2 hosting; the module sources come from CMake.
#include <juce_audio_processors/juce_audio_processors.h>
