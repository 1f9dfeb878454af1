/*
 * Pins the text form in which shadow strokes carry their data: SHADOW_INFO becomes nineteen base64
 * fields, each closed by a comma, in a stroke's m_linkInfo, and the parsers read them back. Text
 * boxes nest a second, plain comma list inside show_text, while picture strokes keep PNG bytes in
 * full_text and show_text. The tests either send a struct through a TrailContainer into a fresh
 * one or feed in hand-built fields and check which members change.
 */
#include "qv_basic/qv_shadowinfo.h"

#include <gtest/gtest.h>

#include <locale>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_image.h"
#include "support/test_support.h"

namespace {

// Builds m_linkInfo from plain field texts.
std::string fields(const std::vector<std::string>& texts) {
  base64 codec;
  std::string out;
  // Base64 output holds no comma, so a comma inside a text cannot split a field. The last field
  // gets its closing comma too.
  for (const auto& t : texts) out += codec.encode(t) + ",";
  return out;
}

// Collects only texts closed by a comma: a tail after the last one is dropped, and an empty
// linkInfo gives an empty list.
std::vector<std::string> decodedFields(const std::string& linkInfo) {
  base64 codec;
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t comma; (comma = linkInfo.find(',', start)) != std::string::npos; start = comma + 1) {
    out.push_back(codec.decode(linkInfo.substr(start, comma - start)));
  }
  return out;
}

TEST(ShadowInfo, DefaultSerialisation) {
  SHADOW_INFO info;
  const std::vector<std::string> expected = {"0",    "0",    "0",        "none", "0,0,0,0", "0,0,0,0", "none",
                                             "none", "none", "0",        "0.000000", "none", "none", "none",
                                             "0",    "1",    "1",        "0",    "none"};
  EXPECT_EQ(expected, decodedFields(serialize_shadowinfo(info)));
  // Comparing the raw text as well catches a tail behind the last comma, which decodedFields
  // drops.
  EXPECT_EQ(fields(expected), serialize_shadowinfo(info));
}

TEST(ShadowInfo, RoundTripAndNumberForms) {
  SHADOW_INFO info;
  info.link_type = 3;
  info.style = 25000001;
  info.rect = cv::Rect(-1, 2, 30, 40);
  info.rect_ori = cv::Rect(5, 6, 7, 8);
  info.file_path = "/sdcard/a b.note";
  info.obj_page = 12;
  info.font_size = 12.9f;
  // The explicit length of 18 keeps the NUL and what follows it; without it the string would end
  // after "bytes".
  info.full_text = std::string("bytes\0,with,commas", 18);
  info.digest_text = "";
  info.italic = 1;
  TrailContainer t;
  t.m_linkInfo = serialize_shadowinfo(info);
  // Six decimals are written but only the whole part is read: 12.9 is stored as 12.900000 and
  // comes back as 12.
  EXPECT_EQ("12.900000", decodedFields(t.m_linkInfo)[10]);
  EXPECT_EQ("none", decodedFields(t.m_linkInfo)[18]);
  SHADOW_INFO back;
  ASSERT_TRUE(parse_trail_shadowinfo(t, back));
  EXPECT_EQ(3, back.link_type);
  EXPECT_EQ(25000001, back.style);
  EXPECT_EQ(info.rect, back.rect);
  EXPECT_EQ(info.rect_ori, back.rect_ori);
  EXPECT_EQ(info.file_path, back.file_path);
  EXPECT_EQ("", back.file_id);  // "none" reads as empty
  EXPECT_EQ(12, back.obj_page);
  EXPECT_EQ(12.0f, back.font_size);
  EXPECT_EQ(info.full_text, back.full_text);
  EXPECT_EQ("", back.digest_text);
  EXPECT_EQ(1, back.italic);
  EXPECT_EQ(1, back.bold);
}

// A process locale that writes and reads numbers with a decimal comma.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(ShadowInfo, DecimalPointDoesNotFollowTheLocale) {
  // The locale owns the facet and deletes it with its last copy. Streams constructed while this
  // locale is global take over its comma.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  SHADOW_INFO info;
  info.font_size = 36.5f;
  TextboxInfo box;
  box.letter_spacing = 0.5f;
  const std::string text = serialize_shadowinfo(info);
  const std::string list = serialize_textboxinfo(box);
  TrailContainer t;
  t.m_linkInfo = text;
  SHADOW_INFO back;
  parse_trail_shadowinfo(t, back);
  // Restored before the checks, so that failure messages and later tests do not run under the
  // comma locale.
  std::locale::global(previous);
  EXPECT_EQ("36.500000", decodedFields(text)[10]);
  // The list is not base64, so a decimal comma would turn 0.5 into two fields and shift those
  // behind it.
  EXPECT_EQ("0,0,0,0.500000,", list.substr(0, 15));
  EXPECT_EQ(36.0f, back.font_size);
}

