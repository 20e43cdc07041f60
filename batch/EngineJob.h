// Long engine work (decoding into files, rewriting an archive) off the user-interface thread.
// A file system that throttles writes can hold a single write() for most of a second; on the
// thread that draws the windows that is a frozen program. The job runs on a thread of its
// own instead, while the thread that started it keeps pumping messages and runs the job's
// events itself: one at a time, in the order the job raised them, the job waiting for each
// answer. Handlers written for the user-interface thread therefore stay as they are.
#pragma once

#include <functional>

class TvmCompressEx;
class TvmDeCompressEx;

// Runs work on a thread of its own while this thread pumps messages at least every
// PumpWhileWaitingMs and runs the calls work hands back through CallOnStartingThread.
// Without a pump hook (tools, tests without windows), and inside a job, work runs here.
// Exceptions of work come back here. work touches no widget itself.
void RunEngineJob(const std::function<void()>& work);

// Inside a job started by RunEngineJob: runs call on the thread that started the job and
// returns when it has ended (its exception comes back). Anywhere else: runs call at once.
bool InsideEngineJob();
void CallOnStartingThread(const std::function<void()>& call);

// Makes handler run through CallOnStartingThread; an empty handler stays empty.
template <class... A> void HandToStartingThread(std::function<void(A...)>& handler)
{
    if (!handler)
        return;
    handler = [inner = std::move(handler)](
                  A... args) { CallOnStartingThread([&] { inner(std::forward<A>(args)...); }); };
}

// Hands every event of the reader or writer that its owner may have set to the starting
// thread (the data hooks OnDecrypt, OnEncrypt and OnGetNextBuffer excepted: they run for
// every block and touch no window). An unset OnHandleMessage becomes ShowMessageBox there,
// so that the engine's message boxes appear on the user-interface thread as well. Inside a
// job the two progress events (one for every block written) go over once every 25 ms, and
// when they reach 100. Call it after the handlers are set and before RunEngineJob.
void HandEventsToStartingThread(TvmDeCompressEx& reader);
void HandEventsToStartingThread(TvmCompressEx& writer);
