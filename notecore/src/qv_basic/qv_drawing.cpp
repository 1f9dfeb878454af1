/*
 * Paints strokes into an 8-bit gray layer image: pen lines, titles, links, text boxes and
 * pictures. redrawTrails whitens a layer and replays its strokes in four passes through
 * draw_line_process, which lets neighbouring pen strokes of the same look gather in a render image
 * and resolves them together. draw_line_hw draws one stroke at once, and draw_shadow_trail builds
 * a new title, link or text box, draws it that way and appends it to the page. Both drawing
 * entries hold REDRAW_MUTEX, which guards their drawing contexts.
 */
#include "qv_basic/qv_drawing.h"

#include <sys/time.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "draw_line/points2line.h"
#include "draw_line/renderimage.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

QV_TIMER::QV_TIMER() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  start_sec = tv.tv_sec;
  start_usec = tv.tv_usec;
}

double QV_TIMER::duration() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  end_sec = tv.tv_sec;
  end_usec = tv.tv_usec;
  // The start is not reset, so a second call returns the total since construction. A microsecond
  // part that runs backwards evens out: from 1 s 900000 us to 3 s 100000 us is 2000 - 800 = 1200
  // ms.
  duration_ms = static_cast<double>(end_sec - start_sec) * 1000.0 + static_cast<double>(end_usec - start_usec) / 1000.0;
  return duration_ms;
}

// The two bitmaps are moved out of the source, while its rectangle, angle and page number are
// copied and stay readable there.
BitmapInfo& BitmapInfo::operator=(BitmapInfo&& other) noexcept {
  origin_bitmap = std::move(other.origin_bitmap);
  resize_bitmap = std::move(other.resize_bitmap);
  rect = other.rect;
  angle = other.angle;
  page_num = other.page_num;
  return *this;
}

BitmapInfo::~BitmapInfo() = default;

// ---- Title and link frames ----------------------------------------------------------