TEST(ShadowInfo, FieldCounts) {
  std::vector<std::string> nineteen(19, "7");
  TrailContainer t;
  t.m_linkInfo = fields(nineteen);
  SHADOW_INFO info;
  EXPECT_TRUE(parse_trail_shadowinfo(t, info));
  EXPECT_EQ(7, info.obj_page);
  testsupport::FileLogCapture log;
  // A tail without a comma of its own still counts as a twentieth field, and the parser then
  // refuses the text and leaves obj_page at 0.
  t.m_linkInfo = fields(nineteen) + "eA==";
  SHADOW_INFO untouched;
  EXPECT_FALSE(parse_trail_shadowinfo(t, untouched));
  EXPECT_EQ(1, log.count("wrong linkinfo format"));
  EXPECT_EQ(0, untouched.obj_page);
  // Fewer fields: the rest keep their values.
  t.m_linkInfo = fields({"4", "5"});
  SHADOW_INFO few;
  few.style = 99;
  EXPECT_TRUE(parse_trail_shadowinfo(t, few));
  EXPECT_EQ(5, few.link_inout);
  EXPECT_EQ(99, few.style);
  // Fields that are not numbers leave their members alone.
  t.m_linkInfo = fields({"x", "5", "7", "none", "1,2"});
  SHADOW_INFO bad;
  bad.link_type = 8;
  bad.rect = cv::Rect(1, 1, 1, 1);
  // A bad field does not fail the parse. The fifth field is a rectangle, and "1,2" has only two of
  // its four numbers, so rect stays whole instead of being half overwritten.
  EXPECT_TRUE(parse_trail_shadowinfo(t, bad));
  EXPECT_EQ(8, bad.link_type);
  EXPECT_EQ(cv::Rect(1, 1, 1, 1), bad.rect);
}

TEST(ShadowInfo, NoneAndFieldAccess) {
  TrailContainer t;
  testsupport::FileLogCapture log;
  SHADOW_INFO info;
  info.obj_page = 3;
  // Missing link info counts as success, so a true result does not mean that any member was
  // written.
  EXPECT_TRUE(parse_trail_shadowinfo(t, info));
  EXPECT_EQ(3, info.obj_page);
  EXPECT_EQ(1, log.count("m_linkinfo is none"));
  for (unsigned long i : {0ul, 5ul, 40ul}) EXPECT_EQ("", decode_trail_shadowinfo_field(t, i));
  t.m_linkInfo = fields({"a", "none", "c"});
  // Single-field access hands out the stored "none" as it is, whereas parse_trail_shadowinfo turns
  // it into an empty string.
  EXPECT_EQ("none", decode_trail_shadowinfo_field(t, 1));
  EXPECT_EQ("c", decode_trail_shadowinfo_field(t, 2));
  EXPECT_EQ("", decode_trail_shadowinfo_field(t, 3));
}

TEST(TextboxInfo, DefaultsRoundTrip) {
  TextboxInfo info;
  EXPECT_EQ("0,0,0,0.000000,0.000000,1.000000,0,0,0,0,0,0,0,3,1,0,255,0,", serialize_textboxinfo(info));
  TextboxInfo styled;
  styled.text_color = 17;
  styled.letter_spacing = 1.25f;
  styled.text_frame_fill_color = 200;
  styled.text_editable = 1;
  SHADOW_INFO shadow;
  // The style list travels as one base64 field, which keeps its commas apart from those of
  // m_linkInfo.
  shadow.show_text = serialize_textboxinfo(styled);
  shadow.font_size = 48.7f;
  shadow.font_path = "/fonts/x.ttf";
  shadow.full_text = "hello";
  shadow.rect = cv::Rect(10, 20, 300, 40);
  shadow.line_height = 44;
  TrailContainer t;
  t.m_trailType = 5000000;
  t.layer = 2;
  t.m_linkInfo = serialize_shadowinfo(shadow);
  TextboxInfo back;
  ASSERT_TRUE(parse_trail_textboxinfo(t, back));
  EXPECT_EQ(48.0f, back.font_size);
  EXPECT_EQ("/fonts/x.ttf", back.font_path);
  EXPECT_EQ("hello", back.full_text);
  EXPECT_EQ(cv::Rect(10, 20, 300, 40), back.text_rect);
  EXPECT_EQ(44, back.line_height);
  // Taken from the stroke itself; SHADOW_INFO was given no layer here.
  EXPECT_EQ(2, back.layer);
  EXPECT_EQ(17, back.text_color);
  EXPECT_EQ(1.25f, back.letter_spacing);
  EXPECT_EQ(200, back.text_frame_fill_color);
  EXPECT_EQ(1, back.text_editable);
  // Equal although back also holds a font size, path and text that styled lacks: those come from
  // SHADOW_INFO and are not part of the list.
  EXPECT_EQ(serialize_textboxinfo(styled), serialize_textboxinfo(back));
}

