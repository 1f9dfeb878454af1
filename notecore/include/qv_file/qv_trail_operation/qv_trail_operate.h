// Operations on the strokes of a page. The stroke block parsers read the
// strokes of a page stroke block (TOTALPATH) from an open stream whose
// position stands after the block's marker word (raw form: the marker is the
// stroke count) or after the count (compressed forms). The layout is in
// docs/page-stroke-block.md.
//
// Every count and length read from the block is checked against the bytes
// left in the file (and in the block, when the caller bounds it) before
// anything is allocated; the walk
// over unpacked bytes checks every record against the unpacked length. A
// record that cannot be read or decoded ends the parse with an error code
// and leaves the strokes decoded before it in the list, so that no caller
// mistakes a damaged block for a page without strokes.
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowinfo.h"

class QvCommon;

class qv_trail_operate {
 public:
  // `block_left`: a bound on the bytes after the stream position, or -1 for
  // the end of the file alone. The page record passes -1: a block's length
  // field serves the block copy, not the strokes.
  // Results: 0 done, 9 unpacking failed, 11 out of memory, 17 read or
  // decode failure. The stream is not closed; its position afterwards is
  // wherever the parse stopped.

  // Raw form: `count` times [u32 L][L record bytes]. A count of 0 or less
  // reads nothing.
  int parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails, int64_t block_left = -1);
  // Compressed forms: [u32 R][u32 P][P packed bytes], unpacking to `count`
  // times [u32 L][L record bytes]. `raw_len` receives R, then the number of
  // bytes unpacked; `packed_len` is not used (P is read from the block).
  int parse_trails_lz4(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len, int packed_len,
                       int64_t block_left = -1);
  int parse_trails_zlib(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len, int packed_len,
                        int64_t block_left = -1);

  // ---- Generated strokes ----------------------------------------------------------
  // The frame rectangle is field 4 of the SHADOW_INFO (page pixels of the
  // page of machineType and rotation); the stroke is numbered after
  // `trails`. Titles are two-point strokes, links closed five-point ones.
  bool generate_title_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                            TrailContainer& trail, int pageNum, SHADOW_INFO info);
  bool generate_link_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                           TrailContainer& trail, int pageNum, SHADOW_INFO info);
  // A picture stroke (kind 2000000) over info.rect, on the note context's
  // current layer, holding the picture (PNG) and its copy resized to the
  // rectangle; with `flag` the picture is field 12 of the stroke's own
  // shadow attributes. False, the stroke untouched, for a picture that does
  // not decode or an empty rectangle.
  bool generate_bitmap_trail(QvCommon* common, TrailContainer& trail, BitmapInfo info, bool flag);
  // A text box (kind 5000000) or digest (5000001 for text type 3, 5000002
  // for 4) over info.text_rect, its line height measured through Java. False,
  // the stroke untouched, for a text type above 4.
  bool generate_textbox_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                              TrailContainer& trail, int pageNum, std::string layerName, int controlCode,
                              TextboxInfo info);
  bool generate_digest_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                             TrailContainer& trail, int pageNum, std::string layerName, int controlCode,
                             TextboxInfo info);
  // A geometry stroke from a shape in page pixels.
  void generate_geometry_trail(TrailContainer& trail, std::string machineName, int rotation, int drawVersion,
                               int pageNum, std::string layerName, int numInPage, GeometryInfo info);
  // The shape of a geometry stroke in page pixels; false (info untouched)
  // for other strokes and for a circle or ellipse of fewer than five points.
  bool parse_trail_geometryinfo(TrailContainer& trail, GeometryInfo& info, int rotation, std::string machineName);
  // Java lists (java/util/ArrayList): JniGeometryInfo of the live geometry
  // strokes; JniTextboxInfo of the live text boxes; Pair(value, JniTextboxInfo).
  jobject get_geometryinfo_from_trails(JNIEnv* env, std::vector<TrailContainer>& trails, int rotation,
                                       std::string machineName);
  // JniTextboxInfo of a live text box; null otherwise.
  jobject get_textboxinfo_from_trail(JNIEnv* env, TrailContainer& trail);
  jobject get_textboxinfo_from_trails(JNIEnv* env, std::vector<TrailContainer>& trails);
  jobject get_pair_1_from_trails(JNIEnv* env, int value, std::vector<TrailContainer>& trails);
  // The point turned about the centre; coordinates cut toward zero.
  cv::Point rotate_point(cv::Point point, cv::Point2f centre, float degrees);
  // Replaces the stroke's samples by the closed ellipse (angle in radians).
  void generate_ellipse_points(cv::Point2f centre, int a, int b, float angle, TrailContainer& trail);
};
