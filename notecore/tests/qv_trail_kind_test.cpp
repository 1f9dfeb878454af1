/*
 * Pins the rules that sort a stroke by type code, pen, colour, recognised name and draw version,
 * and the conversions of colours, thicknesses and draw versions. Two small helpers build strokes
 * that differ from the default in one field, so an answer can be traced to that field. The early
 * tests check limits together with their nearest neighbours; the later ones check functions that
 * alter strokes, list their numbers or move them onto a page. Each test builds its own strokes, so
 * none depends on another having run.
 */
#include "qv_basic/qv_trail_kind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// Sets the type code alone and leaves the other fields at their defaults, so a predicate fed from
// here decides by the code or by what a default stroke holds.
TrailContainer ofType(int type) {
  TrailContainer t;
  t.m_trailType = type;
  return t;
}

TrailContainer named(const char* name) {
  TrailContainer t;
  t.rrd.predictName = name;
  return t;
}

TEST(TrailKind, CodeRanges) {
  struct Case {
    const char* test;
    std::function<bool(int)> f;
    int code;
    bool expected;
  };
  // The parameter type picks the overload that takes a stroke, which an overloaded name passed
  // straight to std::function could not do. The returned lambda holds the function pointer by
  // value, so it stays valid after this call. Rows for the int overload use a lambda of their own
  // for the same reason.
  auto stroke = [](bool (*f)(const TrailContainer&)) {
    return [f](int code) { return f(ofType(code)); };
  };
  // Most limits come as a pair, the last code taken and the first one refused, such as 1255255 and
  // 1255256 for titles. The two overloads of is_lasso_linktrail do not agree: 21004006 is a lasso
  // link when it sits in a stroke but not when passed as a bare code, while the bare code 23004006
  // is taken. Merging the overloads would break one of these rows.
  const Case cases[] = {
      {"title max", [](int c) { return is_titletrail(c); }, 1255255, true},
      {"title past", [](int c) { return is_titletrail(c); }, 1255256, false},
      {"title min", stroke(is_titletrail), 1000000, true},
      {"link max", stroke(is_linktrail), 36000000, true},
      {"link past", is_linktype, 36000001, false},
      {"text box max", [](int c) { return is_textboxtrail(c); }, 5002000, true},
      {"text box past", stroke(is_textboxtrail), 5002001, false},
      {"bitmap", [](int c) { return is_bitmaptrail(c); }, 2000000, true},
      {"bitmap near", [](int c) { return is_bitmaptrail(c); }, 2000001, false},
      {"lasso link stroke", stroke(is_lasso_linktrail), 21004006, true},
      {"lasso link stroke past", stroke(is_lasso_linktrail), 23004007, false},
      {"lasso link code", [](int c) { return is_lasso_linktrail(c); }, 21004006, false},
      {"lasso link code exact", [](int c) { return is_lasso_linktrail(c); }, 23004006, true},
      {"png link", [](int c) { return is_png_linktrail(c); }, 24000003, true},
      {"png link past", [](int c) { return is_png_linktrail(c); }, 24000004, false},
      {"png link negative", [](int c) { return is_png_linktrail(c); }, -24000000, false},
      {"text link", stroke(is_text_linktrail), 25000000, true},
      {"text link before", [](int c) { return is_text_linktrail(c); }, 24999999, false},
      {"todo link", [](int c) { return is_todo_linktrail(c); }, 33004006, true},
      {"todo link past", stroke(is_todo_linktrail), 33004007, false},
      {"shadow title", [](int c) { return is_shadowtrail(c); }, 1000001, true},
      {"shadow negative", [](int c) { return is_shadowtrail(c); }, -24000000, false},
      {"shadow ink", [](int c) { return is_shadowtrail(c); }, 0, false},
      {"no change rect picture", is_no_change_rectori_trail, 2000000, true},
      {"no change rect png link", is_no_change_rectori_trail, 24000002, true},
      {"no change rect text link", is_no_change_rectori_trail, 25000002, false},
      {"plain text box", stroke(is_plain_textbox), 5000000, true},
      {"quote digest", stroke(is_quote_digest_textbox), 5000001, true},
      {"create digest", stroke(is_create_digest_textbox), 5000002, true},
      {"create digest other", stroke(is_create_digest_textbox), 5000001, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.f(c.code)) << c.test;
}

// The four switches each admit certain kinds of stroke. The last admits 5000000 but not 1000000,
// the third admits 2000000 and the second 30000000.
TEST(TrailKind, ShadowSelection) {
  const TrailContainer box = ofType(5000000);
  const TrailContainer title = ofType(1000000);
  EXPECT_TRUE(is_shadowtrail(box, false, false, false, true));
  EXPECT_FALSE(is_shadowtrail(title, false, false, false, true));
  // With all the switches off no kind may pass, not even the codes that the one-argument form
  // would take.
  for (int type : {0, 1000000, 2000000, 5000000, 20000000}) {
    EXPECT_FALSE(is_shadowtrail(ofType(type), false, false, false, false));
  }
  EXPECT_TRUE(is_shadowtrail(ofType(2000000), false, false, true, false));
  EXPECT_TRUE(is_shadowtrail(ofType(30000000), false, true, false, false));
}

TEST(TrailKind, GeometryNames) {
  for (const char* n : {"straightLine", "curveLine", "GEO_circle", "GEO_ellipse", "GEO_polygon", "curvePolygon"}) {
    EXPECT_TRUE(is_geometrytrail(named(n))) << n;
  }
  // The trailing space makes the name a different one, so names are compared whole and not by
  // their beginning.
  EXPECT_FALSE(is_geometrytrail(named("curvePolygon ")));
  EXPECT_FALSE(is_geometrytrail(named("others")));
  EXPECT_TRUE(is_geometry_straightline(named("straightLine")));
  EXPECT_TRUE(is_geometry_curveline(named("curveLine")));
  EXPECT_TRUE(is_geometry_circle(named("GEO_circle")));
  EXPECT_TRUE(is_geometry_ellipse(named("GEO_ellipse")));
  EXPECT_TRUE(is_geometry_polygon(named("GEO_polygon")));
  // "curvePolygon" passes the general geometry test above but not the polygon test, so the general
  // test is wider than this one.
  EXPECT_FALSE(is_geometry_polygon(named("curvePolygon")));
  EXPECT_TRUE(is_fivestar_trail(named("fiveStarsSignal")));
}

TEST(TrailKind, WrittenInk) {
  struct Case {
    int pen;
    int colour;
    bool written;
  };
  // Colour matters for some pens only: pens 0 and 15 count as written even with 255, while pens 1
  // and 16 are refused with 255 and taken with another colour. Pens -1 and 17 lie outside the
  // accepted pens, and pen 2 is refused inside that span.
  const Case cases[] = {{0, 255, true}, {13, 0, true}, {15, 255, true}, {1, 255, false}, {1, 254, true},
                        {16, 255, false}, {16, 0, true}, {2, 0, false}, {-1, 0, false}, {17, 0, false}};
  for (const Case& c : cases) {
    TrailContainer t;
    t.penType = c.pen;
    t.penColor = c.colour;
    EXPECT_EQ(c.written, is_write_trail(t)) << c.pen << " " << c.colour;
  }
}

TEST(TrailKind, RecognitionCandidates) {
  // A stroke that passes as it stands. Each refusal below changes one thing in a fresh copy, so a
  // false result can only come from that change.
  auto ink = [] {
    TrailContainer t;
    t.penType = 2;
    t.m_points = {{1, 1}, {2, 2}};
    return t;
  };
  EXPECT_TRUE(is_need_recognize_trail(ink()));
  TrailContainer t = ink();
  // A stroke with m_copy 602 is a candidate only while it has control numbers, so the same stroke
  // is refused first and accepted once two are added.
  t.m_copy = 602;
  EXPECT_FALSE(is_need_recognize_trail(t));
  t.m_controlNums = {1, 2};
  EXPECT_TRUE(is_need_recognize_trail(t));
  const std::vector<std::function<void(TrailContainer&)>> refusals = {
      [](TrailContainer& s) { s.penType = 13; },        [](TrailContainer& s) { s.penType = 4; },
      [](TrailContainer& s) { s.m_points.clear(); },     [](TrailContainer& s) { s.m_trailStatus = -1; },
      [](TrailContainer& s) { s.m_copy = 600; },         [](TrailContainer& s) { s.m_copy = 604; },
      [](TrailContainer& s) { s.m_trailType = 25000001; }, [](TrailContainer& s) { s.m_trailType = 5000000; },
      [](TrailContainer& s) { s.m_trailType = 2000000; }, [](TrailContainer& s) { s.m_trailType = 1000000; },
      [](TrailContainer& s) { s.m_trailType = 36000000; }, [](TrailContainer& s) { s.rrd.predictName = "GEO_circle"; },
  };
  // The index is printed on failure because the lambdas have no names; it counts through the
  // refusals in reading order, from 0.
  for (size_t i = 0; i < refusals.size(); ++i) {
    TrailContainer s = ink();
    refusals[i](s);
    EXPECT_FALSE(is_need_recognize_trail(s)) << i;
  }
}

TEST(TrailKind, RecognitionClassOfPen) {
  // The index is the pen: pens 5 to 7 give 2, pens 8 to 12 give 1, pens 13 to 15 give 4. Pen 1
  // alone gives 3. A pen outside 0 to 15 gives -1 and must not be used as an index.
  const int expected[16] = {0, 3, 0, 0, 0, 2, 2, 2, 1, 1, 1, 1, 1, 4, 4, 4};
  for (int pen = 0; pen < 16; ++pen) EXPECT_EQ(expected[pen], get_recogn_trail_type(pen)) << pen;
  EXPECT_EQ(-1, get_recogn_trail_type(16));
  EXPECT_EQ(-1, get_recogn_trail_type(-1));
}

TEST(TrailKind, ColourAndStyleConversions) {
  // The colour sits in the thousands of a title code and follows the same table as pen colours
  // below. 1048254 holds 48, which becomes 157, and the last three digits stay, giving 1157254. In
  // the same way 80 becomes 201, and a colour of 0 is left alone.
  EXPECT_EQ(1157254, convert_title_style(1048254));
  EXPECT_EQ(1201000, convert_title_style(1080000));
  EXPECT_EQ(1000000, convert_title_style(1000000));
  // Pairs of colour before and after; 50 has no counterpart and comes back unchanged.
  const int colours[][2] = {{48, 157}, {49, 158}, {80, 201}, {81, 202}, {50, 50}};
  for (const auto& c : colours) {
    TrailContainer t;
    t.penColor = c[0];
    EXPECT_EQ(c[1], convert_trail_pencolor(t).penColor);
  }
  // For pen 11 colour 48 becomes 49, not the 157 of the general conversion, so the two functions
  // cannot stand in for each other.
  TrailContainer marker;
  marker.penType = 11;
  marker.penColor = 48;
  EXPECT_EQ(49, convert_markpen_pencolor(marker).penColor);
  TrailContainer pen;
  pen.penType = 2;
  pen.penColor = 0;
  EXPECT_EQ(0, convert_markpen_pencolor(pen).penColor);
  marker.m_thickness = 7;
  marker.m_drawVersion = 400;
  // 7 comes down to 3, as integer halving gives.
  EXPECT_EQ(3, convert_markpen_thickness(marker).m_thickness);
  marker.m_drawVersion = 3;
  EXPECT_EQ(3, convert_markpen_thickness(marker).m_thickness);
  TrailContainer white;
  white.penColor = 255;
  EXPECT_EQ(254, convert_pencolor_255_to_254(white).penColor);
}

TEST(TrailKind, DrawVersionSwitch) {
  // Strokes 0 and 1 have a pen that the switch converts, one still at version 1 and one already at
  // 3. Stroke 2 has pen 2, whose version 7 must survive.
  std::vector<TrailContainer> trails(3);
  trails[0].penType = 5;
  trails[0].m_drawVersion = 1;
  trails[0].m_thickness = 3;
  trails[1].penType = 5;
  trails[1].m_drawVersion = 3;
  trails[1].m_thickness = 5;
  trails[2].penType = 2;
  trails[2].m_drawVersion = 7;
  trails[2].m_thickness = 5;
  // Cleared first so that the 1 found afterwards can only have been set by the switch, which marks
  // stroke 2 as well although its version stays.
  for (auto& t : trails) t.m_renderFlag = 0;
  EXPECT_FALSE(is_trails_all_anti_aliasing_drawversion(trails));
  // Thickness doubles only where the version really changes: stroke 0 goes from 3 to 6, stroke 1
  // keeps 5.
  reset_trails_drawversion(trails, true);
  EXPECT_EQ(3, trails[0].m_drawVersion);
  EXPECT_EQ(6, trails[0].m_thickness);
  EXPECT_EQ(3, trails[1].m_drawVersion);
  EXPECT_EQ(5, trails[1].m_thickness);
  EXPECT_EQ(7, trails[2].m_drawVersion);
  for (auto& t : trails) EXPECT_EQ(1, t.m_renderFlag);
  EXPECT_TRUE(is_trails_all_anti_aliasing_drawversion(trails));
  // Going back halves by integer division, so 6 returns to 3 but 5 becomes 2. Switching on again
  // could not restore that 5.
  reset_trails_drawversion(trails, false);
  EXPECT_EQ(1, trails[0].m_drawVersion);
  EXPECT_EQ(3, trails[0].m_thickness);
  EXPECT_EQ(1, trails[1].m_drawVersion);
  EXPECT_EQ(2, trails[1].m_thickness);
  EXPECT_TRUE(is_trails_all_anti_aliasing_drawversion({}));
  EXPECT_TRUE(is_origin_trail_version(400));
  EXPECT_TRUE(is_antialiasing_trail_version(4));
  EXPECT_FALSE(is_antialiasing_trail_version(1));
}

// A marker thickness of a damaged note past half the int range doubles to
// the int range's edge instead of wrapping negative.
TEST(TrailKind, DrawVersionSwitchHoldsADoubledMarkerThickness) {
  std::vector<TrailContainer> trails(2);
  for (auto& t : trails) {
    t.penType = 11;
    t.m_drawVersion = 1;
  }
  // Doubled, this would be 2147483980, which is 333 more than an int can hold.
  trails[0].m_thickness = 1073741990;
  trails[1].m_thickness = INT32_MAX;
  reset_trails_drawversion(trails, true);
  EXPECT_EQ(INT32_MAX, trails[0].m_thickness);
  EXPECT_EQ(INT32_MAX, trails[1].m_thickness);
  EXPECT_EQ(3, trails[0].m_drawVersion);
}

TEST(TrailKind, NumberListsAndSelection) {
  std::vector<TrailContainer> trails(3);
  trails[0].m_trailNumInPage = 3;
  trails[1].m_trailNumInPage = -5;
  trails[2].m_trailNumInPage = 7;
  // Each number is followed by a comma, the last one included, so code that splits this text must
  // expect nothing after the final comma.
  EXPECT_EQ("3,-5,7,", get_trails_trailnuminpage(trails));
  EXPECT_EQ("", get_trails_trailnuminpage({}));
  TrailContainer control;
  EXPECT_TRUE(get_trails_by_controlnums(trails, control).empty());
  control.m_controlNums = {7, 3, 99};
  EXPECT_EQ("7,3,99,", get_trail_controlnums(control));
  // The result follows the order of the page, not of the control numbers: 7, 3, 99 selects 3 and
  // then 7. The 99 matches no stroke and is passed over without an error.
  const auto chosen = get_trails_by_controlnums(trails, control);
  ASSERT_EQ(2u, chosen.size());
  EXPECT_EQ(3, chosen[0].m_trailNumInPage);
  EXPECT_EQ(7, chosen[1].m_trailNumInPage);
}

TEST(TrailKind, TracedPictureStrokesJoinThePage) {
  std::vector<TrailContainer> page(2);
  page[0].m_trailNumInPage = 9;
  page[1].m_trailNumInPage = 4;
  std::list<TrailContainer> traced(2);
  traced.front().rrd.predictName = "fiveStarsSignal";
  traced.front().layer = 3;
  traced.front().pageNum = 8;
  // The strokes are moved, leaving the list empty, and are numbered from two above the page's
  // largest: 9 gives 11 and 12. Name, layer and page number are reset, and colour and coordinate
  // range come from the arguments.
  png_trails_list_to_vector(traced, page, 17, 16224, 21632);
  EXPECT_TRUE(traced.empty());
  ASSERT_EQ(4u, page.size());
  EXPECT_EQ(11, page[2].m_trailNumInPage);
  EXPECT_EQ(12, page[3].m_trailNumInPage);
  EXPECT_EQ("others", page[2].rrd.predictName);
  EXPECT_EQ(0, page[2].layer);
  EXPECT_EQ(1, page[2].pageNum);
  EXPECT_EQ(17, page[3].penColor);
  EXPECT_EQ(21632, page[3].maxY);
  EXPECT_EQ(0, page[3].m_renderFlag);
  std::vector<TrailContainer> empty;
  std::list<TrailContainer> one(1);
  png_trails_list_to_vector(one, empty, 0, 1, 1);
  // With no stroke to count from, numbering starts at 2.
  EXPECT_EQ(2, empty[0].m_trailNumInPage);
}

}  // namespace
