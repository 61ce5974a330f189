/*
 * Checks WriteFailure::describe, which takes the system's message text for an error and gives a
 * short Spanish phrase for common write failures. Any other text comes back unchanged. The input
 * is built with std::generic_category, so the expectations follow the platform's own wording.
 */
#include "platform/WriteFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

TEST (WriteFailure, CommonCausesAreToldInSpanishAndTheRestAsTheSystemSaysThem)
{
    const auto systemText = [] (int code) { return juce::String (std::error_code (code, std::generic_category()).message()); };

    const struct
    {
        int code;
        juce::String expected;
    } cases[] = {
        { ENOSPC, "disco lleno" },
        { EDQUOT, "disco lleno" },
        { EFBIG, "archivo demasiado grande" },
        { EACCES, "sin permiso" },
        { EPERM, "sin permiso" },
        { EROFS, "disco de solo lectura" },
        { EIO, "error de entrada/salida" },
        { ENXIO, systemText (ENXIO) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WriteFailure::describe (systemText (c.code)), c.expected) << c.code;

    // Text matching no known message passes through as given.
    EXPECT_EQ (WriteFailure::describe ("Algo raro"), "Algo raro");
}
