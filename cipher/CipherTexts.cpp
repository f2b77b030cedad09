#include "cipher/CipherTexts.h"

#include <charconv>
#include <cstring>

namespace kalmo {

// Built by hand rather than with printf so that the decimal point stays "."
// whatever locale the window layer has set.
std::string FormatCipherInfo(const char* format, std::string_view name, double seconds) {
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (std::strncmp(p, "%s", 2) == 0) {
            out.append(name);
            ++p;
        } else if (std::strncmp(p, "%.2f", 4) == 0) {
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 2);
            out.append(buf, res.ptr);
            p += 3;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

}  // namespace kalmo
