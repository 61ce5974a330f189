/*
 * Turns marker times into the text file kept next to a raw recording, written through a temporary
 * file so that a failed write leaves the previous target as it was.
 */
#include "recording/MarkersFile.h"

namespace MarkersFile
{

juce::File forRawRecording (const juce::File& rawFile)
{
    // For "NUVARO_x_original.wav" this gives "NUVARO_x_marcas.txt" in the same folder.
    return rawFile.getSiblingFile (rawFile.getFileNameWithoutExtension().replace ("_original", "") + "_marcas.txt");
}

juce::String makeText (const std::vector<double>& markers)
{
    juce::String text;

    for (size_t i = 0; i < markers.size(); ++i)
    {
        // Fractions are dropped, so 125.9 s becomes 125 and shows as "02:05". Past 99 minutes the
        // minutes take more than two digits.
        const auto s = (juce::int64) markers[i];
        const auto minutes = s / 60;
        const auto seconds = s - 60 * minutes;

        text << "Marca " << (int) i + 1 << "  "
             << juce::String (minutes).paddedLeft ('0', 2) << ":"
             << juce::String (seconds).paddedLeft ('0', 2) << "\r\n";
    }

    return text;
}

bool write (const juce::File& target, const std::vector<double>& markers)
{
    const auto text = makeText (markers);
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    const auto bytes = text.getNumBytesAsUTF8();

    {
        auto out = temp.getFile().createOutputStream();

        if (out == nullptr || ! out->write (text.toRawUTF8(), bytes))
            return false;

        out->flush();

        if (out->getStatus().failed())
            return false;
    }

    // A file size that differs from the text's UTF-8 length counts as a failure, and the target is
    // then not replaced.
    return temp.getFile().getSize() == (juce::int64) bytes && temp.overwriteTargetFileWithTemporary();
}

} // namespace MarkersFile
