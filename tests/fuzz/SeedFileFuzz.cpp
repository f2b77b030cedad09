// The seed file from outside: read by the global generator's seeding, and
// checked against a plain model of the reading rules.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "random/CIsaac.h"
#include "random/SeedFile.h"

namespace kalmo::fuzz {

namespace {

// The rules as the file format states them: line i is at most 259 bytes up to
// and including its line feed; reading stops at the end or at a line whose
// first byte is zero; each line gives what "%u" reads from it as a C string.
std::size_t ModelRead(std::string_view file, std::array<std::uint32_t, SeedFile::kWords>& words) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < SeedFile::kWords && at < file.size()) {
        std::size_t n = 0;
        while (n < SeedFile::kLineBuffer - 1 && at + n < file.size()) {
            if (file[at + n++] == '\n') break;
        }
        const std::string line(file.substr(at, n));  // NUL-terminated for ParseWord
        at += n;
        if (line[0] == '\0') break;
        words[count++] = SeedFile::ParseWord(line.c_str());
    }
    return count;
}

}  // namespace

void SeedFileRead(const std::uint8_t* data, std::size_t size) {
    static MemFile file;
    static CIsaac* generator = [] {
        auto* g = new CIsaac;
        g->SetSeedFilePath(file.Path());
        // An incomplete file leads to the poll; a real poll would make every
        // such input slow and the run depend on the machine.
        g->SetSlowPoll([](std::uint8_t*, std::size_t) { return std::size_t{0}; });
        // The kernel's part held fixed, so that the file's part shows.
        g->SetFreshEntropy([](std::uint8_t* out, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i);
            return true;
        });
        return g;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    file.Store(bytes);

    std::uint32_t read[SeedFile::kWords] = {};
    std::array<std::uint32_t, SeedFile::kWords> model{};
    const std::size_t count = SeedFile::Read(file.Path(), read);
    FuzzCheck(count == ModelRead(bytes, model), "the reader counts the lines the rules count");
    FuzzCheck(std::memcmp(read, model.data(), count * sizeof read[0]) == 0,
              "the reader gives the words the rules give");

    FuzzCheck(generator->InitGlobal(), "InitGlobal seeds from any file");
    const std::uint32_t first = generator->GetRandom();
    if (count == SeedFile::kWords) {
        // Beside a fixed kernel source, a complete file is the rest of the
        // seed: the same file, the same words.
        FuzzCheck(generator->InitGlobal(), "InitGlobal seeds again");
        FuzzCheck(generator->GetRandom() == first, "a complete seed file and the kernel source decide the words");
    }
}

}  // namespace kalmo::fuzz
