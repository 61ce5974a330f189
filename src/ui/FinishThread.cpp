/*
 * Runs finishRecording on its own thread with the file, markers and options captured at
 * construction. It stores the outcome in result before passing it to the done callback.
 */
#include "ui/FinishThread.h"

#include "recording/FinishRecording.h"

namespace nuv
{

Impl::FinishThread::FinishThread (juce::File rawFileToFinish,
                                  std::vector<double> markerTimes,
                                  FinishOptions finishOptions,
                                  std::function<void (float)> progressCallback,
                                  std::function<void (FinishResult)> doneCallback)
    : juce::Thread ("NUVARO final"),
      rawFile (std::move (rawFileToFinish)),
      markers (std::move (markerTimes)),
      options (finishOptions),
      onProgress (std::move (progressCallback)),
      onDone (std::move (doneCallback))
{
}

Impl::FinishThread::~FinishThread()
{
    waitForThreadToExit (-1);
}

void Impl::FinishThread::run()
{
    // The const field cannot be moved from, so a local copy is moved into the job instead.
    auto progress = onProgress;
    result = finishRecording (rawFile, markers, options, std::move (progress));
    // result is set before this call, so a quit that waits for the thread finds it complete.
    onDone (result);
}

} // namespace nuv
