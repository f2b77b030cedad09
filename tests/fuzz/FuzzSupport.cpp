#include "FuzzSupport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <openssl/rand.h>

#include "keys/Keychain.h"
#include "random/CIsaac.h"

#if defined(__SANITIZE_ADDRESS__)
#define KALMO_FUZZ_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALMO_FUZZ_LSAN 1
#endif
#endif
#ifdef KALMO_FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace kalmo::fuzz {

namespace {

// OpenSSL makes its random generators on first use (RSA blinding and OAEP
// draw from them) and keeps them in thread-specific data, which the leak
// checker does not scan: made during an input, they would be reported as
// that input's leak. They are made here once, outside any input, and marked
// as meant to stay.
void MakeLibraryGenerators() {
#ifdef KALMO_FUZZ_LSAN
    __lsan_disable();
#endif
    unsigned char bytes[16];
    const bool made = RAND_bytes(bytes, sizeof bytes) == 1 && RAND_priv_bytes(bytes, sizeof bytes) == 1;
#ifdef KALMO_FUZZ_LSAN
    __lsan_enable();
#endif
    FuzzCheck(made, "OpenSSL's random generators");
}

}  // namespace

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

MemFile::MemFile() {
    fd = ::memfd_create("kalmo-fuzz", MFD_CLOEXEC);
    if (fd >= 0) {
        path = "/proc/self/fd/" + std::to_string(fd);
        return;
    }
    for (const char* dir : {"/dev/shm", "/tmp"}) {
        std::string name = std::string(dir) + "/kalmo-fuzz-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            path = name;
            unlinkAtEnd = true;
            return;
        }
    }
    FuzzFail("no in-memory file");
}

MemFile::~MemFile() {
    if (unlinkAtEnd) ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
}

void MemFile::Store(std::string_view bytes) {
    FuzzCheck(::ftruncate(fd, 0) == 0, "truncate the in-memory file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        FuzzCheck(n > 0, "write the in-memory file");
        done += static_cast<std::size_t>(n);
    }
}

std::string FuzzKeyDir() { return KALMO_FUZZ_KEY_DIR; }

Keychain& FuzzKeychain() {
    static Keychain* chain = [] {
        auto* k = new Keychain;
        MakeLibraryGenerators();
        // The keys are unencrypted: any answer opens them.
        k->SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
        for (const char* name : {"carol@example.net#.privrsa", "@example.com#.privrsa", "tiny@example.com#.privrsa"}) {
            FuzzCheck(k->LoadKeyFile(name, FuzzKeyDir() + name), "load a fuzz key");
        }
        return k;
    }();
    return *chain;
}

CIsaac& FuzzGenerator() {
    static CIsaac* generator = [] {
        auto* g = new CIsaac;
        g->SetSeedFilePath("");
        return g;
    }();
    return *generator;
}

}  // namespace kalmo::fuzz
