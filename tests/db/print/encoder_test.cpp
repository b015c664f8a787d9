/*
 * Checks encode_escpos_receipt byte for byte: in the table test the expected output is a fixed
 * preamble, a body built from the layout strings below, and a fixed trailer. Both sides go through
 * hex, so a mismatch shows as readable byte pairs. The later tests cover line endings and how
 * receipt_width turns the paper setting into the column count the encoder takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/print.h"

namespace orven::db {
namespace {

using namespace std::string_literals;

// The s suffix matters: some of these strings hold zero bytes, and a plain literal converted to
// std::string would stop at the first one.
const std::string kPre = "\x1B\x40\x1B\x4D\x00\x1B\x74\x12"s;
const std::string kEnd = "\x1B\x64\x04\x1D\x56\x41\x00"s;
const std::string kLeftNormal = "\x1B\x61\x00\x1B\x21\x00"s;
const std::string kLeftBold = "\x1B\x61\x00\x1B\x21\x08"s;
const std::string kCentreNormal = "\x1B\x61\x01\x1B\x21\x00"s;
const std::string kBackLeft = "\x1B\x61\x00"s;
const std::string kBackNormal = "\x1B\x21\x00"s;

std::string hex(const std::string& bytes) {
  std::string out;
  // The bytes must be unsigned: a signed 0xE2 would be negative and c >> 4 would index before
  // digits. Unsigned, it gives digits[14] and digits[2], so E2.
  for (unsigned char c : bytes) {
    static const char* digits = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ReceiptEncoder, ExactBytesOfEachKindOfLine) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t width;
    std::string body;  // between preamble and trailer
  };
  const std::string fifty(50, 'x');
  // Cutting counts characters, not bytes: 42 columns keep 6 ASCII characters, the 3-byte one and
  // 35 of the y's, which is 44 bytes.
  const std::string rupiah = "Harga \xE2\x82\xAC" + std::string(40, 'y');  // one 3-byte character
  // A rule is recognised before the two-space margin that centres a line, and centring wins over
  // the bold that TOTAL brings. The style is put back after a centred or bold line, while blank
  // lines carry no style bytes at all.
  const Case cases[] = {
      {"worked example", "==========\n  TOKO\nTOTAL : 5\n", 32,
       kLeftNormal + std::string(32, '=') + "\n" + kCentreNormal + "TOKO\n" + kBackLeft + kLeftBold + "TOTAL : 5\n" +
           kBackNormal},
      {"empty text", "", 32, ""},
      {"three equals signs", "===", 32, kLeftNormal + "===\n"},
      {"four equals signs", "====", 42, kLeftNormal + std::string(42, '=') + "\n"},
      {"hyphens", "-----", 32, kLeftNormal + std::string(32, '-') + "\n"},
      {"mixed rule characters", "==--", 32, kLeftNormal + "==--\n"},
      {"a rule behind two spaces", "  ====", 32, kLeftNormal + std::string(32, '=') + "\n"},
      {"a centred total", "  TOTAL", 32, kCentreNormal + "TOTAL\n" + kBackLeft},
      {"a total behind one space", " TOTAL", 32, kLeftBold + " TOTAL\n" + kBackNormal},
      {"total in part of a word", "TOTALAN 9", 32, kLeftBold + "TOTALAN 9\n" + kBackNormal},
      {"mixed case total", "Total", 32, kLeftNormal + "Total\n"},
      {"spaces only", "    ", 32, "\n"},
      {"an empty line between", "a\n\nb", 32, kLeftNormal + "a\n" + "\n" + kLeftNormal + "b\n"},
      {"centred text keeps neither margin nor padding", "  Terima kasih   ", 32,
       kCentreNormal + "Terima kasih\n" + kBackLeft},
      {"centred text longer than the width", "  " + fifty, 42, kCentreNormal + fifty + "\n" + kBackLeft},
      {"50 characters at 42", fifty, 42, kLeftNormal + std::string(42, 'x') + "\n"},
      {"a 3-byte character counts once", rupiah, 42, kLeftNormal + rupiah.substr(0, 6 + 3 + 35) + "\n"},
      {"trailing spaces of a short line kept", "Qty 2   ", 32, kLeftNormal + "Qty 2   \n"},
      {"a tab-only line is blank", "\t", 32, "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encode_escpos_receipt(c.text, c.width)), hex(kPre + c.body + kEnd)) << c.what;
  }
  // Preamble 8 and trailer 7, rule 6 + 32 + 1 = 39, centred name 6 + 5 + 3 = 14, bold total 6 + 10
  // + 3 = 19: together 87.
  EXPECT_EQ(encode_escpos_receipt("==========\n  TOKO\nTOTAL : 5\n", 32).size(), 87u);
  EXPECT_EQ(encode_escpos_receipt("", 32).size(), 15u);
}

TEST(ReceiptEncoder, CarriageReturnLineFeedEncodesLikeLineFeed) {
  // The blank line matters: in the CRLF form it holds a lone carriage return and must still encode
  // as an empty line.
  const std::string lf = "==========\n  TOKO\nGula 2 x 5.000\n\nTOTAL : 10.000\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(hex(encode_escpos_receipt(crlf, 32)), hex(encode_escpos_receipt(lf, 32)));
  // Without a final line feed the last line is still printed.
  EXPECT_EQ(encode_escpos_receipt("a\nb", 32), encode_escpos_receipt("a\nb\n", 32));
}

TEST(ReceiptEncoder, OnlyLowerCase58mmSelectsThirtyTwoColumns) {
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {"58mm", 32}, {"58MM", 42}, {"58", 42}, {"80mm", 42}, {"", 42}, {std::nullopt, 42},
  };
  for (const auto& [lebar, width] : cases) EXPECT_EQ(receipt_width(lebar), width) << lebar.value_or("(absent)");
}

}  // namespace
}  // namespace orven::db
