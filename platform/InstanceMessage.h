// What a second start of the window says to the running one over the
// user's local socket, and the running one's answer: one small message each
// way.
//
//   offset 0  'K' 'C'            magic
//          2  version            kInstanceMessageVersion
//          3  kind               InstanceMessageKind
//          4  size               u32 big-endian, the whole message
//          8  count              u8, how many arguments follow
//          9  count times: u32 big-endian length, then that many bytes
//
// The socket is the user's own, but whatever arrives on it is read as
// hostile: the size is bounded before anything is buffered, every length is
// checked against what is left, an argument holds no zero byte, and nothing
// may follow the message. Qt-free, so that the fuzz build links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Home.h"

namespace kalmo {

inline constexpr std::uint8_t kInstanceMessageVersion = 1;
inline constexpr std::size_t kInstanceMessageHeaderSize = 9;
inline constexpr std::size_t kInstanceMessageMaxSize = 16 * 1024;
inline constexpr std::size_t kInstanceMessageMaxArguments = 8;

enum class InstanceMessageKind : std::uint8_t {
    Show = 1,              // bring the window forward; arguments: key folder, seed folder
    Shown = 2,             // the answer: done
    KeyFolderDiffers = 3,  // the answer: the running window uses other keys, so nothing was done
};

struct InstanceMessage {
    InstanceMessageKind kind = InstanceMessageKind::Show;
    std::vector<std::string> arguments;
};

enum class InstanceParse {
    Complete,      // message holds it
    NeedMore,      // a good start: read on (at most up to the stated size)
    Garbage,       // not our magic
    WrongVersion,  // ours, but of another version
    UnknownKind,
    BadSize,      // the stated size is below the header or above the bound
    BadArgument,  // a length past the end, too many arguments, a zero byte
    Trailing,     // bytes past the stated size
};

struct InstanceParsed {
    InstanceParse result = InstanceParse::NeedMore;
    InstanceMessage message;  // filled when Complete
};

// The message's bytes; empty when it would break a bound (too many
// arguments, too large, a zero byte in an argument).
std::string EncodeInstanceMessage(const InstanceMessage& message);

// Reads everything received so far as one message.
InstanceParsed ParseInstanceMessage(std::string_view bytes);

// The Show message of a start with these folders.
InstanceMessage ShowRequestFor(const HomeDirectories& home);

// Whether a start that sent `request` may use the window running with
// `running`: only when both name the same key folder and the same seed
// folder (the same directories, however spelt), so that a start with other
// keys never silently works with the running window's.
bool ShowRequestAgrees(const HomeDirectories& running, const InstanceMessage& request);

}  // namespace kalmo
