#include "armour/MimeTokenTable.h"

namespace kalmo {

MimeTokenTable::MimeTokenTable()
    : entries{{
          {"text/plain;", '\x01'},
          {"multipart/mixed;", '\x02'},
          {"plain", '\x03'},
          {"html", '\x04'},
          {"mixed", '\x05'},
          {"boundary=\"", '\x06'},
          {"charset=\"", '\x07'},
          {"7bit", '\x08'},
          {"quoted-printable", '\x0B'},
          {"alternative", '\x0C'},
          {"----=_NextPart", '\x0E'},
          {"=====", '\x0F'},
          {"us-ascii", '\x10'},
          {"iso-8859-", '\x11'},
          {"8bit", '\x12'},
          {"ks_c_5601-1987", '\x13'},
          {"text/", '\x14'},
          {"multipart/", '\x15'},
          {"_000", '\x16'},
          {"ISO", '\x17'},
          {"111", '\x18'},
          {"11", '\x19'},
          {"8859", '\x1A'},
          {"00", '\x1B'},
          {"Windows-1252", '\x1C'},
          {"Boundary", '\x1D'},
          {"----", '\x1E'},
      }} {}

std::string MimeTokenTable::Tokenise(std::string text) const {
    if (text.empty()) return text;
    try {
        std::string work = text;
        for (const Entry& e : entries) {
            // Nothing before a replaced occurrence can match (it was the first),
            // and nothing can match across a token, so the search goes on from
            // the token instead of from the start.
            std::size_t at = work.find(e.keyword);
            while (at != std::string::npos) {
                work.replace(at, e.keyword.size(), 1, e.token);
                at = work.find(e.keyword, at + 1);
            }
        }
        return work;
    } catch (...) {
        return text;
    }
}

}  // namespace kalmo
