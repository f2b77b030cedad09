// What arrives on the window's socket from another start. A message taken
// whole encodes back to exactly the bytes it came from (nothing is skipped
// or invented), holds no zero byte and no more arguments than allowed, and
// every shorter start of it asks for more rather than deciding early.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "platform/InstanceMessage.h"

namespace kalmo::fuzz {

void InstanceMessageRead(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const InstanceParsed parsed = ParseInstanceMessage(bytes);
    if (parsed.result != InstanceParse::Complete) {
        FuzzCheck(parsed.message.arguments.empty(), "a refused message gives no arguments");
        FuzzCheck(parsed.result != InstanceParse::NeedMore || size < kInstanceMessageMaxSize,
                  "no more is asked for past the bound");
        return;
    }
    FuzzCheck(size <= kInstanceMessageMaxSize, "a message is within the bound");
    FuzzCheck(parsed.message.arguments.size() <= kInstanceMessageMaxArguments, "the arguments are within the bound");
    for (const std::string& argument : parsed.message.arguments)
        FuzzCheck(argument.find('\0') == std::string::npos, "an argument holds no zero byte");
    FuzzCheck(EncodeInstanceMessage(parsed.message) == bytes, "a message encodes back to its bytes");
    for (std::size_t cut : {std::size_t{0}, size / 2, size - 1})
        FuzzCheck(ParseInstanceMessage(bytes.substr(0, cut)).result == InstanceParse::NeedMore,
                  "a start of a message asks for more");
}

}  // namespace kalmo::fuzz
