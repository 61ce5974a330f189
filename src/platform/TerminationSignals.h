#pragma once

namespace platform
{

/** SIGTERM (a logout or shutdown) and SIGHUP (the terminal went away) would end the program on
    the spot, with a recording's file never completed. Once installed they only leave a request,
    which the message thread collects and answers with an orderly quit.
*/
namespace TerminationSignals
{
    /** Takes over both signals for the rest of the process. */
    void install();

    /** True once after each signal that arrived since the last call; empties the descriptor
        below. Any thread.
    */
    bool takeRequest() noexcept;

    /** A descriptor that turns readable when a signal arrives, so that the message loop can wait
        for it instead of asking at intervals; -1 before install() or when none could be made.
    */
    int getWakeDescriptor() noexcept;
}

} // namespace platform
