// Writes a valid message whose text is one line (1022 letters) repeated up to
// a given size (1 GiB by default) in as little armour as the engine allows:
// the whole text in the largest pieces the engine takes, on one compression
// stream (1 GiB comes to about 8.8 MB of armour).
// For measuring what the window and the command line do with such a block;
// not run by the test suite.
//
//   kalmo_make_bomb KEYFILE ADDRESS OUTFILE [MEBIBYTES]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "armour/ArmouredBlock.h"
#include "armour/Base64Cipher.h"
#include "cipher/KalmoCipher.h"
#include "cipher/RecipientList.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Cleartext.h"

int main(int argc, char** argv) {
    using namespace kalmo;
    if (argc < 4) {
        std::fprintf(stderr, "usage: kalmo_make_bomb KEYFILE ADDRESS OUTFILE [MEBIBYTES]\n");
        return 2;
    }
    const std::size_t size = (argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1024) << 20;
    Keychain keychain;
    const std::string keyFile = argv[1];
    if (!keychain.LoadKeyFile(keyFile, keyFile)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    CIsaac generator;
    (void)generator.InitGlobal();
    Base64Cipher stage(keychain, generator);
    std::string info;
    RecipientList recipients;
    recipients.Add(argv[2]);
    if (const CipherStatus started = stage.StartEncrypt(recipients, info); started != CipherStatus::Started) {
        std::fprintf(stderr, "cannot start: status %d\n", static_cast<int>(started));
        return 1;
    }
    std::string block;
    BeginArmour(block);
    const std::string line = std::string(1022, 'a') + "\r\n";
    std::string piece = BuildCleartext(MakeFiller(1), "bomb", "");
    std::size_t text = 0;
    while (text < size) {
        while (piece.size() + line.size() <= KalmoCipher::kMaxPiece && text < size) {
            piece += line;
            text += line.size();
        }
        std::string base64;
        (void)stage.EncryptToBase64(piece, text >= size, base64);
        block += base64;
        piece.clear();
    }
    EndArmour(block, block.ends_with('\n'));
    std::ofstream(argv[3], std::ios::binary) << block;
    std::printf("%zu bytes of text in %zu bytes of armour\n", text, block.size());
    return 0;
}