namespace {

constexpr int kIconSide = 42;

// The chain-link icon drawn at `side` pixels: two rounded links on the
// rising diagonal, their ends overlapping, black with anti-aliased edges on
// a transparent background.
cv::Mat makeLinkIcon(int side) {
  // The lines below are drawn without smoothing at four times the size; the area-averaged shrink
  // then turns each 4 x 4 block into one coverage value, which gives the soft edges.
  const int scale = 4;
  const int big = side * scale;
  cv::Mat coverage(big, big, CV_8UC1, cv::Scalar(0));
  auto link = [&](cv::Point2d a, cv::Point2d b) {
    const cv::Point pa(cvRound(a.x * big), cvRound(a.y * big));
    const cv::Point pb(cvRound(b.x * big), cvRound(b.y * big));
    cv::line(coverage, pa, pb, cv::Scalar(255), std::max(1, cvRound(0.24 * big)), cv::LINE_8);
    // A thinner black line hollows the thick white one into a ring. For side 42, big is 168 and
    // the widths are 40 and 18.
    cv::line(coverage, pa, pb, cv::Scalar(0), std::max(1, cvRound(0.11 * big)), cv::LINE_8);
  };
  link({0.24, 0.76}, {0.47, 0.53});
  link({0.53, 0.47}, {0.76, 0.24});
  cv::Mat alpha;
  cv::resize(coverage, alpha, cv::Size(side, side), 0, 0, cv::INTER_AREA);
  cv::Mat icon(side, side, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  for (int r = 0; r < side; ++r) {
    const uint8_t* a = alpha.ptr<uint8_t>(r);
    cv::Vec4b* o = icon.ptr<cv::Vec4b>(r);
    // Coverage goes into alpha alone; the colour stays black even where the pixel is fully
    // transparent.
    for (int c = 0; c < side; ++c) o[c] = cv::Vec4b(0, 0, 0, a[c]);
  }
  return icon;
}

// Whether the view is the 8-bit gray layer the frames are written into.
bool isGrayView(const cv::Mat& view, const char* name) {
  if (!view.empty() && view.type() == CV_8UC1) return true;
  LOG(ERROR) << name << ": not an 8-bit gray layer view";
  return false;
}

// The stroke's shadow rectangle moved by the offset, in 64 bits.
struct WideRect {
  int64_t x, y, w, h;
};

WideRect shadowRect(TrailContainer& trail, cv::Point offset) {
  const cv::Rect r = parse_shadowtrail_rect(trail);
  // Widened before adding, so a large offset cannot wrap an int; the clipping that follows works
  // on the true position.
  return {static_cast<int64_t>(r.x) + offset.x, static_cast<int64_t>(r.y) + offset.y, r.width, r.height};
}

// The three-digit gray value at `pos` of the style's decimal text, at most 255.
int styleGray(const std::string& style, size_t pos) {
  // Text that is too short or holds a non-digit counts as white rather than as an error.
  if (style.size() < pos + 3) return 255;
  int value = 0;
  for (size_t i = pos; i < pos + 3; ++i) {
    if (style[i] < '0' || style[i] > '9') return 255;
    value = value * 10 + (style[i] - '0');
  }
  return std::min(value, 255);
}

// The gray levels a title's hatch does not paint over. They match the levels of the old run-length
// palette other than 0x00 and 0x01.
bool keepsUnderHatch(uint8_t v) { return v == 157 || v == 158 || v == 201 || v == 202 || v == 254; }

// Frame geometry of a draw scale: line width t and the half width.
struct FrameGeometry {
  int64_t t;
  int64_t half;
};

FrameGeometry frameGeometry(int times) {
  const int64_t t = 3 * static_cast<int64_t>(times);
  // At times 1 the line is 3 wide and half is 1.5 rounded to 2; at times 2 they are 6 and 3.
  return {t, static_cast<int64_t>(std::lround(static_cast<float>(t) / 2.0f))};
}

// Writes the pixels of one straight frame line from (x0, y0) towards (x1, y1)
// (inclusive; one of the axes is fixed), in that order; `value(c)` gives the
// value of the c-th pixel inside the image. Runs only over the image's part.
template <typename Value>
void frameLine(cv::Mat& view, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Value value) {
  const int64_t cols = view.cols, rows = view.rows;
  if (y0 == y1) {
    if (y0 < 0 || y0 >= rows) return;
    uint8_t* row = view.ptr<uint8_t>(static_cast<int>(y0));
    const int64_t step = x1 >= x0 ? 1 : -1;
    const int64_t lo = std::max<int64_t>(std::min(x0, x1), 0), hi = std::min<int64_t>(std::max(x0, x1), cols - 1);
    if (lo > hi) return;
    // The counter starts at the first pixel inside the image, not at the line's own start, so a
    // dashed line that begins at column -5 starts its pattern afresh at column 0.
    int64_t c = 0;
    for (int64_t x = step > 0 ? lo : hi; step > 0 ? x <= hi : x >= lo; x += step) row[x] = value(c++);
  } else {
    if (x0 < 0 || x0 >= cols) return;
    const int64_t step = y1 >= y0 ? 1 : -1;
    const int64_t lo = std::max<int64_t>(std::min(y0, y1), 0), hi = std::min<int64_t>(std::max(y0, y1), rows - 1);
    if (lo > hi) return;
    int64_t c = 0;
    // Walking from the start towards the end, even upwards, keeps the pattern anchored to the
    // line's first visible pixel.
    for (int64_t y = step > 0 ? lo : hi; step > 0 ? y <= hi : y >= lo; y += step) {
      view.ptr<uint8_t>(static_cast<int>(y))[x0] = value(c++);
    }
  }
}

enum class LinkFrame { kNone, kUnderline, kBox, kDashedBox };

LinkFrame linkFrameOf(int type) {
  // The whole range shares one frame style, so it is folded to a single value before the switch.
  if (type >= 23000000 && type <= 23999999) type = 23000000;
  switch (type) {
    case 20000000:
    case 25000000: return LinkFrame::kUnderline;
    case 22000000:
    case 25000002: return LinkFrame::kBox;
    case 23000000:
    case 25000003: return LinkFrame::kDashedBox;
    default: return LinkFrame::kNone;
  }
}

void drawLinkFrame(cv::Mat& view, const WideRect& r, LinkFrame frame, int times) {
  const FrameGeometry g = frameGeometry(times);
  const int64_t t = g.t, half = g.half;
  const int64_t period = 10 * static_cast<int64_t>(times), dash = 8 * static_cast<int64_t>(times);
  auto solid = [](int64_t) -> uint8_t { return 0; };
  // At times 1 this is 8 black pixels and 2 white ones. The gaps are written as 255, so they erase
  // what lies under the frame.
  auto dashed = [&](int64_t c) -> uint8_t { return c % period < dash ? 0 : 255; };
  // These are the outer ends of the frame. For x = 100, w = 50 at times 1 they are 98 and 151, and
  // the right side's three columns are 149 to 151, so the lines meet at the corners.
  const int64_t left = r.x - half, right = r.x + r.w + t - half;
  const int64_t top = r.y - half, bottom = r.y + r.h + t - half;
  // Each round adds one pixel of thickness to the sides of the chosen frame.
  for (int64_t k = 0; k < t; ++k) {
    const int64_t topRow = r.y - half + k, bottomRow = r.y + r.h + 1 - half + k;
    const int64_t rightCol = r.x + r.w + 1 - half + k, leftCol = r.x - half + k;
    switch (frame) {
      case LinkFrame::kUnderline: frameLine(view, left, bottomRow, right, bottomRow, solid); break;
      case LinkFrame::kBox:
        frameLine(view, left, topRow, right, topRow, solid);
        frameLine(view, rightCol, top, rightCol, bottom, solid);
        frameLine(view, right, bottomRow, left, bottomRow, solid);
        frameLine(view, leftCol, bottom, leftCol, top, solid);
        break;
      case LinkFrame::kDashedBox:
        // The sides are drawn clockwise, because the direction decides where each side's dash
        // count begins.
        frameLine(view, left, topRow, right, topRow, dashed);
        frameLine(view, rightCol, top, rightCol, bottom, dashed);
        frameLine(view, right, bottomRow, left, bottomRow, dashed);
        // Ends just below the top line's rows. Running up to `top` would let the white gaps cut
        // into the dashes already drawn there.
        frameLine(view, leftCol, bottom, leftCol, r.y + t - half, dashed);
        break;
      case LinkFrame::kNone: break;
    }
  }
}

}  // namespace

const cv::Mat& link_icon_image(int drawTimes) {
  // Built once, on the first call, and shared by later ones. The sides are 42, 84 and 168 pixels;
  // a draw time of 3 takes the middle icon. Callers get a reference, so they must not change the
  // pixels.
  static const cv::Mat icons[3] = {makeLinkIcon(kIconSide), makeLinkIcon(2 * kIconSide),
                                   makeLinkIcon(4 * kIconSide)};
  return drawTimes >= 4 ? icons[2] : drawTimes >= 2 ? icons[1] : icons[0];
}

namespace {

void paintTitle(CIMAGE* image, cv::Mat& view, TrailContainer& trail, cv::Point offset) {
  const int times = get_draw_times(image);
  WideRect r = shadowRect(trail, offset);
  // The part left of the page is taken off the width before x moves to 0, so the right edge stays
  // put: x = -10, w = 50 becomes x = 0, w = 40.
  if (r.x < 0) {
    r.w += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.h += r.y;
    r.y = 0;
  }
  // A rectangle wholly outside the view would give a negative size here; it is held to 0 and
  // nothing is painted.
  r.w = std::max<int64_t>(std::min<int64_t>(r.w, view.cols - r.x), 0);
  r.h = std::max<int64_t>(std::min<int64_t>(r.h, view.rows - r.y), 0);
  if (r.w == 0 || r.h == 0) return;

  if (trail.m_trailType == TRAIL_TYPE_TITLE_MIN) {
    // Thickness 1500 at times 1 gives a band every 15 pixels. Values below 2 fall back to 15,
    // which also keeps the modulo and the step below from being zero.
    int64_t period = static_cast<int64_t>(trail.m_thickness / 100) * times;
    if (period < 2) period = 15;
    const int64_t band = 3 * static_cast<int64_t>(times);
    for (int64_t i = 0; i < r.h; ++i) {
      uint8_t* row = view.ptr<uint8_t>(static_cast<int>(r.y + i));
      // The start moves one pixel left with each row, so the bands slant at 45 degrees. The end
      // test lets through only bands that fit whole inside the rectangle.
      for (int64_t v = period + r.x - (i % period); v + band < r.x + r.w - 1; v += period) {
        for (int64_t x = std::max<int64_t>(v, 0); x < std::min<int64_t>(v + band, view.cols); ++x) {
          if (!keepsUnderHatch(row[x])) row[x] = 0;
        }
      }
    }
    return;
  }
  // The type number itself carries the colours: digits 2 to 4 are the paper and digits 5 to 7 the
  // ink. A type 1201000 would give paper 201 and ink 0.
  const std::string style = std::to_string(trail.m_trailType);
  const uint8_t paper = static_cast<uint8_t>(styleGray(style, 1));
  const uint8_t ink = static_cast<uint8_t>(styleGray(style, 4));
  for (int64_t i = 0; i < r.h; ++i) {
    uint8_t* row = view.ptr<uint8_t>(static_cast<int>(r.y + i)) + r.x;
    // Anything but pure white becomes ink, so existing grays are flattened. Painting the same
    // title twice over one image would turn a paper other than 255 into ink, which is why a redraw
    // has to start from a white layer.
    for (int64_t x = 0; x < r.w; ++x) row[x] = row[x] == 255 ? paper : ink;
  }
}

}  // namespace

void draw_title_trail(CIMAGE* image, cv::Mat& view, TrailContainer& trail, cv::Point offset) {
  if (!isGrayView(view, "draw_title_trail")) return;
  paintTitle(image, view, trail, offset);
  generate_trail_contours_on_page_locked(trail, view.cols, view.rows);
}

bool draw_link_trail(CIMAGE* image, cv::Mat& view, TrailContainer& trail, cv::Point offset) {
  if (!isGrayView(view, "draw_link_trail")) return false;
  const int times = get_draw_times(image);
  const WideRect r = shadowRect(trail, offset);
  // A type with no frame style draws nothing here but still gets its icon below.
  drawLinkFrame(view, r, linkFrameOf(trail.m_trailType), times);

  cv::Mat icon;
  mat_to_graymat(link_icon_image(times), icon);
  int64_t px = 0, py = 0;
  if (times <= trail.m_factorResize) {
    // The 50 * times step exceeds the 42 * times icon, which leaves a margin of 8 * times at draw
    // times 1, 2 and 4. With a right edge of 500 at times 1 the icon covers columns 450 to 491.
    px = r.x + r.w - 50 * static_cast<int64_t>(times);
    py = r.y + r.h - 50 * static_cast<int64_t>(times);
  } else {
    // The image is enlarged more than the stroke's own factor, so the icon shrinks by the ratio
    // and sits flush in the corner: a ratio of 0.5 turns 84 pixels into 42.
    const double f = trail.m_factorResize / times;
    const int side = static_cast<int>(std::lround(icon.cols * f));
    cv::Mat scaled;
    if (side >= 1 && std::isfinite(f)) cv::resize(icon, scaled, cv::Size(side, side), 0, 0, cv::INTER_LINEAR);
    icon = scaled;
    px = r.x + r.w - icon.cols;
    py = r.y + r.h - icon.rows;
  }
  // The 64-bit position must fit an int before the casts in the next condition. On failure the
  // frame is already painted, but the contours are not generated.
  const bool onPage = px > INT_MIN && px < INT_MAX && py > INT_MIN && py < INT_MAX;
  if (!onPage || !copy_mat(icon, view, cv::Rect(static_cast<int>(px), static_cast<int>(py), icon.cols, icon.rows))) {
    LOG(ERROR) << "copy_mat failed";
    return false;
  }
  generate_trail_contours_on_page_locked(trail, view.cols, view.rows);
  return true;
}

// ---- Single strokes and new shadow strokes ----------------------------------------

namespace {

// Places a picture link's run-length coded thumbnail (decoded at its original
// rectangle's size) scaled into its rectangle moved by `offset`; only the
// thumbnail's non-white pixels land.
void drawPictureLink(CIMAGE* image, TrailContainer& trail, cv::Point offset) {
  const cv::Rect rect = parse_shadowtrail_rect(trail);
  const cv::Rect ori = parse_shadowtrail_rectori(trail);
  std::string& coded = trail.m_linkImageString;
  if (coded.size() > static_cast<size_t>(INT_MAX)) {
    LOG(ERROR) << "get_uncompress_data_len error";
    return;
  }
  unsigned char* src = reinterpret_cast<unsigned char*>(coded.data());
  const int srcLen = static_cast<int>(coded.size());
  int len = 0;
  // Sums the run lengths without decoding, so the buffer can be sized and checked before anything
  // is written to it.
  if (!get_uncompress_data_len(len, src, srcLen) || len < 1) {
    LOG(ERROR) << "get_uncompress_data_len error";
    return;
  }
  // Only a buffer of exactly the original rectangle's pixels is a picture.
  if (ori.width < 1 || ori.height < 1 || static_cast<int64_t>(ori.width) * ori.height != len) {
    LOG(ERROR) << "draw_line_process: picture link buffer of " << len << " bytes does not fit its rectangle "
               << ori;
    return;
  }
  if (rect.width < 1 || rect.height < 1) {
    LOG(ERROR) << "draw_line_process: picture link rectangle " << rect << " is empty";
    return;
  }
  // The thumbnail is decoded whole and scaled to the whole rectangle before
  // it is clipped.
  if (!picture_size_fits(rect.size()) || !picture_size_fits(ori.size())) {
    LOG(ERROR) << "draw_line_process: picture link rectangle out of range " << rect << " from " << ori;
    return;
  }
  unsigned char* pixels = static_cast<unsigned char*>(malloc(static_cast<size_t>(len)));
  if (pixels == nullptr) {
    LOG(ERROR) << "malloc error";
    return;
  }
  if (!uncompress_data_by_rle(pixels, len, src, srcLen)) {
    LOG(ERROR) << "uncompress_data_by_rle error";
    free_pointer(pixels);
    return;
  }
  cv::Mat scaled;
  // The cv::Mat only wraps the malloc buffer and does not own it. The buffer must outlive the
  // resize, which writes its result to memory of its own.
  cv::resize(cv::Mat(ori.height, ori.width, CV_8UC1, pixels), scaled, rect.size(), 0, 0, cv::INTER_AREA);
  free_pointer(pixels);
  cv::Mat view = cimage2Mat(image);
  const int64_t x = static_cast<int64_t>(rect.x) + offset.x, y = static_cast<int64_t>(rect.y) + offset.y;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(view.cols, x + rect.width), y1 = std::min<int64_t>(view.rows, y + rect.height);
  if (x1 - x0 < 1 || y1 - y0 < 1) return;
  for (int64_t row = y0; row < y1; ++row) {
    // The source starts as many columns in as were clipped on the left: x = -10 gives x0 = 0 and
    // starts at column 10 of the thumbnail. Rows are shifted the same way.
    const uint8_t* in = scaled.ptr<uint8_t>(static_cast<int>(row - y)) + (x0 - x);
    uint8_t* out = view.ptr<uint8_t>(static_cast<int>(row)) + x0;
    for (int64_t c = 0; c < x1 - x0; ++c) {
      if (in[c] != 255) out[c] = in[c];
    }
  }
}

// Whether the stroke is left undrawn by the page redraw.
bool skippedByRedraw(const TrailContainer& trail, int layer) {
  const int pen = trail.penType;
  // Pens 3, 4 and 9, strokes with a negative status and strokes of another layer are left out.
  if (pen == 3 || pen == 4 || pen == 9 || trail.m_trailStatus < 0 || trail.layer != layer) return true;
  if (trail.penColor != 255) return false;
  // Among strokes of colour 255 only these pens are left out; other pens with that colour are
  // still drawn.
  return pen == 1 || pen == 16 || (pen == 0 && trail.preNum == -3 && trail.trailNum == -3);
}

// The members refer to the caller's variables, so what closeBatch changes is seen by the next
// stroke. A Batch must not outlive those variables.
struct Batch {
  int& blendMode;
  int& colour;
  int& penType;
  int& drawVersion;
  bool& pending;
  std::vector<FlagRect>& writeList;
};

// Resolves the strokes waiting in the context's packed render image. Waiting
// strokes are resolved whatever their colour: the halftone inks have negative
// codes, and strokes left in the render image would land with the next run.
void closeBatch(DRAW_PARA& para, cv::Mat& view, Batch& b, bool blend) {
  if (!b.pending) return;
  // Uses the colour and pen of the strokes that are waiting, so a caller must close the batch
  // before it overwrites them with those of the next stroke.
  resizeAndClear4X4bitImage1_4("DRAW_LINE", para, view, b.colour, b.penType, true, blend, true);
  b.pending = false;
}

void drawTextBox(CIMAGE* image, TrailContainer& trail, cv::Point offset) {
  QV_TIMER timer;
  {
    // The inner block destroys the caller before the time is logged, so its teardown is counted
    // too.
    QvjavaCaller caller;
    caller.drawTextBoxOnCimageByAndroid(image, trail, offset);
  }
  LOG(INFO) << "drawTextBoxOnCimageByAndroid cost time:" << timer.duration();
  generate_trail_contours_on_page_locked(trail, image->width, image->height);
}

void drawPicture(TrailContainer& trail, cv::Mat& view, cv::Point offset) {
  // The stored picture is decoded from PNG text on every draw; a failed copy is logged and the
  // redraw goes on.
  const BitmapInfo picture = parse_shadow_bitmapinfo_for_draw(trail);
  const cv::Mat decoded = gray_pngstring_to_mat(picture.resize_bitmap);
  const int64_t x = static_cast<int64_t>(picture.rect.x) + offset.x, y = static_cast<int64_t>(picture.rect.y) + offset.y;
  const bool placeable = x > INT_MIN && x < INT_MAX && y > INT_MIN && y < INT_MAX;
  if (!placeable ||
      !copy_mat(decoded, view,
                cv::Rect(static_cast<int>(x), static_cast<int>(y), picture.rect.width, picture.rect.height))) {
    LOG(ERROR) << "copy_mat failed";
  }
}

void drawLink(CIMAGE* image, cv::Mat& view, TrailContainer& trail, cv::Point offset) {
  // The text goes down first, so the frame and the icon land on top of it.
  if (is_text_linktrail(trail)) {
    QvjavaCaller caller;
    caller.drawTextOnCimageByAndroid(image, trail, offset);
  }
  if (!draw_link_trail(image, view, trail, offset)) LOG(ERROR) << "draw_link_trail error";
}

}  // namespace

bool write_lists_differ(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b) {
  if (a.size() != b.size()) return true;
  // Compared in order: the same areas listed in another sequence count as different, which costs
  // an extra batch but does not change what a batch may hold.
  for (size_t i = 0; i < a.size(); ++i) {
    const FlagRect &p = a[i], &q = b[i];
    if (p.x != q.x || p.y != q.y || p.width != q.width || p.height != q.height || p.flag != q.flag ||
        p.coorOrigin != q.coorOrigin) {
      return true;
    }
  }
  return false;
}

// Draws one stroke of a replay. The reference parameters from blendMode to writeList describe the
// run of pen strokes in progress and must be handed on unchanged from call to call. A stroke that
// differs from that run closes it first, and closeAtEnd resolves whatever still waits after this
// one.
void draw_line_process(DRAW_PARA& para, CIMAGE* image, TrailContainer& trail, std::string layerName, cv::Rect* clip,
                       cv::Point offset, bool /*flag*/, int& blendMode, int& colour, int& penType, int& drawVersion,
                       bool& pending, std::vector<FlagRect>& writeList, bool closeAtEnd, bool blend) {
  cv::Mat view = cimage2Mat(image);
  if (view.empty() || view.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 10) << "draw_line_process: no 8-bit layer image";
    return;
  }
  Batch batch{blendMode, colour, penType, drawVersion, pending, writeList};
  const int strokeBlend = getColorBlendMode(trail.penType, trail.penColor);
  // A skipped stroke leaves the run's state alone, so like strokes on either side of it can still
  // share a batch.
  if (!skippedByRedraw(trail, convert_layer(layerName))) {
    const bool picturelink = is_png_linktrail(trail), textbox = is_textboxtrail(trail),
               picture = is_bitmaptrail(trail), title = is_titletrail(trail), link = is_linktrail(trail);
    if (picturelink || textbox || picture || title || link) {
      // A drawn shadow stroke ends the run; version 1 never batches, so the
      // next pen stroke starts a fresh one.
      if ((colour >= 0 || pending) && is_antialiasing_trail_version(drawVersion)) {
        closeBatch(para, view, batch, blend);
        blendMode = strokeBlend;
        colour = trail.penColor;
        penType = trail.penType;
        drawVersion = 1;
        writeList.clear();
      }
    }
    // A stroke may satisfy more than one of these tests, so the order matters: a picture link is
    // handled before the general link branch.
    if (picturelink) {
      drawPictureLink(image, trail, offset);
    } else if (textbox) {
      drawTextBox(image, trail, offset);
    } else if (picture) {
      drawPicture(trail, view, offset);
    } else if (title) {
      draw_title_trail(image, view, trail, offset);
    } else if (link) {
      drawLink(image, view, trail, offset);
    } else {
      // A batch is resolved with one colour and one pen, so a change of blend, colour, pen,
      // version or blocked areas ends it before the new stroke is added.
      if (is_antialiasing_trail_version(drawVersion) &&
          (strokeBlend != blendMode || trail.penColor != colour || trail.penType != penType ||
           trail.m_drawVersion != drawVersion || write_lists_differ(trail.disableAreaList, writeList))) {
        closeBatch(para, view, batch, blend);
      }
      if (offset == cv::Point(0, 0)) {
        // Set only for antialiasing versions; strokes of other versions leave nothing for
        // closeBatch to resolve.
        if (is_antialiasing_trail_version(trail.m_drawVersion)) pending = true;
        const int scale = is_fivestar_trail(trail) ? 1 : get_draw_times(image);
        draw_line_with_write_list(para, image, trail, {}, false, scale, clip, trail.m_drawVersion, offset);
      } else {
        // A shifted copy, so the stored stroke keeps its outline and flags;
        // it is drawn and mapped on its own, right away, after the batch
        // before it is closed.
        closeBatch(para, view, batch, blend);
        TrailContainer shifted = trail;
        // redrawTrails turns this flag off for the whole replay. It is put back after the shifted
        // stroke so that later strokes can gather again.
        const bool deferring = para.mapEachTrailToDst;
        para.mapEachTrailToDst = true;
        draw_line_with_write_list(para, image, shifted, {}, false, 1, clip, shifted.m_drawVersion, offset);
        para.mapEachTrailToDst = deferring;
      }
      // Updated after drawing, because the comparison above needs the values of the stroke before.
      blendMode = strokeBlend;
      colour = trail.penColor;
      penType = trail.penType;
      drawVersion = trail.m_drawVersion;
      writeList = trail.disableAreaList;
    }
  }
  // Outside the skip test on purpose: when the last stroke is one that is left out, the strokes
  // waiting before it must still reach the image.
  if (closeAtEnd && is_antialiasing_trail_version(drawVersion) && pending) {
    closeBatch(para, view, batch, blend);
  }
}

