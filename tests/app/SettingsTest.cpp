/*
 * Checks how the program's settings and window-state JSON files are found, loaded, saved and
 * rejected, with each test run against the temporary home that the TempHomeTest fixture provides.
 * LoadTable feeds one text after another into ajustes.json and compares every Settings field with
 * an Expected record, which starts at the defaults and changes only what a row sets. The Loader
 * table couples each of the two files with a known-good text and two checks, so the hostile-file
 * tests can run unchanged over both. Those tests cover oversized files, FIFOs, nesting the parser
 * cannot take, and thousands of seeded random inputs.
 */
#include "app/JsonFile.h"
#include "app/Settings.h"
#include "app/WindowState.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <fcntl.h>
#include <future>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    // Holds the field values a load must give when the file sets nothing usable. Each LoadTable
    // row copies these and changes only the fields its text should set.
    struct Expected
    {
        int theme = 1;
        int source = 0;
        bool normalize = true, onlyUp = true;
        double target = -14.0;
        bool wav = true, mp3 = true, keepOriginal = true;
        double meterTarget = -14.0;
        juce::String folder;
    };

    // Compares all ten fields. The trace carries the row name, so a failure inside the table loop
    // points at its case.
    void expectSettings (const Settings& s, const Expected& e, const std::string& where)
    {
        SCOPED_TRACE (where);
        EXPECT_EQ (s.theme, e.theme);
        EXPECT_EQ (s.source, e.source);
        EXPECT_EQ (s.normalize, e.normalize);
        EXPECT_EQ (s.onlyUp, e.onlyUp);
        EXPECT_DOUBLE_EQ (s.target, e.target);
        EXPECT_EQ (s.wav, e.wav);
        EXPECT_EQ (s.mp3, e.mp3);
        EXPECT_EQ (s.keepOriginal, e.keepOriginal);
        EXPECT_DOUBLE_EQ (s.meterTarget, e.meterTarget);
        EXPECT_EQ (s.folder, e.folder);
    }

    // Compares with a freshly built Settings instead of Expected, so it follows the class's own
    // defaults. Exact double comparison holds because the default values are copied, not computed.
    bool isDefault (const Settings& s)
    {
        const Settings d;
        return s.theme == d.theme && s.source == d.source && s.normalize == d.normalize
            && s.onlyUp == d.onlyUp && s.target == d.target && s.wav == d.wav && s.mp3 == d.mp3
            && s.keepOriginal == d.keepOriginal && s.meterTarget == d.meterTarget && s.folder == d.folder;
    }

    // Builds the path by hand under the temporary Documents folder, so the tests check where
    // Settings really writes and do not just trust its own answer.
    juce::File settingsFile (const TempHome& home)
    {
        return home.getDocuments().getChildFile ("TELVANE/NUVARO/ajustes.json");
    }

    // The program's two JSON files, each with what its load must give whatever the file holds.
    struct Loader
    {
        const char* name;
        juce::File file;
        std::string goodText;                                   // a file that loads
        // True when a fresh load leaves every field at its default, meaning the file as a whole
        // was rejected.
        std::function<bool()> loadsDefaults;
        // A weaker check, passed by anything at all that a load can produce; the random-input test
        // needs this even when part of a file is taken.
        std::function<testing::AssertionResult()> loadsSomethingUsable;
    };

    std::vector<Loader> jsonLoaders()
    {
        // A fixed user area that every layout computed from a loaded WindowState must stay within.
        const Rect userArea { 0, 0, 1920, 1040 };

        return {
            { "ajustes.json", Settings::getSettingsFile(),
              "{\"theme\": 4, \"source\": 1, \"normalize\": false, \"onlyUp\": true, \"target\": -16.5,"
              " \"wav\": true, \"mp3\": false, \"keepOriginal\": true, \"meterTarget\": -23,"
              " \"folder\": \"C:\\\\x\"}",
              [] { Settings s; s.load(); return isDefault (s); },
              []
              {
                  Settings s;
                  s.load();

                  // Only the theme is range-checked here, against 0..lastThemeIndex, whatever the
                  // file held.
                  if (s.theme < 0 || s.theme > Settings::lastThemeIndex)
                      return testing::AssertionFailure() << "theme " << s.theme;

                  return testing::AssertionSuccess();
              } },
            { "ventana.json", WindowState::getFile(),
              "{\"strip\": [20, 20, 1700, 130], \"big\": [260, 90, 1400, 860],"
              " \"isBig\": true, \"pinned\": false, \"docked\": true}",
              []
              {
                  WindowState s;
                  s.load();
                  // The window-state defaults: both bounds empty, not big, pinned and not docked.
                  // The good text sets the opposite of each, so any value taken from it makes this
                  // false.
                  return s.stripBounds.isEmpty() && s.bigBounds.isEmpty() && ! s.isBig && s.pinned && ! s.docked;
              },
              [userArea]
              {
                  WindowState s;
                  s.load();

                  // Whatever was read, every mode still gives a window inside the user area's reach
                  // and no larger than it.
                  for (auto [isBig, docked] : { std::pair { false, false }, { false, true }, { true, false } })
                  {
                      // Each mode starts from the same loaded state, so one mode's flags never
                      // carry over into the next.
                      auto copy = s;
                      copy.isBig = isBig;
                      copy.docked = docked;
                      const auto layout = copy.computeLayout (userArea);

                      if (! WindowState::isUsable (layout.bounds, userArea)
                          || layout.bounds.getWidth() > userArea.getWidth() || layout.bounds.getHeight() > userArea.getHeight())
                          return testing::AssertionFailure() << "mode big " << isBig << ", docked " << docked
                                                             << ": " << layout.bounds.toString();
                  }

                  return testing::AssertionSuccess();
              } },
        };
    }
}

