/*
 * Boils the engine's state down to one 64-bit number per frame and writes it as a text line.
 * StateHash feeds time, random state, both scenes, scores and coins through one running hash, so
 * the order of those calls is part of the result. Open must succeed before AfterFrame writes
 * anything; a failed write is remembered and reported by Close.
 */
#include "app/TraceHash.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "race/ScoreManager.h"
#include "wardrobe/CoinManager.h"

namespace munch {

namespace {

// FNV-1a over bytes fed in a fixed order; every value goes in little-endian.
class Fnv1a {
public:
    void Byte(uint8_t b) {
        hash_ ^= b;
        // Unsigned multiplication wraps modulo 2^64, which the hash relies on.
        hash_ *= 0x100000001b3ull;
    }
    void U32(uint32_t v) {
        // Shifting rather than copying memory keeps the byte order fixed: 0x01020304 goes in as
        // 04, 03, 02, 01.
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // The bit pattern is hashed, so 0.0 and -0.0 count as different.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
    void Text(const std::string& s) {
        // The length goes first so that neighbouring texts cannot run together: "ab" then "c"
        // differs from "a" then "bc".
        U32(static_cast<uint32_t>(s.size()));
        for (const char c : s) Byte(static_cast<uint8_t>(c));
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

void HashObject(Fnv1a& h, const SceneObject& object) {
    h.Text(object.name());
    h.Byte(object.activeSelf() ? 1 : 0);
    const Node& n = object.node();
    // The count records the nesting: two siblings and a parent with one child would otherwise feed
    // the same sequence of objects.
    h.U32(static_cast<uint32_t>(n.childCount()));
    const Vec3& p = n.localPosition();
    const Quat& r = n.localRotation();
    const Vec3& s = n.localScale();
    for (const float v : {p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z}) h.F32(v);
    for (const auto& child : n.childObjects())
        if (child) HashObject(h, *child);
}

void HashScene(Fnv1a& h, const Scene& scene) {
    h.I32(scene.buildIndex());
    for (const auto& root : scene.roots())
        if (root) HashObject(h, *root);
}

}  // namespace

TraceHash::~TraceHash() {
    if (file_) std::fclose(file_);
}

bool TraceHash::Open(const std::filesystem::path& file, std::string& error) {
    file_ = std::fopen(file.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = file;
    return true;
}

uint64_t TraceHash::StateHash(Engine& engine) {
    Fnv1a h;
    const TimeState& time = engine.time();
    h.U64(static_cast<uint64_t>(time.frameCount));
    h.F64(time.gameTime);
    h.F64(time.realTime);
    for (const uint32_t word : engine.random().state()) h.U32(word);
    SceneManager& scenes = engine.scenes();
    if (const Scene* loaded = scenes.activeScene()) HashScene(h, *loaded);
    HashScene(h, scenes.persistentScene());
    for (const ScoreManager* keeper : scenes.FindObjectsOfType<ScoreManager>()) {
        h.I32(keeper->targetScore);
        for (const ScoreData& entry : keeper->scoreDataList) h.I32(entry.score);
    }
    h.I32(CoinManager::coinCount());
    return h.value();
}

void TraceHash::AfterFrame(Engine& engine) {
    // After one failed write no more lines are added, so the file has no gap followed by later
    // frames.
    if (!file_ || failed_) return;
    if (std::fprintf(file_, "%lld %016llx\n", static_cast<long long>(engine.time().frameCount),
                     static_cast<unsigned long long>(StateHash(engine))) < 0)
        failed_ = true;
}

bool TraceHash::Close(std::string& error) {
    if (!file_) return true;
    // Output is buffered, so a full disk may show only at the flush or the close. The close is a
    // separate statement and runs even when the flush failed.
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !flushed || !closed) {
        error = "cannot write " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace munch
