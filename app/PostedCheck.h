#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>

// Checks a watcher thread asks for, run on the thread of the object that owns them, never
// more than one waiting: the check that runs looks at everything there is to see by then.
// Checks still queued die with their owner.
class TPostedCheck {
public:
    // Watcher thread: queues check to owner's thread unless one is waiting already.
    template <class F> void Post(QObject* owner, F check)
    {
        if (FPosted.exchange(true))
            return;
        ++FCount;
        QMetaObject::invokeMethod(
            owner,
            [this, check] {
                FPosted = false;
                check();
            },
            Qt::QueuedConnection);
    }
    // How many checks were queued so far.
    int Count() const { return FCount.load(); }

private:
    std::atomic<bool> FPosted { false };
    std::atomic<int> FCount { 0 };
};
