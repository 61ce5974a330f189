#include "app/Settings.h"

#include "app/JsonFile.h"
#include "app/JsonNumbers.h"
#include "platform/UserFolders.h"

#include <cmath>


namespace
{
    // Without a Documents (or Music) folder the children would land at the root of the file
    // system, where they cannot be written; the home folder is the nearest place that can.
    juce::File baseOr (const juce::File& folder)
    {
        return folder != juce::File() ? folder : UserFolders::getHome();
    }

    // The loudness scale the meters and the finishing job work on: the gate's floor to full scale.
    // A value beyond it, or one that is no number at all (1e400 reads as infinity), would turn into
    // an absurd gain or an unreadable line, and could not even be written back.
    bool isSaneLoudness (double lufs) noexcept
    {
        return std::isfinite (lufs) && lufs >= -70.0 && lufs <= 0.0;
    }

    // Recordings must go to a folder named in full; a number or a relative path would send them
    // into whatever folder the program was started from.
    bool isSaneFolder (const juce::var& value)
    {
        if (! value.isString())
            return false;

        const auto path = value.toString();
        return path.isEmpty() || (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~'));
    }
}

juce::File getDataFolder()
{
    const auto folder = baseOr (UserFolders::getDocuments()).getChildFile ("TELVANE").getChildFile ("NUVARO");
    folder.createDirectory();
    return folder;
}

juce::File Settings::getSettingsFile()
{
    return getDataFolder().getChildFile ("ajustes.json");
}

void Settings::load()
{
    const auto parsed = JsonFile::read (getSettingsFile());
    const auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return;

    auto read = [object] (const char* key, auto&& assign)
    {
        const juce::Identifier id (key);

        if (object->hasProperty (id))
            assign (object->getProperty (id));
    };

    read ("theme",        [this] (const juce::var& v) { theme = jsonToInt (v); });
    read ("source",       [this] (const juce::var& v) { source = jsonToInt (v); });
    read ("normalize",    [this] (const juce::var& v) { normalize = static_cast<bool> (v); });
    read ("onlyUp",       [this] (const juce::var& v) { onlyUp = static_cast<bool> (v); });
    read ("target",       [this] (const juce::var& v) { if (isSaneLoudness (v)) target = static_cast<double> (v); });
    read ("wav",          [this] (const juce::var& v) { wav = static_cast<bool> (v); });
    read ("mp3",          [this] (const juce::var& v) { mp3 = static_cast<bool> (v); });
    read ("keepOriginal", [this] (const juce::var& v) { keepOriginal = static_cast<bool> (v); });
    read ("meterTarget",  [this] (const juce::var& v) { if (isSaneLoudness (v)) meterTarget = static_cast<double> (v); });
    read ("folder",       [this] (const juce::var& v) { if (isSaneFolder (v)) folder = v.toString(); });

    theme = juce::jlimit (0, lastThemeIndex, theme);
}

bool Settings::save() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("theme", theme);
    object->setProperty ("source", source);
    object->setProperty ("normalize", normalize);
    object->setProperty ("onlyUp", onlyUp);
    object->setProperty ("target", target);
    object->setProperty ("wav", wav);
    object->setProperty ("mp3", mp3);
    object->setProperty ("keepOriginal", keepOriginal);
    object->setProperty ("meterTarget", meterTarget);
    object->setProperty ("folder", folder);

    const auto text = juce::JSON::toString (juce::var (object.release()));
    return getSettingsFile().replaceWithText (text, false, false, "\r\n");
}

juce::File Settings::getRecordingsFolder() const
{
    if (folder.isNotEmpty())
        return juce::File (folder);

    return baseOr (UserFolders::getMusic()).getChildFile ("NUVARO Grabaciones");
}
