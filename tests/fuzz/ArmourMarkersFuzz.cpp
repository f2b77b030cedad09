// The marker readings a reflowed block goes through: the begin marker with
// its words broken over a line end, the rest of the begin line (version,
// closing dash, joined Base64 text), a line end, and the end line broken
// likewise. Each is read from the front of a text that may still grow, as
// the road's reads bring it: an answer given on a front stays the answer
// for the whole text, and no reading waits for more than a bounded stretch.
// The window's hint holds wherever a begin marker does.
#include <algorithm>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "armour/ArmouredBlock.h"

namespace kalmo::fuzz {

namespace {

// The longest front on which the rest of a begin line may still be undecided:
// a gap, a version, a closing dash.
constexpr std::size_t kBeginRestMax = kArmourGapMax + kArmourVersionMax + 2 * kArmourDashMax;

void CheckBeginLineRest(std::string_view text) {
    std::size_t wholeAt = 0;
    const BeginLineRest whole = ReadBeginLineRest(text, true, wholeAt);
    FuzzCheck(whole != BeginLineRest::NeedMore, "a whole text is always decided");
    FuzzCheck(whole != BeginLineRest::Body || (wholeAt > 0 && wholeAt <= text.size()), "the body starts inside the text");
    for (std::size_t n = 0; n <= text.size(); ++n) {
        std::size_t at = 0;
        const BeginLineRest front = ReadBeginLineRest(text.substr(0, n), n == text.size(), at);
        if (front == BeginLineRest::NeedMore) {
            FuzzCheck(n <= kBeginRestMax, "the rest of a begin line is told within a bounded stretch");
            continue;
        }
        FuzzCheck(front == whole && at == wholeAt, "what a front tells of a begin line holds for the whole text");
    }
}

void CheckEndLine(std::string_view text) {
    std::size_t wholeSize = 0;
    const MarkerMatch whole = EndMarkerAt(text, wholeSize);
    FuzzCheck(whole != MarkerMatch::Yes || wholeSize <= kArmourEndMarkerMax, "an end line is bounded");
    for (std::size_t n = 0; n <= text.size(); ++n) {
        std::size_t size = 0;
        const MarkerMatch front = EndMarkerAt(text.substr(0, n), size);
        if (front == MarkerMatch::Maybe) {
            FuzzCheck(n < kArmourEndMarkerMax, "an end line is told within a bounded stretch");
            continue;
        }
        FuzzCheck(front == whole && size == wholeSize, "what a front tells of an end line holds for the whole text");
    }
}

void CheckLineEnd(std::string_view text) {
    std::size_t wholeAt = 0;
    const MarkerMatch whole = LineEndAt(text, true, wholeAt);
    FuzzCheck(whole != MarkerMatch::Maybe, "a whole text is always decided");
    for (std::size_t n = 0; n <= text.size(); ++n) {
        std::size_t at = 0;
        const MarkerMatch front = LineEndAt(text.substr(0, n), n == text.size(), at);
        if (front == MarkerMatch::Yes) FuzzCheck(whole == front && at == wholeAt, "a line end found stays found");
        if (front == MarkerMatch::Maybe) FuzzCheck(at <= n, "what may be passed over has arrived");
    }
}

}  // namespace

void ArmourMarkers(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    // Fronts are read byte by byte: keep the text short enough to stay fast.
    const std::string_view text = in.Rest().substr(0, 4096);
    const ArmourMarker marker = FindBeginMarker(text);
    if (marker.found) {
        FuzzCheck(HoldsArmourHint(text), "a begin marker is a hint too");
        FuzzCheck(marker.size < kBeginMarkerTail, "a marker and the byte after it fit the tail a search keeps");
        FuzzCheck(FindBeginMarker(text, marker.at).at == marker.at, "a search from the marker finds it");
    }
    const std::string_view rest = marker.found ? text.substr(marker.at + marker.size) : text;
    CheckBeginLineRest(rest.substr(0, 512));
    CheckLineEnd(rest.substr(0, 512));
    const std::size_t dash = std::min(text.find_first_of("-\xE2\x96\x97"), text.size());
    CheckEndLine(text.substr(dash, 512));
}

}  // namespace kalmo::fuzz
