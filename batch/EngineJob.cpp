#include "batch/EngineJob.h"

#include "engine/vmCompressEx.h"
#include "engine/vmDeCompressEx.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/PumpingWait.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// What the job thread and the thread waiting for it share.
struct TJobChannel {
    std::mutex Lock;
    std::condition_variable Wake; // the starting thread: a call came, or the job ended
    std::condition_variable Answered; // the job thread: its call has run
    const std::function<void()>* Pending = nullptr;
    std::exception_ptr CallError;
    bool CallDone = false;
    bool Finished = false;
};

// The channel of the job running on this thread.
thread_local TJobChannel* tJob = nullptr;

// A progress event comes for every block written. Each hand-over waits for the starting
// thread to be scheduled, which on a busy machine costs more than the block: inside a job
// one event per interval goes over (the handler may look at Cancel or Pause), and the one
// that reaches 100 so that the window shows the end.
constexpr auto kProgressInterval = std::chrono::milliseconds(25);

void HandPercentToStartingThread(std::function<void(TvmDeCompressEx*, int)>& handler)
{
    if (!handler)
        return;
    struct TLast {
        int Percent = -1;
        std::chrono::steady_clock::time_point When;
    };
    handler = [inner = std::move(handler), last = TLast()](TvmDeCompressEx* sender, int percent) mutable {
        if (!InsideEngineJob()) {
            inner(sender, percent);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const bool reachesEnd = percent >= 100 && last.Percent < 100;
        if (!reachesEnd && now - last.When < kProgressInterval)
            return;
        last = { percent, now };
        CallOnStartingThread([&] { inner(sender, percent); });
    };
}

} // namespace

bool InsideEngineJob()
{
    return tJob != nullptr;
}

void RunEngineJob(const std::function<void()>& work)
{
    // PumpMessages answers false when nothing is there to keep alive.
    if (tJob || !PumpMessages()) {
        work();
        return;
    }
    TJobChannel channel;
    std::exception_ptr failure;
    std::thread job([&] {
        tJob = &channel;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        tJob = nullptr;
        std::lock_guard<std::mutex> lock(channel.Lock);
        channel.Finished = true;
        channel.Wake.notify_one();
    });

    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(PumpWhileWaitingMs);
    auto lastPump = Clock::now();
    // A failure while pumping must not leave the job behind: it waits until the job ended.
    std::exception_ptr pumpFailure;
    std::unique_lock<std::mutex> lock(channel.Lock);
    for (;;) {
        channel.Wake.wait_until(
            lock, lastPump + interval, [&] { return channel.Pending != nullptr || channel.Finished; });
        if (channel.Pending) {
            const std::function<void()>* call = channel.Pending;
            channel.Pending = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*call)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            channel.CallError = error;
            channel.CallDone = true;
            channel.Answered.notify_one();
        }
        if (channel.Finished)
            break;
        // Events in quick succession must not starve the windows.
        if (Clock::now() - lastPump >= interval) {
            lock.unlock();
            try {
                PumpMessages();
            } catch (...) {
                if (!pumpFailure)
                    pumpFailure = std::current_exception();
            }
            lock.lock();
            lastPump = Clock::now();
        }
    }
    lock.unlock();
    job.join();
    if (failure)
        std::rethrow_exception(failure);
    if (pumpFailure)
        std::rethrow_exception(pumpFailure);
}

void CallOnStartingThread(const std::function<void()>& call)
{
    TJobChannel* channel = tJob;
    if (!channel) {
        call();
        return;
    }
    std::unique_lock<std::mutex> lock(channel->Lock);
    channel->Pending = &call;
    channel->CallDone = false;
    channel->Wake.notify_one();
    channel->Answered.wait(lock, [&] { return channel->CallDone; });
    std::exception_ptr error = channel->CallError;
    channel->CallError = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void HandEventsToStartingThread(TvmDeCompressEx& reader)
{
    if (!reader.OnHandleMessage)
        reader.OnHandleMessage
            = [](TvmDeCompressEx*, int, const std::string& text, const std::string& caption, unsigned flags,
                  int& answer) { answer = ShowMessageBox(text, caption, flags); };
    HandToStartingThread(reader.OnInCompleteZip);
    HandToStartingThread(reader.OnGetNextDisk);
    HandToStartingThread(reader.OnFileNameForSplitPart);
    HandToStartingThread(reader.OnHandleMessage);
    HandToStartingThread(reader.OnStartUnZipInfo);
    HandToStartingThread(reader.OnStartUnZip);
    HandToStartingThread(reader.OnEndUnZip);
    HandToStartingThread(reader.OnBadPassword);
    HandToStartingThread(reader.OnPromptForOverwrite);
    HandToStartingThread(reader.OnSkippingFile);
    HandPercentToStartingThread(reader.OnFilePercentDone);
    HandPercentToStartingThread(reader.OnTotalPercentDone);
    HandToStartingThread(reader.OnBadCRC);
    HandToStartingThread(reader.OnUnZipComplete);
}

void HandEventsToStartingThread(TvmCompressEx& writer)
{
    HandEventsToStartingThread(static_cast<TvmDeCompressEx&>(writer));
    HandToStartingThread(writer.OnStartZipInfo);
    HandToStartingThread(writer.OnStartZip);
    HandToStartingThread(writer.OnEndZip);
    HandToStartingThread(writer.OnUpdate);
    HandToStartingThread(writer.OnDeleteEntry);
    HandToStartingThread(writer.OnDisposeFile);
    HandToStartingThread(writer.OnNoSuchFile);
    HandToStartingThread(writer.OnRecursingFile);
    HandToStartingThread(writer.OnZipComplete);
    HandToStartingThread(writer.OnPrepareNextDisk);
    HandToStartingThread(writer.OnStartSpanCopy);
    HandToStartingThread(writer.OnGetNextStream);
}
