#include "platform/core/PumpingWait.h"

#include "platform/core/MessageHooks.h"

#include <chrono>
#include <future>

void RunWhilePumping(const std::function<void()>& work)
{
    // PumpMessages answers false when nothing is there to keep alive.
    if (!PumpMessages()) {
        work();
        return;
    }
    std::future<void> done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(PumpWhileWaitingMs)) != std::future_status::ready)
        PumpMessages();
    done.get();
}
