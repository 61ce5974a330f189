#pragma once

#include "ui/Impl.h"

/** A theme for a comparison of two drawings: the fade from one table theme towards another, and
    how far it has gone (1 for the second theme alone).
*/
struct ThemeCase
{
    const char* name;
    int from, to;
    float fade;

    void showOn (nuv::Impl& view) const
    {
        view.previousTheme = from;
        view.currentTheme = to;
        view.themeFade = fade;
    }
};
