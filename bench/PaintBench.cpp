#include "app/Settings.h"
#include "ui/Impl.h"
#include "ui/TextLine.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

// One frame of the main view painted into an image, as the window's repaint does 60 times a
// second: the strip at 1600 x 130 and the big view at 1400 x 860, with pink noise on the meters.
namespace
{
using Clock = std::chrono::steady_clock;

/** A private home (settings with the audio input as the source, which finds nothing here) and
    a view fed with a few seconds of pink noise, so that every panel has something to draw.
*/
struct PaintFixture
{
    PaintFixture()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nuvaro-paint-bench-", "", false);
        home.getChildFile ("Documents").createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("PULSE_SERVER", "unix:/nonexistent/nuvaro-no-server", 1);

        Settings stored;
        stored.source = 1;
        stored.save();

        view = std::make_unique<nuv::Impl>();
        view->stopTimer();
        feed (60 * 4);
    }

    /** Ticks of pink noise into the view: Voss-McCartney, a little different on the two sides;
        each followed by the view's tick unless told otherwise.
    */
    void feed (int ticks, bool tickToo = true)
    {
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        std::vector<float> left (800), right (800);

        for (int block = 0; block < ticks; ++block)
        {
            for (size_t i = 0; i < left.size(); ++i, ++n)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const int row = n == 0 ? 0 : juce::jmin (7, __builtin_ctz ((unsigned) n));
                    rows[c][row] = white (random);
                    float sum = 0.0f;

                    for (auto v : rows[c])
                        sum += v;

                    (c == 0 ? left : right)[i] = 0.08f * sum;
                }
            }

            view->pushAudioAtRate (left.data(), right.data(), (int) left.size(), 48000.0);

            if (tickToo)
                view->tick (1.0 / 60.0);
        }
    }

    ~PaintFixture()
    {
        view.reset();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<nuv::Impl> view;
    std::mt19937 random { 5 };
    float rows[2][8] {};
    int n = 0;
};

PaintFixture& getFixture()
{
    static PaintFixture fixture;
    return fixture;
}

/** The fixture with its view at this size, drawn as it is drawn on screen, after half a second
    more of pink noise.
*/
PaintFixture& getFixtureTicking (int width, int height)
{
    auto& fixture = getFixture();
    fixture.view->setSize (width, height);
    fixture.view->paintCaching = true;
    fixture.feed (30);
    return fixture;
}

/** Median milliseconds of one frame over many frames. */
double medianFrameMs (nuv::Impl& view, juce::Image& image, int frames)
{
    std::vector<double> times;
    times.reserve ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            view.paint (g);
        }
        times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    std::nth_element (times.begin(), times.begin() + frames / 2, times.end());
    return times[(size_t) frames / 2];
}

/** The frame as the view paints it now against the same frame drawn without its decor cache (as
    before the cache), in the same run: "cached_ms" and "reference_ms", medians of 200 frames each,
    and their ratio.
*/
void paintFrame (benchmark::State& state, int width, int height)
{
    auto& view = *getFixture().view;
    view.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);

    double cached = 0.0, reference = 0.0;

    for (auto _ : state)
    {
        view.paintCaching = false;
        reference = medianFrameMs (view, image, 200);
        view.paintCaching = true;
        cached = medianFrameMs (view, image, 200);
    }

    state.counters["reference_ms"] = reference;
    state.counters["cached_ms"] = cached;
    state.counters["ratio"] = cached / reference;

    // How much of the frame the decor copies, in rectangles and pixels.
    int pixels = 0;

    for (const auto r : view.decorCache.getRegion())
        pixels += r.getWidth() * r.getHeight();

    state.counters["decor_rects"] = view.decorCache.getRegion().getNumRectangles();
    state.counters["decor_pixels"] = pixels;
}

/** What the window does for a tick's repaint: clears the rectangles and paints the view clipped to
    them (the whole view when the list is empty).
*/
void paintAsTheWindowDoes (nuv::Impl& view, juce::Image& image, const juce::RectangleList<int>& list)
{
    if (list.isEmpty())
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        view.paint (g);
        return;
    }

    for (const auto r : list)
        image.clear (r);

    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, list);
    juce::Graphics g (context);
    view.paint (g);
}

/** The window's repaint, median milliseconds over many frames, taking the lists in turn. */
double medianWindowFrameMs (nuv::Impl& view, juce::Image& image, const std::vector<juce::RectangleList<int>>& lists, int frames)
{
    std::vector<double> times;
    times.reserve ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto& list = lists[(size_t) i % lists.size()];
        const auto start = Clock::now();

        paintAsTheWindowDoes (view, image, list);
        times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    std::nth_element (times.begin(), times.begin() + frames / 2, times.end());
    return times[(size_t) frames / 2];
}

