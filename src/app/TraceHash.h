// `--trace-hash FILE`: one line per frame with a hash of everything a race's course depends on, so
// two runs (two builds, two targets) can be compared frame by frame.
//
// The line is the frame's number and a 64-bit FNV-1a hash, in decimal and 16 lower-case hex digits:
// "1234 0123456789abcdef". The hashed bytes are, in this order and each little-endian whatever the
// target: the frame count (int64), game time and real time (the bits of the doubles), the random
// generator's four state words (uint32); for the loaded scene and then the persistent one, the scene's
// build index (int32) and its root objects depth first in sibling order, each object as its name's
// length (uint32) and bytes, its active flag (uint8), its child count (uint32), its local position
// x y z, rotation x y z w and scale x y z (the bits of the floats, uint32); then, for each active
// score keeper (hierarchy order), its target and every hamster's score (int32), and the purse (int32).
// Nothing is converted or rounded on the way, so a hash differs exactly when some bit differs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace munch {

class Engine;

class TraceHash {
public:
    TraceHash() = default;
    TraceHash(const TraceHash&) = delete;
    TraceHash& operator=(const TraceHash&) = delete;
    ~TraceHash();

    // Creates (or empties) the file; false with a reason when it cannot be written.
    bool Open(const std::filesystem::path& file, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // Writes the line of the frame that just ran.
    void AfterFrame(Engine& engine);
    // Flushes and closes; false with a reason when something was not written.
    bool Close(std::string& error);

    // The hash of the engine's state as it stands.
    static uint64_t StateHash(Engine& engine);

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    bool failed_ = false;
};

}  // namespace munch
