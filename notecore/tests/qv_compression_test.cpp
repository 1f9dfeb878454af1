/*
 * Checks the run-length coder and its decoders against literal streams and against small reference
 * versions written here, then takes the LZ4 and zlib wrappers through round trips and failures. A
 * run-length stream is a list of byte pairs, a pixel code followed by a run length. Images pass
 * through encode and streams through decode, and the results are compared with ref_encode and
 * ref_decode, which both rest on ref_code. A change to the pixel table or to the length format
 * therefore has to be made in those helpers and in the literal bytes of the tests. Random input
 * comes from fixed seeds, so a failing case repeats.
 */
#include "qv_basic/qv_compression.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The coder allocates the stream, so the bytes are copied into a vector and the buffer is given
// back with std::free; the zlib buffers further down need delete[] instead. An empty image leaves
// out null with length 0, and the copy is then an empty vector.
Bytes encode(Bytes image) {
  unsigned char* out = nullptr;
  int out_len = -1;
  EXPECT_TRUE(compress_data_by_rle(image.data(), static_cast<int>(image.size()), out, out_len));
  Bytes result(out, out + out_len);
  std::free(out);
  return result;
}

// Decodes into a buffer of `len` bytes that starts out as garbage.
bool decode(Bytes stream, int len, Bytes& image, bool old_palette = false) {
  // 0x5A is neither ink from the tables nor white, so a pixel the decoder forgets to write can't
  // pass for white paper.
  image.assign(static_cast<size_t>(len), 0x5A);
  unsigned char* dst = image.data();
  // The length is taken before the extra byte is appended, so the decoder is told the true stream
  // size. The stream came in by value, so the caller's copy doesn't grow.
  const int n = static_cast<int>(stream.size());
  stream.push_back(0);  // an empty stream still has a valid pointer
  return old_palette ? uncompress_data_by_rle_1_to_14(dst, len, stream.data(), n)
                     : uncompress_data_by_rle(dst, len, stream.data(), n);
}

// Straightforward reference coder: maximal runs, coded as the format says.
unsigned char ref_code(unsigned char v) {
  // Entry i trades places with the letter 'a' + i, in both directions: 0x00 becomes 0x61 and 0x61
  // becomes 0x00. No table value is itself one of the letters 'a' to 'h', so applying the function
  // twice gives the first value back, and one function serves for coding and decoding.
  const unsigned char from[] = {0x00, 0xFF, 0x30, 0x50, 0xFE, 0x01, 0x31, 0x51};
  for (int i = 0; i < 8; ++i) {
    if (v == from[i]) return static_cast<unsigned char>('a' + i);
    if (v == 'a' + i) return from[i];
  }
  return v;
}

// Cuts each maximal run into up to three kinds of pair: full pairs of 16384, one pair for the
// multiples of 128 that remain, and one for the last 1 to 127 pixels. A run of 300 gives 300 / 128
// = 2, so 0x7F + 2 = 0x81, then 300 - 256 = 44, so 0x2B.
Bytes ref_encode(const Bytes& image) {
  Bytes out;
  for (size_t i = 0; i < image.size();) {
    size_t j = i;
    while (j < image.size() && image[j] == image[i]) ++j;
    size_t n = j - i;
    const unsigned char c = ref_code(image[i]);
    // 0xFF stands for 128 x 128 pixels, the most one pair can hold. Taking these off first keeps n
    // / 128 at 127 or less below, so 0x7F + n / 128 stays within a byte.
    while (n >= 16384) {
      out.push_back(c);
      out.push_back(0xFF);
      n -= 16384;
    }
    if (n >= 128) {
      out.push_back(c);
      out.push_back(static_cast<unsigned char>(0x7F + n / 128));
      n %= 128;
    }
    // A run that is an exact multiple of 128 ends with n at 0 and needs no third pair; without
    // this check n - 1 would wrap and add 256 * 128 / 128 false pixels' worth of length byte 0xFF.
    if (n > 0) {
      out.push_back(c);
      out.push_back(static_cast<unsigned char>(n - 1));
    }
    i = j;
  }
  return out;
}

// A layer with a few strokes in the palette's gray levels.
Bytes stroke_layer(int w, int h, unsigned seed) {
  // Paper starts white, and every stroke is a random walk that stamps 3 x 3 blocks, so later
  // strokes cut earlier ones into runs of uneven length.
  Bytes img(static_cast<size_t>(w) * h, 0xFF);
  std::mt19937 rng(seed);
  const unsigned char inks[] = {0x00, 0x30, 0x50, 0x01, 0x31, 0x51, 0xFE, 0x80};
  for (int s = 0; s < 60; ++s) {
    int x = static_cast<int>(rng() % w), y = static_cast<int>(rng() % h);
    const unsigned char ink = inks[rng() % 8];
    for (int k = 0; k < 400; ++k) {
      // The limit is w - 3, not w - 1, because the stamp reaches two pixels further right and
      // down. It needs w and h of at least 3, which is why callers with smaller sizes raise them
      // first.
      x = std::min(w - 3, std::max(0, x + static_cast<int>(rng() % 5) - 2));
      y = std::min(h - 3, std::max(0, y + static_cast<int>(rng() % 5) - 2));
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) img[static_cast<size_t>(y + dy) * w + x + dx] = ink;
    }
  }
  return img;
}

