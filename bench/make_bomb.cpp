// make_bomb: writes the armoured block of a crafted message that holds MIB
// MiB of one letter in a body of about a thousandth of that (as anyone with
// the recipient's public key can make one), for measuring what decrypting
// such a block costs. bench/compare --bomb times kalmo decrypt on one.
//
//   make_bomb PUBFILE ADDRESS MIB > BLOCK
//
// PUBFILE is a public key file ("ADDRESS#.pubrsa"); the text decrypts to the
// subject "Bomb" and MIB MiB of "w".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keys/Keychain.h"
#include "support/CraftedMessage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: make_bomb PUBFILE ADDRESS MIB > BLOCK\n", stderr);
        return 2;
    }
    kalmo::Keychain chain;
    const std::string address = argv[2];
    if (!chain.LoadKeyFile(address + "#.pubrsa", argv[1])) {
        std::fprintf(stderr, "make_bomb: cannot load %s\n", argv[1]);
        return 1;
    }
    const kalmo::KeyRecord* key = chain.FindPublicKey(address);
    const std::uint64_t letters = std::strtoull(argv[3], nullptr, 10) << 20;
    if (key == nullptr || letters == 0) return 2;
    const std::string block = kalmo::test::Armoured(kalmo::test::MessageWithBody(
        key->key.get(), address, kalmo::test::BombStream(kalmo::test::kCraftedHead, 'w', letters)));
    if (block.empty()) return 1;
    return std::fwrite(block.data(), 1, block.size(), stdout) == block.size() ? 0 : 1;
}
