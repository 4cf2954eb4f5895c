/*
 * On Linux and BSD, turns SIGINT, SIGTERM and SIGHUP into a callback on the message thread through
 * a non-blocking self-pipe. The handler only writes one byte to the write end, and the event
 * loop's callback on the read end drains it and then calls the stored function. Installing makes
 * and registers the pipe once and then sets the handlers; removal restores the earlier
 * dispositions, clears the callback and closes the pipe. On other platforms both calls do nothing.
 */
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace juce::kestrum_standalone
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
int pipeFds[2] = { -1, -1 };
std::function<void()> quitCallback;

void onSignal (int)
{
    // Only write() is used, since it is allowed inside a signal handler; on a full non-blocking
    // pipe the byte is dropped, and one pending byte already wakes the reader.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1);
}

// SIGHUP (the terminal it was started from closed) quits as SIGTERM does, so nothing is lost;
// a program started under nohup finds it ignored and keeps ignoring it.
bool hangupWasIgnored = false;

void setHandler (int sig, void (*handler) (int))
{
    struct sigaction action {};
    sigemptyset (&action.sa_mask);
    action.sa_handler = handler;
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction (sig, &action, nullptr);
}
} // namespace

void installQuitSignalHandlers (std::function<void()> onQuitRequested)
{
    quitCallback = std::move (onQuitRequested);
    // The pipe is made only on the first install; a later install just replaces the callback and
    // sets the handlers again.
    if (pipeFds[0] < 0)
    {
        if (::pipe (pipeFds) != 0)
            return;
        for (auto fd : pipeFds)
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

        LinuxEventLoop::registerFdCallback (pipeFds[0], [] (int fd)
        {
            char buffer[16];
            // Drains every pending byte, so a burst of signals gives one callback per wakeup.
            while (::read (fd, buffer, sizeof (buffer)) > 0) {}
            if (quitCallback)
                quitCallback();
        });
    }
    setHandler (SIGINT, onSignal);
    setHandler (SIGTERM, onSignal);

    struct sigaction current {};
    // A null new action only reads the current SIGHUP disposition.
    sigaction (SIGHUP, nullptr, &current);
    hangupWasIgnored = current.sa_handler == SIG_IGN;
    if (! hangupWasIgnored)
        setHandler (SIGHUP, onSignal);
}

void removeQuitSignalHandlers()
{
    setHandler (SIGINT, SIG_DFL);
    setHandler (SIGTERM, SIG_DFL);
    setHandler (SIGHUP, hangupWasIgnored ? SIG_IGN : SIG_DFL);
    quitCallback = nullptr;
    if (pipeFds[0] >= 0)
    {
        LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        // Reset to -1 so the next install builds a new pipe.
        pipeFds[0] = pipeFds[1] = -1;
    }
}
#else
void installQuitSignalHandlers (std::function<void()>) {}
void removeQuitSignalHandlers() {}
#endif
} // namespace juce::kestrum_standalone
