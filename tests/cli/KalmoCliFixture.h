// The fixture of the tests that run the built `kalmo` binary as a user
// would: a scratch directory with a portable copy of the program and a copy
// of the test keys, and Run to call it without a terminal.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/TestPaths.h"

namespace kalmo::test {

namespace fs = std::filesystem;

// What decrypt says after the text of a message that carries no signature.
inline const std::string kNotSignedLine = "kalmo: not signed: the sender is not proven\n";

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class KalmoCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("kalmo-cli-" + std::to_string(rd()));
        keys = dir / "keys";
        fs::create_directories(keys);
        // In the modes keygen gives: a private key readable by its owner
        // only (a checkout leaves it open to all, which is warned about).
        // The 512-bit key stays out: its warning would follow every command;
        // the key folder cases have it.
        for (const auto& e : fs::directory_iterator(kalmo::test::KeyDir())) {
            if (e.path().filename().string().starts_with("tiny@")) continue;
            fs::copy(e.path(), keys);
            const bool isPrivate = e.path().extension() == ".privrsa";
            fs::permissions(keys / e.path().filename(), isPrivate ? fs::perms(0600) : fs::perms(0644));
        }
        // A portable copy keeps its seed file beside itself: run a private one.
        exe = dir / "kalmo";
        fs::copy_file(KALMO_CLI_BINARY, exe);
        WriteFile(dir / "kalmo.portable", "");
        WriteFile(dir / "alice.pass", "alice secret\n");
        WriteFile(dir / "wrong.pass", "not it\r\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Exit status of `kalmo args`, stdin from `in`, stdout and stderr to
    // files. args may hold redirections of its own: one of standard output
    // (">&-") wins over the file, and one from descriptor 0 ("3<&0") takes
    // what runAs pipes in.
    int Run(const std::string& args, const std::string& in = "") {
        WriteFile(dir / "stdin", in);
        const std::string cmd = runAs + Quote(exe.string()) + " >" + Quote((dir / "stdout").string()) + " 2>" +
                                Quote((dir / "stderr").string()) + " " + args + " <" + Quote((dir / "stdin").string());
        // setsid: no controlling terminal, so a prompt can never wait for a person.
        const int rc = std::system(("setsid -w sh -c " + Quote(cmd)).c_str());
        out = ReadFile(dir / "stdout");
        err = ReadFile(dir / "stderr");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string KeyDir() const { return "--keydir " + Quote(keys.string()); }
    // Runs as the user nobody from here on, when the tests run as root; false
    // when that cannot be done.
    bool RunAsNobody() {
        if (std::system("command -v setpriv >/dev/null") != 0) return false;
        runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        return true;
    }
    std::string Pass(const char* name) const { return "--passphrase-file " + Quote((dir / name).string()); }

    fs::path dir, keys, exe;
    std::string out, err;
    std::string runAs;  // put before the program: another user, say
};

}  // namespace kalmo::test
