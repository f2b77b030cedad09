/*
 * Encodes and parses the framed messages between two starts of the window, and decides whether a
 * Show request matches the running window's folders. EncodeInstanceMessage checks every bound
 * before writing a byte. ParseInstanceMessage runs CheckHeader on whatever has arrived, so a
 * reader can call it after each read and stop at the first result other than NeedMore. Arguments
 * are read only once the header says Complete. ShowRequestFor packs the key and seed folders that
 * ShowRequestAgrees later compares.
 */
#include "platform/InstanceMessage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kalmo {

namespace {

constexpr char kMagic[2] = {'K', 'C'};

// Writes the low 32 bits, most significant byte first; for example, 300 gives 00 00 01 2C.
void PutU32(std::string& out, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The caller must ensure that four bytes exist from at onwards.
std::size_t GetU32(std::string_view bytes, std::size_t at) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The kinds run consecutively from 1 to 3, so 0 and 4 both fail.
bool KnownKind(std::uint8_t kind) {
    return kind >= static_cast<std::uint8_t>(InstanceMessageKind::Show) &&
           kind <= static_cast<std::uint8_t>(InstanceMessageKind::KeyFolderDiffers);
}

// The header's checks on what has arrived of it; NeedMore while it is whole
// and good so far.
InstanceParse CheckHeader(std::string_view bytes) {
    // Each check looks only at bytes already present: a lone 'K' is NeedMore, while a wrong byte
    // is reported as soon as it arrives.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, bytes.size()); ++i)
        if (bytes[i] != kMagic[i]) return InstanceParse::Garbage;
    if (bytes.size() > 2 && static_cast<std::uint8_t>(bytes[2]) != kInstanceMessageVersion)
        return InstanceParse::WrongVersion;
    if (bytes.size() > 3 && !KnownKind(static_cast<std::uint8_t>(bytes[3]))) return InstanceParse::UnknownKind;
    if (bytes.size() >= 8) {
        const std::size_t size = GetU32(bytes, 4);
        // The size counts the header, so a message without arguments has size 9. A stated size of
        // 5 or 20000 is BadSize before anything more is buffered.
        if (size < kInstanceMessageHeaderSize || size > kInstanceMessageMaxSize) return InstanceParse::BadSize;
        // Fewer bytes than stated keeps NeedMore, so a reader never needs more than size bytes.
        if (bytes.size() > size) return InstanceParse::Trailing;
        if (bytes.size() == size) return InstanceParse::Complete;
    }
    return InstanceParse::NeedMore;
}

}  // namespace

std::string EncodeInstanceMessage(const InstanceMessage& message) {
    if (message.arguments.size() > kInstanceMessageMaxArguments) return {};
    std::size_t size = kInstanceMessageHeaderSize;
    for (const std::string& argument : message.arguments) {
        // The size is checked after each argument, so the running total never passes the bound.
        // For example, "ab" and "" give 9 + 6 + 4 = 19.
        if (argument.find('\0') != std::string::npos) return {};
        size += 4 + argument.size();
        if (size > kInstanceMessageMaxSize) return {};
    }
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kInstanceMessageVersion));
    out.push_back(static_cast<char>(message.kind));
    PutU32(out, size);
    // The count fits in one byte, since it was bounded to 8 above.
    out.push_back(static_cast<char>(message.arguments.size()));
    for (const std::string& argument : message.arguments) {
        PutU32(out, argument.size());
        out += argument;
    }
    return out;
}

InstanceParsed ParseInstanceMessage(std::string_view bytes) {
    InstanceParsed parsed;
    parsed.result = CheckHeader(bytes);
    if (parsed.result != InstanceParse::Complete) return parsed;
    parsed.message.kind = static_cast<InstanceMessageKind>(bytes[3]);
    // A Complete header means at least 9 bytes are present, so bytes[8] exists.
    const std::size_t count = static_cast<unsigned char>(bytes[8]);
    if (count > kInstanceMessageMaxArguments) {
        parsed.result = InstanceParse::BadArgument;
        return parsed;
    }
    std::size_t at = kInstanceMessageHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        // at never exceeds bytes.size(), so the subtractions cannot wrap. GetU32 runs only when
        // four bytes remain; otherwise the check below fails on the remaining count first.
        const std::size_t length = bytes.size() - at >= 4 ? GetU32(bytes, at) : bytes.size();
        if (bytes.size() - at < 4 || length > bytes.size() - at - 4) {
            parsed.result = InstanceParse::BadArgument;
            // The arguments read so far are dropped, so a failed parse never hands back a partial
            // list.
            parsed.message.arguments.clear();
            return parsed;
        }
        std::string_view argument = bytes.substr(at + 4, length);
        if (argument.find('\0') != std::string_view::npos) {
            parsed.result = InstanceParse::BadArgument;
            parsed.message.arguments.clear();
            return parsed;
        }
        parsed.message.arguments.emplace_back(argument);
        at += 4 + length;
    }
    // Bytes left over after the counted arguments, even within the stated size, count as Trailing.
    if (at != bytes.size()) {
        parsed.result = InstanceParse::Trailing;
        parsed.message.arguments.clear();
    }
    return parsed;
}

namespace {

// Two spellings of one directory agree; a directory that cannot be resolved
// agrees only with the same spelling.
bool SameDirectory(const std::string& a, const std::string& b) {
    // Equal spellings agree without touching the file system, even when the directory is missing.
    if (a == b) return true;
    if (a.empty() || b.empty()) return false;
    char left[PATH_MAX];
    char right[PATH_MAX];
    // realpath resolves links, "." and "..", and both directories must exist; for example,
    // "/home/u/keys/" and "/home/u/./keys" agree.
    return ::realpath(a.c_str(), left) != nullptr && ::realpath(b.c_str(), right) != nullptr &&
           std::string_view(left) == std::string_view(right);
}

}  // namespace

InstanceMessage ShowRequestFor(const HomeDirectories& home) {
    // The key folder goes first and the seed folder second, the order ShowRequestAgrees reads them
    // in.
    return {InstanceMessageKind::Show, {home.keyDir, home.seedDir}};
}

bool ShowRequestAgrees(const HomeDirectories& running, const InstanceMessage& request) {
    // Exactly two arguments are required, so a Show with more or fewer never agrees.
    return request.kind == InstanceMessageKind::Show && request.arguments.size() == 2 &&
           SameDirectory(running.keyDir, request.arguments[0]) && SameDirectory(running.seedDir, request.arguments[1]);
}

}  // namespace kalmo
