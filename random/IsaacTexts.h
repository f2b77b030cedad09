// The generator's alert texts. The window shows them as they are; keep the
// wording, callers and users compare them.
#pragma once

namespace kalmo::isaac_texts {

inline constexpr const char* kRandinit = "Sigterm in: CIsaac::randinit()";
inline constexpr const char* kInitGlobal = "Sigterm in: CIsaac::InitGlobal()";
inline constexpr const char* kInitSession = "Sigterm in: CIsaac::InitSession()";
inline constexpr const char* kGetRandom = "Sigterm in: CIsaac::GetRandom()";
inline constexpr const char* kSaveState = "Sigterm in: CIsaac::SaveState()";
inline constexpr const char* kScatterSeed = "Sigterm in: CIsaac::ScatterSeed()";
inline constexpr const char* kLinuxSlowPoll = "Sigterm in: CIsaac::linux_slow_poll()";
inline constexpr const char* kStirWithTicks = "Sigterm in: StirWithTicks()";

}  // namespace kalmo::isaac_texts
