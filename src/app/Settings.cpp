#include "app/Settings.h"

#include "app/JsonFile.h"
#include "app/JsonNumbers.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>


namespace
{
    /** Where the program keeps its files is decided the first time it is asked, and kept: a
        folder that appears later (the sound server's library makes $HOME/.config/pulse in a
        HOME that did not exist) or a list that the desktop rewrites must not split one run's
        files between two places. The decision is tied to the environment that it was made in,
        which stays the same for a run; another one (a test's own home) decides afresh.
    */
    struct Decision
    {
        std::string environment;
        juce::File folder;
        bool made = false;
    };

    std::string environmentKey()
    {
        std::string key;

        for (const auto* name : { "HOME", "XDG_CONFIG_HOME" })
        {
            const char* value = std::getenv (name);
            key += value != nullptr ? "=" + std::string (value) : std::string ("-");
            key += '\0';
        }

        return key;
    }

    juce::File decideOnce (Decision& decision, const std::function<juce::File()>& decide)
    {
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard (lock);

        if (auto key = environmentKey(); ! decision.made || decision.environment != key)
        {
            decision.folder = decide();
            decision.environment = std::move (key);
            decision.made = true;
        }

        return decision.folder;
    }

    juce::File dataFolderIn (const juce::File& base)
    {
        return base.getChildFile ("TELVANE").getChildFile ("NUVARO");
    }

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
    static Decision decision;

    const auto folder = decideOnce (decision, []
    {
        const auto documents = UserFolders::getDocuments();

        if (documents != juce::File())
        {
            // A Documents entry that names a folder nobody can make (a name too long for the
            // disk, a place the user may not write to) would lose every save without a word:
            // it counts as no entry at all.
            if (const auto folder = dataFolderIn (documents); folder.createDirectory().wasOk())
                return folder;
        }

        return dataFolderIn (UserFolders::getHome());
    });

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

    static Decision decision;
    return decideOnce (decision, [] { return baseOr (UserFolders::getMusic()).getChildFile ("NUVARO Grabaciones"); });
}
