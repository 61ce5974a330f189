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

    /** True once after each signal that arrived since the last call. Any thread. */
    bool takeRequest() noexcept;
}

} // namespace platform
