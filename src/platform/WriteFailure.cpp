#include "platform/WriteFailure.h"

#include <cerrno>
#include <system_error>

juce::String WriteFailure::describe (const juce::String& systemText)
{
    static const struct
    {
        int code;
        const char* cause;
    } causes[] = {
        { ENOSPC, "disco lleno" },
        { EDQUOT, "disco lleno" },
        { EFBIG,  "archivo demasiado grande" },
        { EACCES, "sin permiso" },
        { EPERM,  "sin permiso" },
        { EROFS,  "disco de solo lectura" },
        { EIO,    "error de entrada/salida" },
    };

    // The text came from the same table of messages, in the same language, as the one asked for here.
    for (const auto& c : causes)
        if (systemText == juce::String (std::error_code (c.code, std::generic_category()).message()))
            return c.cause;

    return systemText;
}
