#pragma once

#include "ui/Impl.h"

#include <functional>
#include <vector>

namespace nuv
{

/** Runs one finishing job, so that the message thread goes on painting meanwhile. The job's
    progress and result leave through the two callbacks, which only post calls to the message
    thread; nothing here touches the view.
*/
struct Impl::FinishThread final : public juce::Thread
{
    FinishThread (juce::File rawFileToFinish,
                  std::vector<double> markerTimes,
                  FinishOptions finishOptions,
                  std::function<void (float)> progressCallback,
                  std::function<void (FinishResult)> doneCallback);

    /** Waits, without a time limit, for a job still running: the job never looks at a stop
        request, and ending it early would leave broken final files. It also keeps the fields
        alive for as long as run() reads them.
    */
    ~FinishThread() override;

    void run() override;

    const juce::File rawFile;
    const std::vector<double> markers;
    const FinishOptions options;
    const std::function<void (float)> onProgress;
    const std::function<void (FinishResult)> onDone;

    /** The job's result, complete once the thread has ended; for a quit that cannot wait for
        the posted copy.
    */
    FinishResult result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinishThread)
};

} // namespace nuv
