// Waiting for a single call that may block for long (an fsync of a large file, the close that
// frees a replaced archive's blocks) without freezing the windows of the program.
#pragma once

#include <functional>

// How often the waiting thread pumps messages.
constexpr int PumpWhileWaitingMs = 20;

// Runs work on a thread of its own while this thread pumps messages every
// PumpWhileWaitingMs; without a pump hook (tools, tests) it runs here. Exceptions of work
// come back here. work must not touch the user interface.
void RunWhilePumping(const std::function<void()>& work);
