// The nesting busy cursor: the first begin shows the hourglass, the matching last end restores
// the cursor that was there before.
#pragma once

void BeginBusyCursor();
void EndBusyCursor();
// Depth of the open begins (0 when the normal cursor shows).
int BusyCursorDepth();

// Begin on construction, end on destruction, so an exception cannot leave the hourglass on.
class TBusyCursor {
public:
    TBusyCursor() { BeginBusyCursor(); }
    ~TBusyCursor() { EndBusyCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
