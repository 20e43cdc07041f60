// Joining separately made raw deflate streams into one: a complete stream becomes a piece
// that can be followed by another (its final-block mark cleared, an empty stored block
// bringing it to a byte boundary), so that a large entry compressed in chunks on several
// threads is still one valid deflate stream. Only streams this program has just made are
// given to it; anything it cannot follow is refused, never guessed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns the complete raw deflate stream in stream into a non-final piece: the final block
// is marked as not final, the stream is cut after that block's end-of-block code, and an
// empty stored block (3 header bits, padding, 00 00 FF FF) follows, so that the next
// piece starts on a byte boundary. False (stream unchanged) when the stream does not
// parse as deflate data ending in a final block with nothing but padding after it.
bool MakeJoinable(std::vector<uint8_t>& stream);

// The bit position just after the end-of-block code of the final block (bits counted from
// the least significant bit of byte 0), and the position of that block's final-block bit.
// False when the data is not a complete deflate stream.
bool FindFinalBlock(const uint8_t* data, size_t size, uint64_t& finalBit, uint64_t& endBit);
