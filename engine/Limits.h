#pragma once

namespace ombrel
{

constexpr int kNumModes = 16;
constexpr int kNumVoices = 128;
constexpr int kGhostsPerKey = 6;
constexpr int kNumGhosts = kNumVoices * kGhostsPerKey;
constexpr int kNumRecords = kNumVoices + kNumGhosts; // every voice record: the keys, then the ghosts
constexpr int kMaxGhostsSounding = 32;
constexpr int kChunk = 32;        // output samples per chunk
constexpr int kFirTaps = 63;      // half-band decimator
constexpr int kChorusSize = 8192; // chorus ring (a power of two: indices wrap with a mask)
constexpr int kBankMax = 32;      // hammer-noise resonators per voice
constexpr int kRelMax = 8;        // release partials per voice
constexpr int kGlockModes = 9;    // modes 7..15

} // namespace ombrel