void redrawTrails(CIMAGE* image, std::vector<TrailContainer>& trails, std::string layerName, cv::Rect* clip,
                  cv::Point offset, bool flag, bool blend) {
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  QV_TIMER timer;
  // Kept between calls and shared by all of them, so it may be touched only under the lock taken
  // above.
  static DRAW_PARA redrawPara;
  redrawPara.mapEachTrailToDst = false;
  // Returns before the white fill, so the background layer's image is left as it is.
  if (layerName == "BGLAYER") return;
  if (image == nullptr || image->p == nullptr || image->width < 1 || image->height < 1) {
    LOG(ERROR) << "redrawTrails: no layer image";
    return;
  }
  // Done even for an empty stroke list, so a redraw without strokes yields a blank layer.
  setCimageValue(image, 255);

  int blendMode = -1, colour = -1, penType = -1, drawVersion = 1;
  bool pending = false;
  std::vector<FlagRect> writeList;
  if (!trails.empty()) {
    // Seeding the state from the first stroke keeps it from looking like a change of run when it
    // is a pen stroke drawn first.
    const TrailContainer& first = trails.front();
    penType = first.penType;
    colour = first.penColor;
    blendMode = getColorBlendMode(first.penType, first.penColor);
    drawVersion = first.m_drawVersion;
    writeList = first.disableAreaList;
  }
  // Later passes paint over earlier ones: pen 13 lies lowest, then pictures, then text boxes, then
  // everything else. Within a pass the stored order holds.
  auto passOf = [](const TrailContainer& t) {
    if (t.penType == 13) return 0;
    if (is_bitmaptrail(t)) return 1;
    if (is_textboxtrail(t)) return 2;
    return 3;
  };
  // Wraps to the largest value for an empty list; the loops do not run then, and the test after
  // them checks for empty first.
  const size_t last = trails.size() - 1;
  for (int pass = 0; pass < 4; ++pass) {
    for (size_t i = 0; i < trails.size(); ++i) {
      if (passOf(trails[i]) != pass) continue;
      // Pictures and text boxes close right after each stroke. Other passes close only at the last
      // stored stroke, so a run may go on from one pen stroke to the next.
      const bool closeAtEnd = pass == 1 || pass == 2 || i == last;
      draw_line_process(redrawPara, image, trails[i], layerName, clip, offset, flag, blendMode, colour, penType,
                        drawVersion, pending, writeList, closeAtEnd, blend);
    }
  }
  // When the last stored stroke belongs to an earlier pass, the final pass never meets `last` and
  // its batch is still open. For a pen stroke stored before a picture, the picture closes in pass
  // 1, the pen stroke is drawn in pass 3 and is resolved here.
  if (!trails.empty() && passOf(trails[last]) != 3 && pending) {
    cv::Mat view = cimage2Mat(image);
    Batch batch{blendMode, colour, penType, drawVersion, pending, writeList};
    closeBatch(redrawPara, view, batch, blend);
  }
  LOG(INFO) << "redrawTrails cost time:" << timer.duration();
}