TEST(RleTest, WhitePageCodesTo162Pairs) {
  // 1404 x 1872 is 2628288 pixels: 160 full pairs cover 2621440 and leave 6848. Of those, 53 x 128
  // = 6784 go into a pair with length byte 0x7F + 53 = 0xB4, and the last 64 into one with 0x3F.
  const Bytes white(1404 * 1872, 0xFF);
  const Bytes stream = encode(white);
  ASSERT_EQ(stream.size(), 324u);
  for (int i = 0; i < 160; ++i) {
    EXPECT_EQ(stream[2 * i], 0x62);
    EXPECT_EQ(stream[2 * i + 1], 0xFF);
  }
  EXPECT_EQ(stream[320], 0x62);
  EXPECT_EQ(stream[321], 0xB4);
  EXPECT_EQ(stream[322], 0x62);
  EXPECT_EQ(stream[323], 0x3F);
  Bytes back;
  ASSERT_TRUE(decode(stream, 1404 * 1872, back));
  EXPECT_EQ(back, white);
}

// One image with the exact stream it must code to. The stream is also decoded on its own, so an
// error in the coder can't be hidden by a matching error in the decoder.
struct RunCase {
  const char* name;
  Bytes image;
  Bytes stream;
};

Bytes run(unsigned char v, size_t n) { return Bytes(n, v); }
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RleTest, EncodesRunsExactly) {
  // The lengths sit at the edges of the format. 127 still fits the short form as 0x7E, while 128
  // must use the long form 0x80 although 0x7F would decode to the same count. 16500 is 16384 +
  // 116, hence 0xFF and then 0x73.
  const std::vector<RunCase> cases = {
      {"black black white", {0x00, 0x00, 0xFF}, {0x61, 0x01, 0x62, 0x00}},
      {"pixel 0x62 codes as 0xFF", {0x62}, {0xFF, 0x00}},
      {"pixel 0x80 codes as itself", {0x80}, {0x80, 0x00}},
      {"run 1", run(0x30, 1), {0x63, 0x00}},
      {"run 127", run(0x30, 127), {0x63, 0x7E}},
      {"run 128", run(0x30, 128), {0x63, 0x80}},
      {"run 129", run(0x30, 129), {0x63, 0x80, 0x63, 0x00}},
      {"run 300", run(0x50, 300), {0x64, 0x81, 0x64, 0x2B}},
      {"run 16384", run(0xFE, 16384), {0x65, 0xFF}},
      {"run 16500", run(0x01, 16500), {0x66, 0xFF, 0x66, 0x73}},
      {"run 32768+256+5", run(0x51, 32768 + 256 + 5), {0x68, 0xFF, 0x68, 0xFF, 0x68, 0x81, 0x68, 0x04}},
      {"three pixels A B B", {0x10, 0x20, 0x20}, {0x10, 0x00, 0x20, 0x01}},
      {"eight equal then one", cat(run(0x31, 8), {0x00}), {0x67, 0x07, 0x61, 0x00}},
      {"sixteen alternating words", cat(run(0x00, 8), run(0xFF, 8)), {0x61, 0x07, 0x62, 0x07}},
      {"run across word edge", cat(cat(run(7, 3), run(9, 10)), run(7, 3)), {7, 2, 9, 9, 7, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.image), c.stream) << c.name;
    Bytes back;
    EXPECT_TRUE(decode(c.stream, static_cast<int>(c.image.size()), back)) << c.name;
    EXPECT_EQ(back, c.image) << c.name;
  }
}