/** A tick's frame as the window repaints it now, only where the meters change, against the whole
    view as before, in the same run; both with the window's clearing of what it repaints. The
    rectangles are those of 26 ticks of pink noise in a row (two steps of the loudness history).
    "partial_ms" and "whole_ms", medians of 260 frames each, their ratio, and the share of the view's
    pixels and the number of rectangles that a partial frame repaints on average.
*/
void paintTickFrame (benchmark::State& state, int width, int height)
{
    auto& fixture = getFixtureTicking (width, height);
    auto& view = *fixture.view;

    std::vector<juce::RectangleList<int>> lists;
    double pixels = 0.0, rectangles = 0.0;

    for (int i = 0; i < 26; ++i)
    {
        fixture.feed (1);

        if (view.frameRepaintWhole)
            state.SkipWithError ("a tick of pink noise repainted the whole view");

        lists.push_back (view.frameRepaint);
        rectangles += view.frameRepaint.getNumRectangles();

        for (const auto r : view.frameRepaint)
            pixels += (double) r.getWidth() * r.getHeight();
    }

    juce::Image image (juce::Image::ARGB, width, height, true);
    const std::vector<juce::RectangleList<int>> whole (1);
    double partial = 0.0, reference = 0.0;

    for (auto _ : state)
    {
        reference = medianWindowFrameMs (view, image, whole, 260);
        partial = medianWindowFrameMs (view, image, lists, 260);
    }

    state.counters["whole_ms"] = reference;
    state.counters["partial_ms"] = partial;
    state.counters["ratio"] = partial / reference;
    state.counters["repainted_share"] = pixels / (double) lists.size() / ((double) width * height);
    state.counters["rectangles"] = rectangles / (double) lists.size();
}

/** What setting the live readings from single glyphs saves the running meter: ticks of pink noise,
    each tick with its repaint as the window does it, timed together (the tick measures the
    spectrum's readout, the paint draws the readings). In blocks of 60 ticks, the readings set from
    single glyphs and by the framework's drawText and getStringWidth in turn, 20 blocks of each:
    "glyphs_ms" and "drawtext_ms", mean milliseconds of a tick and its frame, their ratio, and the
    median of the blocks' savings in milliseconds and in per cent of a core at 60 frames a second.
    Each block sees new readings, as the meter does, so the framework's own cache of laid-out
    texts gets the hits it would get.
*/
void readingsFromGlyphs (benchmark::State& state, int width, int height)
{
    auto& fixture = getFixtureTicking (width, height);
    auto& view = *fixture.view;
    juce::Image image (juce::Image::ARGB, width, height, true);

    const auto blockMs = [&] (bool fromGlyphs)
    {
        const juce::ScopedValueSetter<bool> setting (readingsFromSingleGlyphs, fromGlyphs);
        double total = 0.0;

        for (int i = 0; i < 60; ++i)
        {
            fixture.feed (1, false);
            const auto start = Clock::now();
            view.tick (1.0 / 60.0);
            paintAsTheWindowDoes (view, image, view.frameRepaintWhole ? juce::RectangleList<int>() : view.frameRepaint);
            total += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        }

        return total / 60.0;
    };

    std::vector<double> savings;
    double glyphs = 0.0, drawText = 0.0;

    for (auto _ : state)
    {
        for (int block = 0; block < 20; ++block)
        {
            const auto a = blockMs (true);
            const auto b = blockMs (false);
            glyphs += a / 20.0;
            drawText += b / 20.0;
            savings.push_back (b - a);
        }
    }

    std::nth_element (savings.begin(), savings.begin() + (long) savings.size() / 2, savings.end());
    const auto saving = savings[savings.size() / 2];
    state.counters["glyphs_ms"] = glyphs;
    state.counters["drawtext_ms"] = drawText;
    state.counters["ratio"] = glyphs / drawText;
    state.counters["saving_ms"] = saving;
    state.counters["saving_core_percent"] = saving * 60.0 / 10.0;
}

void BM_ReadingsFromGlyphsStrip (benchmark::State& state)   { readingsFromGlyphs (state, 1600, 130); }
void BM_ReadingsFromGlyphsBig (benchmark::State& state)     { readingsFromGlyphs (state, 1400, 860); }

void BM_TickFrameStrip (benchmark::State& state)   { paintTickFrame (state, 1600, 130); }
void BM_TickFrameBig (benchmark::State& state)     { paintTickFrame (state, 1400, 860); }

void BM_PaintStrip (benchmark::State& state)   { paintFrame (state, 1600, 130); }
void BM_PaintBig (benchmark::State& state)     { paintFrame (state, 1400, 860); }

} // namespace

BENCHMARK (BM_PaintStrip)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintBig)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickFrameStrip)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickFrameBig)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadingsFromGlyphsStrip)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadingsFromGlyphsBig)->Iterations (1)->Unit (benchmark::kMillisecond);