TEST(TextboxInfo, RefusesOtherStrokesAndLongLists) {
  TrailContainer ink;
  TextboxInfo info;
  info.text_color = 5;
  EXPECT_FALSE(parse_trail_textboxinfo(ink, info));
  EXPECT_EQ(5, info.text_color);
  SHADOW_INFO shadow;
  // 38 commas make 38 empty fields, more than the 18 that serialize_textboxinfo writes.
  shadow.show_text = std::string(19 * 2, ',');
  TrailContainer box;
  box.m_trailType = 5000002;
  box.m_linkInfo = serialize_shadowinfo(shadow);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(parse_trail_textboxinfo(box, info));
  EXPECT_EQ(1, log.count("wrong SHOWTEXT format"));
}

TEST(BitmapInfoOfStroke, PictureFields) {
  const cv::Mat gray(4, 6, CV_8UC1, cv::Scalar(77));
  SHADOW_INFO shadow;
  shadow.full_text = mat_to_pngstring(gray);
  shadow.show_text = mat_to_pngstring(gray(cv::Rect(0, 0, 3, 2)));
  shadow.rect = cv::Rect(1, 2, 3, 4);
  shadow.font_size = 30.5f;
  TrailContainer picture;
  picture.m_trailType = 2000000;
  picture.m_linkInfo = serialize_shadowinfo(shadow);
  const BitmapInfo full = parse_shadow_bitmapinfo(picture);
  EXPECT_EQ(shadow.full_text, full.origin_bitmap);
  EXPECT_EQ(shadow.show_text, full.resize_bitmap);
  EXPECT_EQ(cv::Rect(1, 2, 3, 4), full.rect);
  // For pictures font_size holds the angle. This reader drops the fraction, the drawing reader
  // below keeps 30.5.
  EXPECT_EQ(30.0f, full.angle);
  const BitmapInfo draw = parse_shadow_bitmapinfo_for_draw(picture);
  EXPECT_EQ("", draw.origin_bitmap);
  EXPECT_EQ(shadow.show_text, draw.resize_bitmap);
  EXPECT_EQ(30.5f, draw.angle);
  const cv::Mat decoded = pngstring_to_mat(draw.resize_bitmap);
  ASSERT_EQ(cv::Size(3, 2), decoded.size());
  EXPECT_EQ(77, decoded.at<uchar>(1, 2));

  testsupport::FileLogCapture log;
  TrailContainer ink;
  EXPECT_EQ("", parse_shadow_bitmapinfo(ink).resize_bitmap);
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), parse_shadow_bitmapinfo_for_draw(ink).rect);
  EXPECT_EQ(2, log.count("not bitmap trail,return empty"));
  TrailContainer bare;
  bare.m_trailType = 2000000;
  // With no link info this reader yields the text "none", so testing origin_bitmap for emptiness
  // does not detect a missing picture.
  EXPECT_EQ("none", parse_shadow_bitmapinfo(bare).origin_bitmap);
  EXPECT_EQ("", parse_shadow_bitmapinfo_for_draw(bare).resize_bitmap);
}

TEST(PngString, BadBytesAreLogged) {
  testsupport::FileLogCapture log;
  EXPECT_TRUE(pngstring_to_mat("not a png").empty());
  EXPECT_TRUE(pngstring_to_mat("").empty());
  EXPECT_EQ(2, log.count("Failed to decode image"));
  EXPECT_EQ("", mat_to_pngstring(cv::Mat()));
  EXPECT_EQ(1, log.count("Failed to encode image as PNG"));
  const cv::Mat colour(3, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  const cv::Mat back = pngstring_to_mat(mat_to_pngstring(colour));
  // Has to hold first, because cv::norm throws when the two types differ. Four channels also show
  // that alpha survives decoding.
  ASSERT_EQ(4, back.channels());
  EXPECT_EQ(0, cv::norm(colour, back, cv::NORM_INF));
}

}  // namespace
