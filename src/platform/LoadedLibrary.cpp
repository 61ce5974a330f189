/*
 * Asks the dynamic linker which loaded object holds a code address, and returns that object's file
 * name.
 */
#include "platform/LoadedLibrary.h"

#include <dlfcn.h>

juce::String LoadedLibrary::getFileNameHolding (const void* address)
{
    Dl_info info {};

    // A null address, an address in no loaded object, or an object without a name gives an empty
    // result.
    if (address == nullptr || ::dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return {};

    const auto path = juce::File::createFileWithoutCheckingPath (juce::CharPointer_UTF8 (info.dli_fname));

    // A statically linked library lies in the program's own file.
    if (path == juce::File::getSpecialLocation (juce::File::currentExecutableFile))
        return {};

    return path.getFileName();
}