TEST(RleTest, EmptyImageGivesEmptyStream) {
  unsigned char* out = nullptr;
  int out_len = -1;
  // Gives the call a real pointer, so that the results depend on the length alone: 0 succeeds with
  // no buffer to free, and -1 is refused.
  unsigned char dummy = 0;
  ASSERT_TRUE(compress_data_by_rle(&dummy, 0, out, out_len));
  EXPECT_EQ(out_len, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(compress_data_by_rle(&dummy, -1, out, out_len));
}

TEST(RleTest, EveryByteValueRoundTrips) {
  for (const size_t len : {256u, 257u}) {  // word scan and byte scan
    Bytes img(len);
    // 7 is odd, so 256 steps of i * 7 + 3 modulo 256 visit each byte value once, and neighbours
    // always differ. Every run is then one pixel long. At length 257 the last pixel is 3 again,
    // the value the image began with.
    for (size_t i = 0; i < len; ++i) img[i] = static_cast<unsigned char>(i * 7 + 3);
    const Bytes stream = encode(img);
    EXPECT_EQ(stream, ref_encode(img));
    Bytes back;
    ASSERT_TRUE(decode(stream, static_cast<int>(len), back));
    EXPECT_EQ(back, img);
  }
}

// Both scans (lengths that are and are not multiples of 8) cut the same runs
// as a plain byte-by-byte coder.
TEST(RleTest, MatchesReferenceCoderOnStrokeLayers) {
  const int sizes[][2] = {{1404, 1872}, {333, 77}, {64, 64}, {1, 1}, {7, 3}, {1920, 256}};
  unsigned seed = 1;
  for (const auto& s : sizes) {
    // Sizes under 4 are raised to 4 to give the stamp in stroke_layer room, so 1 x 1 is really
    // tested as 4 x 4 and 7 x 3 as 7 x 4. The failure message prints the size from the table, not
    // the raised one.
    const Bytes img = stroke_layer(s[0] < 4 ? 4 : s[0], s[1] < 4 ? 4 : s[1], seed++);
    const Bytes stream = encode(img);
    EXPECT_EQ(stream, ref_encode(img)) << s[0] << "x" << s[1];
    Bytes back;
    ASSERT_TRUE(decode(stream, static_cast<int>(img.size()), back));
    EXPECT_EQ(back, img) << s[0] << "x" << s[1];
  }
  // Short runs, and (odd cases) long ones that cross the coder's 16- and
  // 64-byte steps and the 128 and 16384 limits of a pair.
  std::mt19937 rng(99);
  for (int t = 0; t < 200; ++t) {
    const bool longRuns = t % 2 == 1;
    Bytes img(1 + rng() % (longRuns ? 60000 : 3000));
    unsigned char v = 0;
    for (auto& p : img) {
      // A new value is drawn about once in 6 pixels, or once in 3000 for the long runs, and
      // otherwise the last one goes on. Three draws in four pick from four bytes that the pixel
      // table swaps. Indexing the literal by position makes its leading zero byte an ordinary
      // entry.
      if (rng() % (longRuns ? 3000 : 6) == 0) v = static_cast<unsigned char>(rng() % 4 == 0 ? rng() : "\x00\xFF\x30\x62"[rng() % 4]);
      p = v;
    }
    const Bytes stream = encode(img);
    ASSERT_EQ(stream, ref_encode(img)) << "case " << t;
    Bytes back;
    ASSERT_TRUE(decode(stream, static_cast<int>(img.size()), back));
    ASSERT_EQ(back, img) << "case " << t;
  }
}

// The decoder in its plainest form: white paper, then every run that paints
// drawn with its table value; a run that does not fit fails the decode.
unsigned char ref_pixel(unsigned char code, bool old_palette) {
  // The old palette can't be served by ref_code, since its letters map to other grays and every
  // code without a letter case below, 'b' included, shows as white.
  if (!old_palette) return ref_code(code);  // the table is its own inverse
  switch (code) {
    case 'a': return 0x00;
    case 'c': return 0x9D;
    case 'd': return 0xC9;
    case 'e': return 0xFE;
    case 'f': return 0x01;
    case 'g': return 0x9E;
    case 'h': return 0xCA;
    default: return 0xFF;
  }
}

bool ref_decode(const Bytes& stream, unsigned char* dst, size_t len, bool old_palette) {
  // The whole image is painted white first, so a white run needs only to move the position on, and
  // whatever a short or failing stream doesn't reach stays white.
  std::memset(dst, 0xFF, len);
  size_t at = 0;
  // The test k + 1 < size drops a last code byte that has no length byte, and also handles the
  // empty stream without the subtraction wrapping.
  for (size_t k = 0; k + 1 < stream.size(); k += 2) {
    const unsigned char l = stream[k + 1];
    // Below 0x80 the byte means 1 to 128 pixels; from 0x80 up it counts blocks of 128. So 0x2B is
    // 44, 0x81 is 2 x 128 = 256 and 0xFF is 16384.
    const size_t n = l < 0x80 ? l + 1u : ((l & 0x7Fu) + 1u) * 128u;
    // Position at never passes len, so len - at can't wrap. The check comes before the white test
    // below, so a white run that is too long fails just as an inked one does.
    if (n > len - at) return false;
    const unsigned char pixel = ref_pixel(stream[k], old_palette);
    if (pixel != 0xFF) std::memset(dst + at, pixel, n);
    at += n;
  }
  return true;
}

// Whatever the stream, the decoder gives what the plain decoder gives: the
// same result and the same pixels, and it leaves the bytes round the image
// alone. Image sizes sit on both sides of the point where the decoder
// changes from writing whole words to writing each run to its exact end
// (the longest run plus 32 pixels before the end); streams cover the image
// exactly, fall short, overflow it, and have an odd last byte.
TEST(RleTest, DecoderMatchesPlainDecoderOnAnyStream) {
  const size_t sizes[] = {0, 1, 31, 32, 33, 127, 128, 129, 16383, 16384, 16415, 16416, 16417, 16448, 20000, 50001};
  constexpr size_t kGuard = 64;
  std::mt19937 rng(2024);
  int compared = 0;
  for (const size_t len : sizes) {
    for (int t = 0; t < 60; ++t) {
      // Short runs (1..128 pixels), long ones (128..16384) or both.
      Bytes stream;
      size_t covered = 0;
      // One case in three aims at the image size itself, and the last run may still carry it past
      // the end; the others add up to 39999 pixels more, so that many of them overflow.
      const size_t target = len + (t % 3 == 0 ? 0 : rng() % 40000);
      while (covered < target && stream.size() < 40000) {
        const unsigned mix = rng() % 10;
        // When t % 4 is 1, every length byte has its top bit set and the stream holds long runs
        // only. Otherwise half the runs are 1 to 4 pixels long, three in ten up to 128, and the
        // rest take any length byte.
        const unsigned char l = static_cast<unsigned char>(
            t % 4 == 1 ? 0x80 | (rng() % 128) : (mix < 8 ? rng() % (mix < 5 ? 4 : 128) : rng() % 256));
        const unsigned char codes[] = {'a', 'b', 'c', 'h', 0x30, 0xFF, 0x62, 0x00};
        stream.push_back(rng() % 3 == 0 ? static_cast<unsigned char>(rng()) : codes[rng() % 8]);
        stream.push_back(l);
        covered += l < 0x80 ? l + 1u : ((l & 0x7Fu) + 1u) * 128u;
      }
      if (t % 5 == 2) stream.resize(stream.size() / 2);  // falls short
      if (t % 7 == 3) stream.push_back('a');              // a last byte without its length byte
      for (const bool old_palette : {false, true}) {
        // Both buffers start with the same fill and carry 64 guard bytes on either side of the
        // image. Comparing them whole checks the pixels and shows a write before or after the
        // image in one step.
        Bytes want(len + 2 * kGuard, 0x5A);
        const bool want_ok = ref_decode(stream, want.data() + kGuard, len, old_palette);
        Bytes got(len + 2 * kGuard, 0x5A);
        unsigned char* dst = got.data() + kGuard;
        Bytes src = stream;
        src.push_back(0);  // an empty stream still has a valid pointer
        const int n = static_cast<int>(stream.size());
        const bool ok = old_palette ? uncompress_data_by_rle_1_to_14(dst, static_cast<int>(len), src.data(), n)
                                    : uncompress_data_by_rle(dst, static_cast<int>(len), src.data(), n);
        ASSERT_EQ(ok, want_ok) << "image " << len << ", case " << t << ", old " << old_palette;
        ASSERT_EQ(got, want) << "image " << len << ", case " << t << ", old " << old_palette;
        ++compared;
      }
    }
  }
  // Shows that the loops ran in full: 16 sizes, 60 streams each, both palettes, 1920 comparisons.
  EXPECT_EQ(compared, 16 * 60 * 2);
}

// A page drawn by the engine from pen strokes (anti-aliased edges: about a
// hundred gray levels, most runs one pixel long) codes to the stream the
// plain coder gives and decodes back to itself.
TEST(RleTest, RoundTripsAPageDrawnFromPenStrokes) {
  constexpr int kW = 1404, kH = 1872;
  std::mt19937 rng(7);
  std::vector<TrailContainer> strokes;
  for (int i = 0; i < 120; ++i) {
    std::vector<cv::Point> points = {{static_cast<int>(100 + rng() % (kW - 200)), static_cast<int>(100 + rng() % (kH - 200))}};
    for (int k = 1; k < 60; ++k) {
      const cv::Point next = points.back() + cv::Point(static_cast<int>(rng() % 25) - 12, static_cast<int>(rng() % 25) - 12);
      // A walk of 59 steps of up to 12 pixels can leave the page even from a start 100 pixels
      // inside it, so each point is held to the page.
      points.emplace_back(std::clamp(next.x, 0, kW - 1), std::clamp(next.y, 0, kH - 1));
    }
    TrailContainer t = testsupport::penStroke(points, kW, kH, 1, 0, i % 2 == 0 ? 3 : 4, 200 + 100 * (i % 3));
    for (size_t k = 0; k < t.pressures.size(); ++k) t.pressures[k] = static_cast<int>(600 + (k * 97) % 3000);
    t.m_renderFlag = 1;
    strokes.push_back(std::move(t));
  }
  CIMAGE* image = kelvoCreateImage(kW, kH, 1, 255);
  ASSERT_NE(image, nullptr);
  redrawTrails(image, strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  Bytes page(static_cast<size_t>(kW) * kH);
  // Rows are copied one at a time because widthStep, the distance between rows in the image, may
  // be larger than the page width, while the coder takes pixels without gaps.
  for (int y = 0; y < kH; ++y) std::memcpy(&page[static_cast<size_t>(y) * kW], image->p + static_cast<size_t>(y) * image->widthStep, kW);
  free_cimage(image);
  size_t inked = 0;
  for (const unsigned char p : page) inked += p != 0xFF;
  // Without this a page that came out blank would still pass every round trip below.
  ASSERT_GT(inked, 50000u);

  const Bytes stream = encode(page);
  ASSERT_EQ(stream, ref_encode(page));
  Bytes back;
  ASSERT_TRUE(decode(stream, static_cast<int>(page.size()), back));
  EXPECT_EQ(back, page);
  Bytes plain(page.size());
  // The stream was coded for the current palette, so the old decoder doesn't give the page back.
  // The right answer is whatever ref_decode makes of the same stream with the old table.
  ASSERT_TRUE(ref_decode(stream, plain.data(), plain.size(), true));
  ASSERT_TRUE(decode(stream, static_cast<int>(page.size()), back, true));
  EXPECT_EQ(back, plain);
}

TEST(RleTest, OverflowingRunFailsAfterWritingWhatFits) {
  testsupport::FileLogCapture log;
  Bytes back;
  // Two black pixels fill the image, and the white run of one that follows has no room. It would
  // paint nothing, yet the decode must still fail.
  EXPECT_FALSE(decode({0x61, 0x01, 0x62, 0x00}, 2, back));
  EXPECT_EQ(back, (Bytes{0x00, 0x00}));
  EXPECT_TRUE(log.contains("Buffer overflow detected: remaining_space=0, i_value_num=1"));

  // The decoder never writes past the image, even for a huge run.
  Bytes guarded(20, 0x77);
  unsigned char* dst = guarded.data() + 5;
  // Four black pixels fit, then a run of 16384 meets 6 free pixels. The run that doesn't fit isn't
  // drawn in part: those 6 stay white, and the 5 guard bytes on each side keep 0x77.
  Bytes stream = {0x61, 0x03, 0x61, 0xFF};
  EXPECT_FALSE(uncompress_data_by_rle(dst, 10, stream.data(), 4));
  EXPECT_EQ(Bytes(guarded.begin(), guarded.begin() + 5), Bytes(5, 0x77));
  EXPECT_EQ(Bytes(guarded.begin() + 5, guarded.begin() + 9), Bytes(4, 0x00));
  EXPECT_EQ(Bytes(guarded.begin() + 9, guarded.begin() + 15), Bytes(6, 0xFF));
  EXPECT_EQ(Bytes(guarded.begin() + 15, guarded.end()), Bytes(5, 0x77));
  EXPECT_TRUE(log.contains("Buffer overflow detected: remaining_space=6, i_value_num=16384"));
}

TEST(RleTest, ShortStreamLeavesRestWhiteAndSkipsWhiteRuns) {
  Bytes back;
  // One black pixel, three white, one 0x30, and five pixels the stream says nothing about. The
  // buffer began as 0x5A, so the white ones show that the decoder laid down the paper itself.
  ASSERT_TRUE(decode({0x61, 0x00, 0x62, 0x02, 0x63, 0x00}, 10, back));
  EXPECT_EQ(back, (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(decode({}, 4, back));
  EXPECT_EQ(back, Bytes(4, 0xFF));
}

// A final byte without its length byte is ignored; nothing past the stream is read.
TEST(RleTest, OddStreamLengthIgnoresLastByte) {
  // The block is exactly as long as the stream, so a memory checker can catch a read of a fourth
  // byte, which spare room in a vector might hide.
  unsigned char* stream = static_cast<unsigned char*>(std::malloc(3));
  stream[0] = 0x61;
  stream[1] = 0x01;
  stream[2] = 0x61;
  Bytes back(4, 0);
  unsigned char* dst = back.data();
  EXPECT_TRUE(uncompress_data_by_rle(dst, 4, stream, 3));
  EXPECT_EQ(back, (Bytes{0x00, 0x00, 0xFF, 0xFF}));
  dst = back.data();
  EXPECT_TRUE(uncompress_data_by_rle_1_to_14(dst, 4, stream, 3));
  EXPECT_EQ(back, (Bytes{0x00, 0x00, 0xFF, 0xFF}));
  int n = -1;
  EXPECT_TRUE(get_uncompress_data_len(n, stream, 3));
  EXPECT_EQ(n, 2);
  convert_shadow_color_rle(stream, 3);
  EXPECT_EQ(stream[2], 0x61);
  std::free(stream);
}

TEST(RleTest, RefusesBadArguments) {
  testsupport::FileLogCapture log;
  Bytes img(4);
  unsigned char* dst = img.data();
  unsigned char* none = nullptr;
  unsigned char s[2] = {0x61, 0x00};
  EXPECT_FALSE(uncompress_data_by_rle(dst, 4, nullptr, 2));
  // The log capture lives through the whole test and its counts add up, so the calls can't be
  // reordered without changing the expected numbers. The count of 3 near the end also shows that
  // the negative lengths don't log a null source.
  EXPECT_EQ(log.count("src_data_value nullptr"), 1);
  EXPECT_FALSE(uncompress_data_by_rle(none, 4, s, 2));
  EXPECT_EQ(log.count("dst_data_value malloc fail"), 1);
  EXPECT_FALSE(uncompress_data_by_rle_1_to_14(dst, 4, nullptr, 2));
  EXPECT_FALSE(uncompress_data_by_rle_1_to_14(none, 4, s, 2));
  EXPECT_EQ(log.count("src_data_value nullptr"), 2);
  EXPECT_EQ(log.count("dst_data_value malloc fail"), 2);
  EXPECT_FALSE(uncompress_data_by_rle(dst, -1, s, 2));
  EXPECT_FALSE(uncompress_data_by_rle(dst, 4, s, -2));
  int n = 5;
  EXPECT_FALSE(get_uncompress_data_len(n, nullptr, 2));
  EXPECT_EQ(log.count("src_data_value nullptr"), 3);
  EXPECT_FALSE(get_uncompress_data_len(n, s, -2));
}

TEST(RleTest, OldPaletteDecodesOnlyItsLetters) {
  struct Case {
    unsigned char code;
    unsigned char pixel;
  };
  const Case cases[] = {{'a', 0x00}, {'b', 0xFF}, {'c', 0x9D}, {'d', 0xC9}, {'e', 0xFE},
                        {'f', 0x01}, {'g', 0x9E}, {'h', 0xCA}, {0x30, 0xFF}, {0x00, 0xFF},
                        {0xFF, 0xFF}, {'i', 0xFF}};
  for (const auto& c : cases) {
    Bytes back;
    ASSERT_TRUE(decode({c.code, 0x01}, 2, back, true));
    EXPECT_EQ(back, Bytes(2, c.pixel)) << int(c.code);
  }
  Bytes back;
  // Length byte 0x02 means three pixels and the image has two, so the old decoder must refuse the
  // overflow too.
  EXPECT_FALSE(decode({0x63, 0x02}, 2, back, true));
}

// Coded for the old palette, every pixel value comes back from the old
// decoder as the nearest level it shows (a tie, 0x4F or 0xE4, the lighter);
// those levels come back as they were.
TEST(RleTest, OldPaletteCoderGivesTheNearestOldLevel) {
  struct Case {
    unsigned char pixel;
    unsigned char back;
  };
  // Distances decide the result. 0xB3 is 21 from 0x9E and 22 from 0xC9, so it goes down; 0xB5 is
  // 23 and 20 away, so it goes up. 0x4F lies 78 from both 0x01 and 0x9D and takes the lighter.
  const Case cases[] = {{0x00, 0x00}, {0x01, 0x01}, {0x02, 0x01}, {0x30, 0x01}, {0x50, 0x9D}, {0x9D, 0x9D},
                        {0x9E, 0x9E}, {0xB3, 0x9E}, {0xB5, 0xC9}, {0xC9, 0xC9}, {0xCA, 0xCA}, {0xE4, 0xFE},
                        {0x4F, 0x9D}, {0xFE, 0xFE}, {0xFF, 0xFF}};
  for (const Case& c : cases) {
    // 300 pixels can't be held by one pair, so the mapped code has to be right in more than one
    // pair of the stream.
    Bytes pixels(300, c.pixel);
    unsigned char* coded = nullptr;
    int codedLength = 0;
    ASSERT_TRUE(compress_data_by_rle_1_to_14(pixels.data(), static_cast<int>(pixels.size()), coded, codedLength));
    const Bytes stream(coded, coded + codedLength);
    std::free(coded);
    Bytes back;
    ASSERT_TRUE(decode(stream, static_cast<int>(pixels.size()), back, true)) << int(c.pixel);
    EXPECT_EQ(back, Bytes(pixels.size(), c.back)) << int(c.pixel);
  }
}

TEST(RleTest, CurrentPaletteDecodesEveryCode) {
  // The table is written out again instead of calling ref_code, which keeps this check independent
  // of the reference coder. All 256 codes are tried, since codes outside the table must come back
  // as themselves.
  const unsigned char letters[] = {0x00, 0xFF, 0x30, 0x50, 0xFE, 0x01, 0x31, 0x51};
  for (int code = 0; code < 256; ++code) {
    unsigned char expect = static_cast<unsigned char>(code);
    if (code >= 'a' && code <= 'h') expect = letters[code - 'a'];
    for (int i = 0; i < 8; ++i)
      if (code == letters[i]) expect = static_cast<unsigned char>('a' + i);
    Bytes back;
    ASSERT_TRUE(decode({static_cast<unsigned char>(code), 0x00}, 1, back));
    EXPECT_EQ(back[0], expect) << code;
  }
}

TEST(RleTest, DecodedLengthSumsRuns) {
  struct Case {
    Bytes stream;
    int expected;
  };
  // Only the length bytes count, so the code bytes are arbitrary. In the last case pair i has
  // length byte i - 1 and adds i pixels: 1 + 2 + ... + 9 = 45.
  const Case cases[] = {
      {{0x78, 0xFF, 0x79, 0x00}, 16385},
      {{}, 0},
      {{0x61, 0x7F}, 128},
      {{0x61, 0x80}, 128},
      {{0x61, 0x81, 0x62, 0x2B}, 300},
      {{1, 0, 2, 1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9, 8}, 45},  // more than eight pairs
  };
  for (const auto& c : cases) {
    int n = -1;
    Bytes s = c.stream;
    // This byte also gives the empty case a real pointer to pass.
    s.push_back(0x7F);  // past the stream: must not be counted
    ASSERT_TRUE(get_uncompress_data_len(n, s.data(), static_cast<int>(c.stream.size())));
    EXPECT_EQ(n, c.expected);
  }
}

// A stream decoding to more than INT_MAX pixels is refused, not wrapped.
TEST(RleTest, DecodedLengthRefusesMoreThanIntMax) {
  testsupport::FileLogCapture log;
  // 131071 x 16384 + 127 x 128 + 127 = INT_MAX.
  Bytes s;
  for (int i = 0; i < 131071; ++i) s.insert(s.end(), {0x62, 0xFF});
  // 0xFE adds 127 x 128 = 16256 and 0x7E adds 127, which brings the sum to INT_MAX exactly, the
  // largest length that must still be accepted. One more pixel then has to fail.
  s.insert(s.end(), {0x62, 0xFE, 0x62, 0x7E});
  int n = -1;
  ASSERT_TRUE(get_uncompress_data_len(n, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(n, INT_MAX);
  s.insert(s.end(), {0x62, 0x00});
  n = -1;
  EXPECT_FALSE(get_uncompress_data_len(n, s.data(), static_cast<int>(s.size())));
  EXPECT_TRUE(log.contains("get_uncompress_data_len stream too long: 2147483648"));
  // 2^32 pixels would wrap a 32-bit sum to 0.
  Bytes wrap;
  // 262144 x 16384 is 2^18 x 2^14 = 2^32, so a 32-bit sum would end at 0 and look like a valid
  // empty image.
  for (int i = 0; i < 262144; ++i) wrap.insert(wrap.end(), {0x62, 0xFF});
  EXPECT_FALSE(get_uncompress_data_len(n, wrap.data(), static_cast<int>(wrap.size())));
}

TEST(RleTest, ShadowColourRewrite) {
  Bytes s = {0x63, 0x05, 0x61, 0x00};
  convert_shadow_color_rle(s.data(), 4);
  EXPECT_EQ(s, (Bytes{0x9D, 0x05, 0x61, 0x00}));

  // Letters stand in the length places as well. Only the code places may change: in the pair 'c',
  // 'g' the first byte becomes 0x9D while 'g' stays, as rewriting it would alter the run length.
  Bytes all = {'a', 'c', 'b', 'd', 'c', 'g', 'd', 'h', 'e', 'e', 'f', 'f', 'g', 'c', 'h', 'h', 0x30, 'c'};
  convert_shadow_color_rle(all.data(), static_cast<int>(all.size()));
  EXPECT_EQ(all, (Bytes{'a', 'c', 'b', 'd', 0x9D, 'g', 0xC9, 'h', 'e', 'e', 'f', 'f', 0x9E, 'c',
                        0xCA, 'h', 0x30, 'c'}));
  // Decoded with the current palette it shows the old palette's grays.
  Bytes stream = {'c', 0x00, 'd', 0x00, 'g', 0x00, 'h', 0x00};
  Bytes old_view;
  // The old view has to be decoded before the rewrite, which works in place. Afterwards the codes
  // are plain grays such as 0x9D, which the current palette shows as themselves but the old one
  // shows as white.
  ASSERT_TRUE(decode(stream, 4, old_view, true));
  convert_shadow_color_rle(stream.data(), 8);
  Bytes now;
  ASSERT_TRUE(decode(stream, 4, now));
  EXPECT_EQ(now, (Bytes{157, 201, 158, 202}));
  EXPECT_EQ(now, old_view);
  convert_shadow_color_rle(nullptr, 4);
}

TEST(Lz4Test, RoundTripAndFailure) {
  testsupport::FileLogCapture log;
  const Bytes layer = stroke_layer(300, 200, 7);
  std::vector<char> packed(layer.size() + 1024);
  const int n = compress_data_by_lz4(reinterpret_cast<const char*>(layer.data()), packed.data(),
                                     static_cast<int>(layer.size()), static_cast<int>(packed.size()));
  ASSERT_GT(n, 0);
  EXPECT_LT(n, static_cast<int>(layer.size()));
  EXPECT_TRUE(log.contains("lz4 compress begin"));
  std::vector<char> out(layer.size() + 16, 0);
  ASSERT_EQ(uncompress_data_by_lz4(packed.data(), out.data(), n, static_cast<int>(out.size())),
            static_cast<int>(layer.size()));
  EXPECT_EQ(0, std::memcmp(out.data(), layer.data(), layer.size()));
  // The buffer was filled with 0 and is 16 bytes longer than the layer, so 0xFF here proves that
  // the wrapper paints the unused tail white.
  for (size_t i = layer.size(); i < out.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), 0xFF);

  std::vector<char> small(8);
  EXPECT_EQ(compress_data_by_lz4(reinterpret_cast<const char*>(layer.data()), small.data(),
                                 static_cast<int>(layer.size()), 8),
            0);
  EXPECT_TRUE(log.contains(" Compression failed"));
  EXPECT_LT(uncompress_data_by_lz4(packed.data(), out.data(), n, 100), 0);
  EXPECT_TRUE(log.contains(" Decompression failed"));
  // The array ends with a terminating zero, so the call passes 6 and not sizeof, which would be 7.
  const char junk[] = "\xF0\xFF\xFF\xFF\xFF\x01";
  EXPECT_LT(uncompress_data_by_lz4(junk, out.data(), 6, static_cast<int>(out.size())), 0);
}

TEST(ZlibTest, RoundTripAndFailure) {
  testsupport::FileLogCapture log;
  Bytes layer = stroke_layer(300, 200, 8);
  unsigned char* packed = nullptr;
  unsigned long packed_len = 0;
  ASSERT_TRUE(compress_data_by_zlib(layer.data(), layer.size(), packed, packed_len));
  EXPECT_GT(packed_len, 0u);
  EXPECT_LT(packed_len, layer.size());
  unsigned char* out = nullptr;
  ASSERT_TRUE(uncompress_data_by_zlib(packed, packed_len, out, layer.size()));
  EXPECT_EQ(0, std::memcmp(out, layer.data(), layer.size()));
  // Each successful call hands over a new buffer that the caller frees with delete[]. Setting out
  // back to null afterwards lets the next check tell whether a failing call left a buffer behind.
  delete[] out;
  out = nullptr;
  // Room to spare: the bytes past the data are zero, not garbage.
  ASSERT_TRUE(uncompress_data_by_zlib(packed, packed_len, out, layer.size() + 100));
  EXPECT_EQ(Bytes(out + layer.size(), out + layer.size() + 100), Bytes(100, 0));
  delete[] out;
  out = nullptr;
  EXPECT_FALSE(uncompress_data_by_zlib(packed, packed_len, out, layer.size() - 1));
  EXPECT_EQ(out, nullptr);
  // -5 is zlib's Z_BUF_ERROR, here from an output one byte too small; -3 further down is
  // Z_DATA_ERROR, from input that isn't a zlib stream.
  EXPECT_TRUE(log.contains("uncompress error:-5"));
  Bytes junk = {1, 2, 3, 4, 5};
  EXPECT_FALSE(uncompress_data_by_zlib(junk.data(), 5, out, 100));
  EXPECT_TRUE(log.contains("uncompress error:-3"));
  delete[] packed;

  EXPECT_FALSE(compress_data_by_zlib(nullptr, 5, packed, packed_len));
  EXPECT_FALSE(compress_data_by_zlib(layer.data(), 0, packed, packed_len));
  EXPECT_FALSE(uncompress_data_by_zlib(nullptr, 5, out, 5));
  EXPECT_FALSE(uncompress_data_by_zlib(layer.data(), 5, out, 0));
  EXPECT_EQ(log.count("Invalid source data"), 4);
}

}  // namespace
