#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <string>

/** Points HOME and the XDG folders at a fresh temporary folder for the length of a test, so
    that nothing reads or writes the real user's files. The folder is removed afterwards.
*/
class TempHome
{
public:
    TempHome();
    ~TempHome();

    const juce::File& getHome() const noexcept     { return home; }
    juce::File getDocuments() const                 { return home.getChildFile ("Documents"); }
    juce::File getMusic() const                     { return home.getChildFile ("Music"); }

private:
    void setVariable (const char* name, const juce::String& value);

    juce::File home;
    std::map<std::string, std::pair<bool, std::string>> saved;

    JUCE_DECLARE_NON_COPYABLE (TempHome)
};

/** A test fixture that gives each test its own temporary home and a scratch folder in it. */
class TempHomeTest : public ::testing::Test
{
protected:
    juce::File scratch() const    { return tempHome.getHome().getChildFile ("scratch"); }

    TempHome tempHome;
};
