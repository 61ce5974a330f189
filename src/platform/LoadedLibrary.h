#pragma once

#include <juce_core/juce_core.h>

/** The shared libraries that this process has loaded. */
struct LoadedLibrary
{
    /** The file name (such as "libmp3lame.so.0") of the shared library that holds the given code
        address, or empty when it lies in the program itself or cannot be told.
    */
    static juce::String getFileNameHolding (const void* address);
};