// Draws a single stroke directly with G_DRAW_PARA and no batch state. It takes REDRAW_MUTEX
// itself, so a caller must not hold it. The mode, the clip and the flag have no effect.
void draw_line_hw(CIMAGE* image, TrailContainer& trail, int /*mode*/, cv::Rect* /*clip*/, cv::Point offset,
                  bool /*flag*/) {
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  G_DRAW_PARA.sparseConFlag = false;
  // Set again on every call, since the shared context keeps the value of the stroke before;
  // geometry strokes use 0.
  G_DRAW_PARA.sparseConDistance = is_geometrytrail(trail) ? 0.0f : 0.2f;
  cv::Mat view = cimage2Mat(image);
  if (view.empty() || view.type() != CV_8UC1) {
    LOG(ERROR) << "draw_line_hw: no layer image";
    return;
  }
  // Only the contours are made here. The box's pixels have to be drawn by the caller, as
  // draw_shadow_trail does beforehand.
  if (is_textboxtrail(trail)) {
    generate_trail_contours_on_page_locked(trail, image->width, image->height);
  } else if (is_bitmaptrail(trail)) {
    drawPicture(trail, view, cv::Point(0, 0));
  } else if (is_titletrail(trail)) {
    draw_title_trail(image, view, trail, offset);
  } else if (is_linktrail(trail)) {
    drawLink(image, view, trail, offset);
  } else {
    draw_line_with_write_list(G_DRAW_PARA, image, trail, {}, false, 1, nullptr, trail.m_drawVersion, cv::Point(0, 0));
  }
}