using SettingsTest = TempHomeTest;

// getDataFolder gives Documents/TELVANE/NUVARO and creates it. A save made after the folder is
// deleted must make it again before writing the file.
TEST_F (SettingsTest, DataFolderLiesUnderDocumentsAndComesBackAfterDeletion)
{
    const auto expected = tempHome.getDocuments().getChildFile ("TELVANE").getChildFile ("NUVARO");
    EXPECT_EQ (getDataFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());

    ASSERT_TRUE (tempHome.getDocuments().getChildFile ("TELVANE").deleteRecursively());

    Settings settings;
    settings.mp3 = false;
    EXPECT_TRUE (settings.save());
    EXPECT_TRUE (expected.getChildFile ("ajustes.json").existsAsFile());
}

TEST_F (SettingsTest, LoadTable)
{
    struct Case
    {
        const char* name;
        const char* text;   // nullptr: no file at all
        Expected expected;
    };

    // Builds an Expected from the defaults with one change applied, so a row states only how it
    // differs.
    auto with = [] (auto change) { Expected e; change (e); return e; };

    // Deep enough to overflow the stack of a recursive parser.
    const auto deeplyNested = "{\"theme\": 3, \"x\": " + std::string (100000, '[') + std::string (100000, ']') + "}";

    // Values out of range are clamped or truncated: 12 and 1e300 give theme 7, -3 gives 0, and 2.9
    // gives 2. Source is not clamped, so -1e300 saturates to the lowest int. Texts give their
    // leading number ("5x" gives 5, "abc" gives 0), null gives zero or false, and a nonzero number
    // counts as true. A relative, home-sign or infinite value, or a target outside 0..-70, keeps
    // its default. Nesting deeper than the format rejects the whole file, so theme 3 is lost
    // there.
    const Case cases[] = {
        { "missing file", nullptr, {} },
        { "empty file", "", {} },
        { "not JSON", "{\"theme\": 3,", {} },
        { "root is an array", "[1, 2, 3]", {} },
        { "root is a number", "42", {} },
        { "root is a text", "\"theme\"", {} },
        { "only mp3 off", "{\"mp3\": false}", with ([] (Expected& e) { e.mp3 = false; }) },
        { "theme above the table", "{\"theme\": 12}", with ([] (Expected& e) { e.theme = 7; }) },
        { "negative theme", "{\"theme\": -3}", with ([] (Expected& e) { e.theme = 0; }) },
        { "fractional theme", "{\"theme\": 2.9}", with ([] (Expected& e) { e.theme = 2; }) },
        { "huge theme", "{\"theme\": 1e300}", with ([] (Expected& e) { e.theme = 7; }) },
        { "huge negative source", "{\"source\": -1e300}",
          with ([] (Expected& e) { e.source = std::numeric_limits<int>::min(); }) },
        { "source 5", "{\"source\": 5}", with ([] (Expected& e) { e.source = 5; }) },
        { "nulls", "{\"theme\": null, \"normalize\": null, \"target\": null, \"folder\": null}",
          with ([] (Expected& e) { e.theme = 0; e.normalize = false; e.target = 0.0; }) },
        { "texts for numbers", "{\"theme\": \"5x\", \"target\": \"-9.5 LUFS\", \"meterTarget\": \"abc\"}",
          with ([] (Expected& e) { e.theme = 5; e.target = -9.5; e.meterTarget = 0.0; }) },
        { "numbers for flags", "{\"wav\": 0, \"onlyUp\": 0.0, \"keepOriginal\": 2}",
          with ([] (Expected& e) { e.wav = false; e.onlyUp = false; }) },
        { "every key", "{\"theme\": 4, \"source\": 1, \"normalize\": false, \"onlyUp\": false, \"target\": -16.5,"
                       " \"wav\": false, \"mp3\": true, \"keepOriginal\": false, \"meterTarget\": -23,"
                       " \"folder\": \"/tmp/grabaciones\"}",
          with ([] (Expected& e)
                {
                    e.theme = 4; e.source = 1; e.normalize = false; e.onlyUp = false; e.target = -16.5;
                    e.wav = false; e.keepOriginal = false; e.meterTarget = -23.0; e.folder = "/tmp/grabaciones";
                }) },
        { "unknown keys ignored", "{\"volume\": 11, \"theme\": 0}", with ([] (Expected& e) { e.theme = 0; }) },
        { "folder given as a number", "{\"folder\": 12, \"mp3\": false}", with ([] (Expected& e) { e.mp3 = false; }) },
        { "relative folder", "{\"folder\": \"Grabaciones\"}", {} },
        { "folder under the home sign", "{\"folder\": \"~/Grabaciones\"}", {} },
        { "infinite targets", "{\"target\": 1e400, \"meterTarget\": -1e400}", {} },
        { "targets beyond full scale and the gate", "{\"target\": 3, \"meterTarget\": -70.5}", {} },
        { "targets at full scale and the gate", "{\"target\": 0, \"meterTarget\": -70}",
          with ([] (Expected& e) { e.target = 0.0; e.meterTarget = -70.0; }) },
        { "deeply nested value", deeplyNested.c_str(), {} },
        { "one level deeper than the format", "{\"theme\": 3, \"x\": [[1]]}", {} },
        { "two levels, as the format has", "{\"theme\": 3, \"x\": [1, \"]\"]}", with ([] (Expected& e) { e.theme = 3; }) },
    };

    const auto file = settingsFile (tempHome);

    for (const auto& c : cases)
    {
        // Deleted on every pass, so each row starts from no file and the missing-file row really
        // has none.
        file.deleteFile();

        if (c.text != nullptr)
        {
            // Creates the data folder so the file can be written. The missing-file row skips this
            // and relies on the delete alone.
            getDataFolder();
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        Settings settings;
        settings.load();
        expectSettings (settings, c.expected, c.name);
    }
}

// The file starts with only mp3 off, so the round trip also shows that a loaded value survives a
// save.
TEST_F (SettingsTest, SaveWritesAllTenKeysWithCrlfAndNoByteOrderMark)
{
    getDataFolder();
    ASSERT_TRUE (settingsFile (tempHome).replaceWithText ("{\"mp3\": false}"));

    Settings settings;
    settings.load();
    settings.target = -23.25;
    // A non-ASCII folder checks that the text is written and read back as UTF-8.
    settings.folder = juce::String::fromUTF8 ("/música/Grabación");
    ASSERT_TRUE (settings.save());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsFile (tempHome).loadFileAsData (bytes));
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    ASSERT_GT (bytes.getSize(), 3u);
    // The first three bytes must not be the UTF-8 byte order mark EF BB BF.
    EXPECT_FALSE (data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf);

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CRLF pair is removed, no bare LF may remain, so every line break is CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto parsed = juce::JSON::parse (text);
    auto* object = parsed.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const char* keys[] = { "theme", "source", "normalize", "onlyUp", "target",
                           "wav", "mp3", "keepOriginal", "meterTarget", "folder" };
    // Exactly ten properties are written, and the loop below checks that they come in the order of
    // keys.
    ASSERT_EQ (object->getProperties().size(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (object->getProperties().getName (i).toString(), juce::String (keys[i]));

    // Number types are kept: the theme is written as an integer, mp3 as a boolean, and -23.25 as a
    // double.
    EXPECT_TRUE (parsed["theme"].isInt());
    EXPECT_TRUE (parsed["mp3"].isBool());
    EXPECT_TRUE (parsed["target"].isDouble());

    Settings reread;
    reread.load();
    expectSettings (reread, [&] { Expected e; e.mp3 = false; e.target = -23.25; e.folder = settings.folder; return e; }(),
                    "round trip");
}

TEST_F (SettingsTest, FailedSaveIsReportedAndKeepsTheRecord)
{
    // A non-empty folder in the file's place cannot be replaced by a file (write protection
    // would not stop a test running as root).
    ASSERT_TRUE (settingsFile (tempHome).getChildFile ("keep").create());

    Settings settings;
    settings.theme = 5;
    EXPECT_FALSE (settings.save());
    // A failed save leaves the in-memory record as it was.
    EXPECT_EQ (settings.theme, 5);
    EXPECT_TRUE (settingsFile (tempHome).isDirectory());

    Settings reread;
    reread.load();
    // With a directory where the file should be, a load gives the defaults.
    EXPECT_TRUE (isDefault (reread));
}

TEST_F (SettingsTest, RecordingsFolder)
{
    Settings settings;
    // The default recordings folder sits under Music. Asking for its path does not create it.
    EXPECT_EQ (settings.getRecordingsFolder(), tempHome.getMusic().getChildFile ("NUVARO Grabaciones"));
    EXPECT_FALSE (settings.getRecordingsFolder().exists());

    settings.folder = "/srv/elsewhere";
    // An absolute folder in the settings is used exactly as written.
    EXPECT_EQ (settings.getRecordingsFolder(), juce::File ("/srv/elsewhere"));
}

TEST_F (SettingsTest, MissingUserFoldersAreCreatedWhereTheDesktopNamesThem)
{
    ASSERT_TRUE (tempHome.getDocuments().deleteRecursively());
    ASSERT_TRUE (tempHome.getMusic().deleteRecursively());

    // With Documents and Music both gone, the paths still resolve under them, and getDataFolder
    // creates its own folder.
    EXPECT_EQ (getDataFolder(), tempHome.getDocuments().getChildFile ("TELVANE/NUVARO"));
    EXPECT_TRUE (getDataFolder().isDirectory());
    EXPECT_EQ (Settings().getRecordingsFolder(), tempHome.getMusic().getChildFile ("NUVARO Grabaciones"));

    Settings settings;
    settings.theme = 5;
    settings.mp3 = false;
    ASSERT_TRUE (settings.save());

    // The day the folders exist (made by the user or by the first recording) nothing moves.
    ASSERT_TRUE (tempHome.getDocuments().createDirectory());
    ASSERT_TRUE (tempHome.getMusic().createDirectory());
    // Creating the user folders later changes no path, and the settings saved earlier can still be
    // read back.
    EXPECT_EQ (Settings().getRecordingsFolder(), tempHome.getMusic().getChildFile ("NUVARO Grabaciones"));

    Settings reread;
    reread.load();
    EXPECT_EQ (reread.theme, 5);
    EXPECT_FALSE (reread.mp3);
}

TEST_F (SettingsTest, TheFoldersAreDecidedOncePerRun)
{
    const auto dataFolder = getDataFolder();
    const auto list = tempHome.getHome().getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (list.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Otros\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"));
    // The data folder is decided at the first call. A later edit of user-dirs.dirs that names
    // another Documents folder does not move it.
    EXPECT_EQ (getDataFolder(), dataFolder);

    // HOME names no folder: the user database's home stands in, and stays when the folder
    // appears later in the run (the sound server's library makes one there).
    const auto missing = scratch().getChildFile ("nuevo");
    ScopedVariable home ("HOME", missing.getFullPathName());
    const auto recordings = Settings().getRecordingsFolder();
    // With HOME naming a folder that does not exist, the recordings path is not placed under it.
    EXPECT_FALSE (recordings.isAChildOf (missing));

    ASSERT_TRUE (missing.getChildFile (".config/pulse").createDirectory());
    // Creating the folder later in the run does not change the path chosen before.
    EXPECT_EQ (Settings().getRecordingsFolder(), recordings);
}

TEST_F (SettingsTest, ADocumentsEntryThatCannotBeMadeGivesTheHome)
{
    ASSERT_TRUE (scratch().getChildFile ("archivo").replaceWithText ("x"));

    // Neither entry can become a directory, so in both cases the data folder falls back to
    // TELVANE/NUVARO directly under the home.
    const juce::String entries[] = {
        "$HOME/" + juce::String::repeatedString ("x", 5000),   // longer than any disk allows
        "$HOME/scratch/archivo/Documentos",                    // a file on the way
    };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.substring (0, 40));
        // A fresh config folder for each entry, named through XDG_CONFIG_HOME, so an earlier
        // entry's user-dirs.dirs is never read.
        const auto config = scratch().getNonexistentChildFile ("config", "");
        ASSERT_TRUE (config.createDirectory());
        ScopedVariable configHome ("XDG_CONFIG_HOME", config.getFullPathName());
        ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"" + entry + "\"\n"));

        EXPECT_EQ (getDataFolder(), tempHome.getHome().getChildFile ("TELVANE/NUVARO"));

        Settings settings;
        settings.theme = 6;
        // The save and reload show that the fallback folder can really hold the settings.
        ASSERT_TRUE (settings.save());
        Settings reread;
        reread.load();
        EXPECT_EQ (reread.theme, 6);
        // Removing the fallback tree makes the next entry create it again.
        ASSERT_TRUE (tempHome.getHome().getChildFile ("TELVANE").deleteRecursively());
    }
}

