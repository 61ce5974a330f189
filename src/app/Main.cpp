/*
 * Starts the program with NuvaroApp as its application object.
 */
#include "app/NuvaroApp.h"

START_JUCE_APPLICATION (NuvaroApp)