// Kind 0 makes a title, 1 a link, 2 a plain text box and 3 a quote box. A missing context, an
// unknown kind or no free stroke number returns false before the page is changed; a missing main
// layer does not, and the stroke is then stored undrawn.
bool draw_shadow_trail(QvCommon* common, int pageNum, int style, int titleLevel, cv::Rect rect, int kind,
                       SHADOW_INFO info, int thickness, double resizeFactor) {
  if (common == nullptr) {
    LOG(ERROR) << "draw_shadow_trail: no note context";
    return false;
  }
  if (kind < 0 || kind > 3) {
    LOG(ERROR) << "not support style shadow:" << kind;
    return false;
  }
  int number = 0;
  // The number comes from the strokes already on the page, so nothing may be appended to
  // PAGETRAILS between this call and the push at the end.
  if (!next_trailnuminpage(common->PAGETRAILS, number)) return false;
  TrailContainer trail;
  // A title ignores the thickness passed in. 1500 and 2000 become hatch periods of 15 and 20
  // pixels at draw time 1.
  trail.m_thickness = kind == 0 ? (MACHINETYPE == 2 || MACHINETYPE == 4 ? 2000 : 1500) : thickness;
  const int rotation = common->ROTATION_TYPE;
  const std::string machineName = convert_machine_type(MACHINETYPE);
  const int maxX = get_real_maxx_by_rotation(MACHINETYPE, rotation);
  const int maxY = get_real_maxy_by_rotation(MACHINETYPE, rotation);
  // The sides are reduced by one so that the far corner is the last pixel inside: x = 10 with
  // width 100 ends at 109, the same value stored in downRightPointX below.
  const cv::Rect r = get_rup0rect_by_lup0rect(cv::Rect(rect.x, rect.y, rect.width - 1, rect.height - 1), maxX, maxY,
                                              rotation, machineName);
  trail.pageNum = pageNum;
  trail.maxX = maxX;
  trail.maxY = maxY;
  trail.m_trailNumInPage = number;
  trail.rrd.predictName = padding_zero_page(titleLevel, false);
  trail.m_linkInfo = serialize_shadowinfo(info);
  trail.m_factorResize = resizeFactor;
  trail.m_drawVersion = common->DRAWVERSION;
  trail.penType = trail.penColor = trail.trailNum = trail.flagSpecial = trail.preNum = trail.layer = 0;
  trail.rrd.upLeftPointX = rect.x;
  trail.rrd.upLeftPointY = rect.y;
  trail.rrd.downRightPointX = rect.x + rect.width - 1;
  trail.rrd.downRightPointY = rect.y + rect.height - 1;

  const cv::Point far(r.x + r.width, r.y + r.height);
  // A closed path: it starts and ends at the far corner, so four corners take five points. A title
  // stores just two opposite corners instead.
  const std::vector<cv::Point> frame = {far, cv::Point(far.x, r.y), r.tl(), cv::Point(r.x, far.y), far};
  if (kind == 0) {
    trail.m_copy = 400;
    const int converted = convert_title_style(style);
    // A style that does not convert to a title type falls back to the hatched title rather than
    // failing; links fall back to their first type in the same way.
    trail.m_trailType = is_titletrail(converted) ? converted : TRAIL_TYPE_TITLE_MIN;
    trail.m_points = {r.tl(), far};
  } else if (kind == 1) {
    trail.m_copy = 500;
    trail.m_trailType = is_linktype(style) ? style : TRAIL_TYPE_LINK_MIN;
    trail.m_points = frame;
  } else {
    trail.m_copy = 30;
    trail.m_trailType = kind == 2 ? TRAIL_TYPE_TEXTBOX_PLAIN : TRAIL_TYPE_TEXTBOX_QUOTE_DIGEST;
    trail.m_points = frame;
  }
  const size_t n = trail.m_points.size();
  // Pressures, angles and draw flags run parallel to m_points and need one entry per point, so
  // they are sized only after the points are set.
  trail.pressures.assign(n, 0);
  trail.angles.assign(n, kelvoPoint{0, 0});
  trail.flagDraw.assign(n, true);
  LOG(INFO) << "points rup0 rect:" << getPointsRect(trail.m_points)
            << " lup0 rect:" << get_points_rect(trail, rotation, machineName);

  if (!is_text_linktrail(trail)) {
    trail.m_controlNums.clear();
    // Records which selected strokes the shadow belongs to by their number in the page. Text links
    // are left out of this.
    for (const TrailContainer& selected : common->REGIONALTRAILS) trail.m_controlNums.push_back(selected.m_trailNumInPage);
  }
  CIMAGE* main = common->MAINLAYERCIMAGE;
  // Drawing takes the stroke by reference and may add to it, such as its contours, so the drawn
  // copy is the one stored below.
  TrailContainer drawn = trail;
  if (main == nullptr) {
    LOG(ERROR) << "draw_shadow_trail: no MAINLAYER image, the stroke is kept undrawn";
  } else {
    // Runs before draw_line_hw and outside its lock. For a text box this is where the pixels come
    // from, since draw_line_hw adds only the contours.
    if (is_text_linktrail(drawn) || is_textboxtrail(drawn)) {
      QvjavaCaller caller;
      if (is_text_linktrail(drawn)) {
        caller.drawTextOnCimageByAndroid(main, drawn, cv::Point(0, 0));
      } else {
        caller.drawTextBoxOnCimageByAndroid(main, drawn, cv::Point(0, 0));
      }
    }
    draw_line_hw(main, drawn, 0, nullptr, cv::Point(0, 0), false);
  }
  common->PAGETRAILS.push_back(drawn);
  return true;
}