TEST_F (SettingsTest, FilesThatAreNoSmallRegularFileGiveTheDefaults)
{
    // Valid contents, too large for a file of a few hundred bytes.
    const auto oversized = "{\"theme\": 3, \"docked\": true, \"strip\": [1, 2, 700, 100], \"pad\": \""
                           + std::string (1 << 20, 'x') + "\"}";

    getDataFolder();

    for (const auto& loader : jsonLoaders())
    {
        SCOPED_TRACE (loader.name);
        const auto path = loader.file.getFullPathName().toStdString();

        // A file that would load: the rows below differ from it only in what stands there.
        ASSERT_TRUE (loader.file.replaceWithText (loader.goodText));
        // The good text must not load as defaults, so a defaults result on a later row comes only
        // from what that row changed.
        ASSERT_FALSE (loader.loadsDefaults());

        ASSERT_TRUE (loader.file.replaceWithText (oversized));
        EXPECT_TRUE (loader.loadsDefaults()) << "oversized file";

        // A FIFO would block the open for ever; a writer that comes along late lets a load that
        // waited go on, so that the test can say so rather than hang.
        ASSERT_TRUE (loader.file.deleteFile());
        ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
        // Runs the load on another thread, so an open that blocks on the FIFO stalls that thread
        // and not the test.
        auto load = std::async (std::launch::async, loader.loadsDefaults);

        if (load.wait_for (std::chrono::seconds (3)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the load waited on a FIFO";
            // Opening the write end without blocking releases a reader waiting in open. The
            // descriptor is closed only after the load has returned.
            const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
            load.wait();
            ::close (fd);
        }
        else
        {
            EXPECT_TRUE (load.get()) << "FIFO";
        }

        // Removes the FIFO, so the next loader and later tests never open it.
        ASSERT_TRUE (loader.file.deleteFile());
    }
}

TEST_F (SettingsTest, TextsThatWouldTakeTheParserTooFarGiveTheDefaults)
{
    // The parser also reads strings in single quotes, and after a minus sign it takes the next
    // character, whatever it is, as the number's first digit: a bracket or a quote there is no
    // bracket or string to it. Each text around a value nested one level deeper than the format
    // has, unless the file could load it.
    const struct
    {
        const char* name;
        std::string value;
        bool loads;
    } rows[] = {
        { "nesting the format has", "[1, \"]\", '[', \"'[\\\"[\"]}", true },
        { "nesting hidden by a single quote", "['\"', [[1]]]}", false },
        { "nesting hidden by a quote after a minus", "[-\", [[1]]]}", false },
        { "nesting hidden by closing brackets after minuses", "[-], -], [[1]]]}", false },
    };

    // The file from the field: a single quote hides 65,531 brackets from a guard that knows only
    // double quotes, and the parser runs out of stack at every start. Likewise after a minus.
    const struct
    {
        const char* name;
        std::string text;
    } crashing[] = {
        { "single quote before 64 KiB of brackets", "['\"'," + std::string (65531, '[') },
        { "minus and quote before 64 KiB of brackets", "[-\"," + std::string (65532, '[') },
    };

    getDataFolder();

    for (const auto& loader : jsonLoaders())
    {
        SCOPED_TRACE (loader.name);

        // The good file with one more key: the rows differ only in what follows it.
        const auto withValue = [&] (const std::string& value)
        {
            // Drops the good text's closing brace and appends a key x. Each row's value text ends
            // with the brace that closes the object.
            return loader.goodText.substr (0, loader.goodText.size() - 1) + ", \"x\": " + value;
        };

        for (const auto& row : rows)
        {
            ASSERT_TRUE (loader.file.replaceWithText (withValue (row.value)));
            // A row that loads must keep the good values, so the result is the reverse of loads.
            EXPECT_EQ (loader.loadsDefaults(), ! row.loads) << row.name;
        }

        for (const auto& c : crashing)
        {
            // Staying within JsonFile::maxBytes means the size limit cannot reject these texts, so
            // only the nesting guard stands between them and the parser.
            ASSERT_LE (c.text.size(), JsonFile::maxBytes);
            ASSERT_TRUE (loader.file.replaceWithText (c.text));
            EXPECT_TRUE (loader.loadsDefaults()) << c.name;
        }
    }
}

TEST_F (SettingsTest, MalformedAndRandomFilesNeverBreakTheLoad)
{
    // Characters that appear in JSON text, used both for insertions and for whole random texts.
    const char alphabet[] = "{}[]\"':,.-+eE0123456789 \t\r\ntruefalsnul\\/u";
    getDataFolder();

    for (const auto& loader : jsonLoaders())
    {
        SCOPED_TRACE (loader.name);
        // A fixed seed makes each input number name the same text on every run, so a failure can
        // be reproduced.
        std::mt19937 random (20261213);

        for (int i = 0; i < 3000; ++i)
        {
            std::string text;

            // The three kinds of input take turns, 1000 of each per loader.
            switch (i % 3)
            {
                case 0:   // the good file, damaged in a few places
                {
                    text = loader.goodText;

                    // From one to four edits, stopping early if erasures leave the text empty.
                    for (int e = 0, edits = 1 + (int) (random() % 4); e < edits && ! text.empty(); ++e)
                    {
                        const auto at = random() % text.size();

                        switch (random() % 3)
                        {
                            // An erasure of 1 to 8 characters. erase stops at the end, so a span
                            // that runs past it is safe.
                            case 0:  text.erase (at, 1 + random() % 8); break;
                            case 1:  text.insert (at, 1, alphabet[random() % (sizeof (alphabet) - 1)]); break;
                            // Any byte value, including zero and bytes that are not valid UTF-8,
                            // can replace a character.
                            default: text[at] = (char) (random() % 256); break;
                        }
                    }

                    break;
                }
                case 1:   // JSON-looking tokens in random order
                    for (int k = 0, length = (int) (random() % 200); k < length; ++k)
                        text += alphabet[random() % (sizeof (alphabet) - 1)];
                    break;

                default:  // raw bytes
                    for (int k = 0, length = (int) (random() % 300); k < length; ++k)
                        text += (char) (random() % 256);
                    break;
            }

            // Written as raw data so that zero bytes and invalid UTF-8 reach the file unchanged.
            ASSERT_TRUE (loader.file.replaceWithData (text.data(), text.size()));
            ASSERT_TRUE (loader.loadsSomethingUsable()) << "input " << i;

            // juce::JSON serves as the reference parser here. A text it does not read as an object
            // must give the defaults, while an object only has to load as something usable.
            if (! juce::JSON::parse (loader.file.loadFileAsString()).isObject())
                ASSERT_TRUE (loader.loadsDefaults()) << "input " << i;
        }
    }
}
