// A line reaches the log's conversion in pieces, cut wherever the reads ended, into whatever
// room the log's buffer has left: the pieces must give exactly the line converted whole.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/posix/codepage.hpp"

namespace platform::posix {
namespace {

using enum ConsoleCharset;

class ConversionInPieces : public ::testing::Test {
 protected:
  void TearDown() override { UseConsoleCharset(Cp850); }
};

std::string Whole(std::string_view line) {
  std::string ansi = "left over";
  ConsoleToAnsi(line, ansi);
  return ansi;
}

// The line cut before each of `cuts` (ascending), each piece converted as the log takes it:
// into at most `room` bytes a call, again while the piece has bytes left, and the last piece
// with the line's end, after which nothing may be held.
std::string InPieces(std::string_view line, const std::vector<std::size_t>& cuts,
                     std::size_t room) {
  std::string ansi;
  HeldBytes held;
  std::vector<char> out(room);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const bool last = i == cuts.size();
    const std::size_t to = last ? line.size() : cuts[i];
    std::string_view piece = line.substr(from, to - from);
    from = to;
    // An empty piece is converted too, as the log converts the empty end of a line.
    do {
      const bool owes = !piece.empty() || (last && held.size > 0);
      const Converted step = ConsoleToAnsiPiece(held, piece, last, out.data(), room);
      EXPECT_LE(step.read, piece.size());
      EXPECT_LE(step.written, room);
      // Every call with room and something to take makes progress, or the log would spin.
      if (owes && step.read == 0 && step.written == 0) {
        ADD_FAILURE() << "no progress";
        return ansi;
      }
      ansi.append(out.data(), step.written);
      piece.remove_prefix(step.read);
    } while (!piece.empty() || (last && held.size > 0));
    EXPECT_LE(held.size, 3u);
  }
  EXPECT_EQ(held.size, 0u);
  return ansi;
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) {
      shown.push_back(byte);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += {'\\', 'x', kHex[value >> 4], kHex[value & 15]};
    }
  }
  return shown;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> list = {
        "",
        "ordinary ASCII, longer than a block of sixteen bytes",
        "caf\xC3\xA9",
        "\xC3\xA9t\xC3\xA9 \xC3\xA0 l'\xC3\xAEle, \xC3\xA7"
        "a va",  // accents of two bytes
        "\xE2\x82\xAC"
        "5 \xE2\x80\x94 \xC5\x92uvre",         // euro sign, dash, OE
        "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88!",  // beyond U+FFFF
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
        "\xC0\xAF \xE0\x80\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF5\xFF",  // ill-formed
        "\x80\xBF\x80 lone continuations \xBF",
        "\xE2\x82x \xF0\x9F\x98y \xC3z",                     // sequences broken off before ASCII
        "\xC3\xC3\xA9\xE2\xE2\x82\xAC\xF0\xF0\x9F\x98\x80",  // a lead byte before a character
        "truncated at the end \xE2\x82",
        "truncated at the end \xF0\x9F\x98",
        "\xC3",
        "\xF0",
        "\xF0\x9F",
        "a\r\xC3\r\xA9\r\r\n\xE2\r\x82\xAC",  // CRs are bytes like others here
        std::string("\0\xC3\xA9\0\x1A\x7F", 6),
    };
    // ASCII runs of every length around a block and a word before and after a character.
    for (const std::size_t run : {7u, 8u, 9u, 15u, 16u, 17u}) {
      list.push_back(std::string(run, 'a') + "\xC3\xA9" + std::string(run, 'b') + "\xE2\x82\xAC" +
                     std::string(run, 'c'));
    }
    std::string high;
    for (int byte = 0x80; byte < 0x100; ++byte) high.push_back(static_cast<char>(byte));
    list.push_back(high);
    return list;
  }();
  return texts;
}

// Two pieces cut at every position, and three at every pair of positions for the shorter
// lines, into every room up to the line's length: the whole line's conversion each time.
TEST_F(ConversionInPieces, EveryCutAndEveryRoomGiveTheWholeLinesConversion) {
  constexpr std::size_t kThreePiecesUpTo = 40;
  for (const ConsoleCharset charset : {Utf8, Cp850}) {
    UseConsoleCharset(charset);
    for (const std::string& text : Texts()) {
      const std::string whole = Whole(text);
      const std::size_t rooms = std::max<std::size_t>(text.size(), 1);
      for (std::size_t room = 1; room <= rooms; ++room) {
        SCOPED_TRACE(testing::Message() << (charset == Utf8 ? "UTF-8" : "850") << ", room " << room
                                        << ", line " << Printable(text));
        ASSERT_EQ(InPieces(text, {}, room), whole);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
          ASSERT_EQ(InPieces(text, {cut}, room), whole) << "cut at " << cut;
          if (text.size() > kThreePiecesUpTo) continue;
          for (std::size_t second = cut; second <= text.size(); ++second) {
            ASSERT_EQ(InPieces(text, {cut, second}, room), whole)
                << "cut at " << cut << " and " << second;
          }
        }
      }
    }
  }
}

// A character cut off by a piece's end is held until the next piece, in either order of its
// bytes and its room: the held bytes give nothing until the character is complete.
TEST_F(ConversionInPieces, AnUnfinishedCharacterIsHeldUntilItsLastByte) {
  UseConsoleCharset(Utf8);
  HeldBytes held;
  char out[8];
  Converted step = ConsoleToAnsiPiece(held, "ab\xF0\x9F", false, out, sizeof out);
  EXPECT_EQ(step.read, 4u);
  EXPECT_EQ(std::string(out, step.written), "ab");
  EXPECT_EQ(held.size, 2u);
  step = ConsoleToAnsiPiece(held, "\x98", false, out, sizeof out);
  EXPECT_EQ(step.read, 1u);
  EXPECT_EQ(step.written, 0u);
  EXPECT_EQ(held.size, 3u);
  step = ConsoleToAnsiPiece(held, "\x80z", false, out, sizeof out);
  EXPECT_EQ(step.read, 2u);
  EXPECT_EQ(std::string(out, step.written), "?z");
  EXPECT_EQ(held.size, 0u);

  // The end of a line read in runs comes as an empty piece of its own, without even a place
  // in the buffer: what is held is then ill-formed.
  step = ConsoleToAnsiPiece(held, "caf\xC3", false, out, sizeof out);
  EXPECT_EQ(held.size, 1u);
  step = ConsoleToAnsiPiece(held, std::string_view(), true, out, sizeof out);
  EXPECT_EQ(step.read, 0u);
  EXPECT_EQ(std::string(out, step.written), "?");
  EXPECT_EQ(held.size, 0u);

  // A code page of one byte a character never holds anything back.
  UseConsoleCharset(Cp850);
  step = ConsoleToAnsiPiece(held, "caf\x82\xC3", false, out, sizeof out);
  EXPECT_EQ(step.read, 5u);
  EXPECT_EQ(step.written, 5u);
  EXPECT_EQ(held.size, 0u);
}

}  // namespace
}  // namespace platform::posix
