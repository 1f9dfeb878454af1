// One page of one file against one page of another over the nine compare
// categories, the keyword category alone, the external-link text of a page
// and the equality of two shadow attribute records.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "../qv_file_load_internal.h"
#include "qv_file_conflict_internal.h"

namespace {

// The categories that are decided from the strokes of a page. A single enabled bit of this group
// is enough to have the strokes loaded.
constexpr uint64_t kStrokeCategories = COMPARE_TRAILS | COMPARE_LINK | COMPARE_TEXTBOX | COMPARE_DIGEST;
// Every category that reads the page module (all but TITLE and KEYWORD).
constexpr uint64_t kPageModuleCategories = 0x1AF;
// The nine category bits, 0 to 8; callers' masks are cut down to these, so higher bits have no
// effect on a comparison.
constexpr uint64_t kAllCategories = 0x1FF;

// The stroke's bounding corners (kept in its recognition record), inclusive.
cv::Rect strokeRect(const TrailContainer& t) {
  // Both corners belong to the stroke, hence the + 1: x from 10 to 19 gives a width of 10, and a
  // single point gives 1 by 1 instead of an empty rectangle.
  const RecogResultData& r = t.rrd;
  return cv::Rect(r.upLeftPointX, r.upLeftPointY, r.downRightPointX - r.upLeftPointX + 1,
                  r.downRightPointY - r.upLeftPointY + 1);
}

// Decides from attributes, the number of points and the bounding rectangle; the coordinates of the
// points are not compared. The rectangle test gets a tolerance of 10, so a small shift alone does
// not make two strokes different.
bool strokesEqual(const TrailContainer& a, const TrailContainer& b) {
  return a.m_trailNumInPage == b.m_trailNumInPage && a.penType == b.penType && a.penColor == b.penColor &&
         a.m_points.size() == b.m_points.size() && a.m_trailStatus == b.m_trailStatus &&
         a.m_trailType == b.m_trailType && a.m_drawVersion == b.m_drawVersion && a.m_controlNums == b.m_controlNums &&
         is_rects_approx_equal(strokeRect(a), strokeRect(b), 10);
}

// An empty hash and "0" both mean that there is none, so a page with one and a page with the other
// compare equal when their style names match.
std::string templateKey(const Pagefeature& page) {
  if (page.PAGESTYLEMD5.empty() || page.PAGESTYLEMD5 == "0") return page.PAGESTYLE;
  return page.PAGESTYLE + page.PAGESTYLEMD5;
}

// Turns on just the parts that the enabled categories look at. A category that starts reading
// another page field needs its flag here, or it would be comparing values that were never
// requested.
PagefeatureReadFlag pageFlags(uint64_t mask) {
  PagefeatureReadFlag flags;
  if (mask & COMPARE_TEMPLATE) flags.pagestyle = flags.pagestylemd5 = true;
  if (mask & kStrokeCategories) flags.totalpath = flags.totalpath_trails = true;
  if (mask & COMPARE_LAYER) flags.layerinfo = true;
  if (mask & COMPARE_EXTERNAL_LINK) flags.externallinkinfo = true;
  return flags;
}

// An entry whose text is not a number becomes site 0 rather than being dropped. The list keeps its
// length and positions, and readModule then refuses the 0, which makes the comparison fail instead
// of pairing the wrong titles.
std::vector<int> sitesOf(const std::vector<ModuleItem>& items) {
  std::vector<int> sites;
  sites.reserve(items.size());
  for (const ModuleItem& item : items) {
    int site = 0;
    if (!parse_leading_int(item.value, site)) site = 0;
    sites.push_back(site);
  }
  return sites;
}

bool readModule(qv_load::ReadStream& in, const std::string& path, int site, std::vector<ModuleItem>& items) {
  // A failed read closes the stream; it is opened again for the next module.
  if (!in.isOpen() && !in.open(path)) return false;
  return site > 0 && read_moduleitem_from_file(in.fp(), items, site);
}

void closeLogged(qv_load::ReadStream& in) {
  if (in.isOpen() && !in.close()) LOG(ERROR) << "fclose error";
}

// The return value says whether the titles could be read, `differ` what was found. `differ` is
// written only when a difference is seen, so the caller has to set it to false first.
bool titlesDiffer(const std::string& file1, int page1, const std::string& file2, int page2,
                  const qv_conflict::AnnotationTable& table1, const qv_conflict::AnnotationTable& table2,
                  bool& differ) {
  const std::vector<int> sites1 = sitesOf(table1.entries("TITLE_" + padding_zero_page(page1, false)));
  const std::vector<int> sites2 = sitesOf(table2.entries("TITLE_" + padding_zero_page(page2, false)));
  if (sites1.empty() && sites2.empty()) return true;
  // Unequal counts settle the matter without opening either file.
  if (sites1.size() != sites2.size()) {
    differ = true;
    return true;
  }
  qv_load::ReadStream in1, in2;
  if (!in1.open(file1) || !in2.open(file2)) return false;
  bool ok = true;
  // Titles are paired by their place in the sorted entries, and the loop ends at the first
  // difference or failure. Both ways out use break, so the streams are still closed below.
  for (size_t k = 0; k < sites1.size() && ok; ++k) {
    std::vector<ModuleItem> items1, items2;
    Titlefeature t1, t2;
    if (!readModule(in1, file1, sites1[k], items1) || !readModule(in2, file2, sites2[k], items2) ||
        t1.set_titlefeature(items1, file1, false) != QV_SUCCESS ||
        t2.set_titlefeature(items2, file2, false) != QV_SUCCESS) {
      ok = false;
      break;
    }
    // A rectangle text that is not four numbers reads as (0, 0, 0, 0).
    if (!is_rects_approx_equal(string_to_rect(t1.TITLERECT), string_to_rect(t2.TITLERECT), 4) ||
        !is_rects_approx_equal(string_to_rect(t1.TITLERECTORI), string_to_rect(t2.TITLERECTORI), 4) ||
        t1.TITLESTYLE != t2.TITLESTYLE) {
      differ = true;
      break;
    }
  }
  closeLogged(in1);
  closeLogged(in2);
  return ok;
}

void logLayerDiff(const std::string& a, const std::string& b, int page1, int page2) {
  // Finds the first position where the texts differ. If one is the beginning of the other, this is
  // the length of the shorter one.
  size_t i = 0;
  const size_t shorter = std::min(a.size(), b.size());
  while (i < shorter && a[i] == b[i]) ++i;
  // The excerpt starts 40 characters before the difference, or at 0 when there are fewer. A
  // difference at 100 gives a start of 60 and, with 120 characters, shows positions 60 to 179.
  const size_t s = i < 40 ? 0 : i - 40;
  // The test against the size gives an empty piece for a start at the end of the text, as happens
  // when one LAYERINFO is empty.
  auto piece = [](const std::string& t, size_t from, size_t n) { return from < t.size() ? t.substr(from, n) : ""; };
  LOG(WARNING) << "layerinfo diff detected page1=" << page1 << " page2=" << page2 << " len1=" << a.size()
               << " len2=" << b.size() << " first_diff_pos=" << i << " diff_ctx_start=" << s << " diff_ctx1=\""
               << piece(a, s, 120) << "\" diff_ctx2=\"" << piece(b, s, 120) << "\" preview1=\"" << piece(a, 0, 200)
               << "\" preview2=\"" << piece(b, 0, 200) << "\"";
}

// Takes the lists by value because delete_trails changes them; the page features of the caller
// keep their strokes. Bits are added to `diff`, never cleared.
void compareStrokes(std::vector<TrailContainer> s1, std::vector<TrailContainer> s2, uint64_t mask, uint64_t& diff) {
  delete_trails(s1, true);
  delete_trails(s2, true);
  // A different count is already a TRAILS difference, and the loop below then skips the
  // stroke-by-stroke test for it.
  if ((mask & COMPARE_TRAILS) && s1.size() != s2.size()) diff |= COMPARE_TRAILS;
  const bool shadows = (mask & (COMPARE_LINK | COMPARE_TEXTBOX | COMPARE_DIGEST)) != 0;
  // Strokes are paired by position and the loop covers the shorter list: 5 strokes against 3 give
  // three pairs.
  const size_t n = std::min(s1.size(), s2.size());
  for (size_t j = 0; j < n; ++j) {
    TrailContainer& a = s1[j];
    TrailContainer& b = s2[j];
    if ((mask & COMPARE_TRAILS) && !(diff & COMPARE_TRAILS) && !strokesEqual(a, b)) diff |= COMPARE_TRAILS;
    if (!shadows) continue;
    // One side being a link or text box is enough, so a stroke that has changed its kind is still
    // looked at.
    const bool link = is_linktype(a.m_trailType) || is_linktype(b.m_trailType);
    const bool textbox = is_textboxtrail(a.m_trailType) || is_textboxtrail(b.m_trailType);
    if (!link && !textbox) continue;
    SHADOW_INFO ia, ib;
    // If either record cannot be parsed, `same` is false, and the pair counts as different in the
    // enabled categories that apply to it rather than failing the page.
    const bool parsed = parse_trail_shadowinfo(a, ia) && parse_trail_shadowinfo(b, ib);
    const bool same = parsed && shadow_info_equal(ia, ib);
    if ((mask & COMPARE_LINK) && link && !same) diff |= COMPARE_LINK;
    if ((mask & COMPARE_TEXTBOX) && textbox && !same) diff |= COMPARE_TEXTBOX;
    // DIGEST looks at the digest text alone. shadow_info_equal includes that text too, so a
    // changed digest sets TEXTBOX as well when both categories are enabled.
    if ((mask & COMPARE_DIGEST) && textbox && !(parsed && ia.digest_text == ib.digest_text)) diff |= COMPARE_DIGEST;
  }
}

}  // namespace

// The two rectangles may differ within a tolerance of 4; every other field listed has to match
// exactly. A new field that matters for links or text boxes has to be added here to be noticed.
bool shadow_info_equal(const SHADOW_INFO& a, const SHADOW_INFO& b) {
  return a.link_type == b.link_type && a.link_inout == b.link_inout && a.style == b.style &&
         a.link_timestamp == b.link_timestamp && is_rects_approx_equal(a.rect, b.rect, 4) &&
         is_rects_approx_equal(a.rect_ori, b.rect_ori, 4) && a.file_path == b.file_path && a.file_id == b.file_id &&
         a.page_id == b.page_id && a.obj_page == b.obj_page && a.font_size == b.font_size &&
         a.font_path == b.font_path && a.full_text == b.full_text && a.show_text == b.show_text &&
         a.line_height == b.line_height && a.anti == b.anti && a.bold == b.bold && a.italic == b.italic &&
         a.digest_text == b.digest_text;
}

// The block is a four-byte length followed by that many bytes of text. An empty result stands for
// no link as well as for a failed read, so callers cannot tell these apart.
std::string read_external_linkinfo_block(const std::string& path, int site) {
  if (site <= 0) return std::string();
  qv_load::ReadStream in;
  if (!in.openLogged(path)) return std::string();
  const int64_t size = qv_stream_size(in.fp());
  // The four length bytes have to lie inside the file. The sum is made in 64 bits so that a site
  // near the top of the int range cannot overflow.
  if (size < static_cast<int64_t>(site) + 4) {
    LOG(ERROR) << "ExternalLinkInfo site error" << errno << "errmsg:" << strerror(errno);
    return std::string();
  }
  if (fseek(in.fp(), site, SEEK_SET) != 0) {
    qv_load::logErrno("fseek failed-----errno:", "errmsg:");
    return std::string();
  }
  uint32_t length = 0;
  if (!read_u32_from_stream(in.fp(), length)) {
    qv_load::logErrno("read ExternalLinkInfo len error-----errno:", ",errmsg:");
    return std::string();
  }
  // Read as signed, so a stored value of 2^31 or more turns negative and is refused with 0. For
  // site 100 and length 50 the file must have at least 154 bytes.
  const int32_t signedLength = static_cast<int32_t>(length);
  // The stored length is checked against the file before the buffer is made.
  if (signedLength <= 0 || static_cast<int64_t>(site) + 4 + signedLength > size) return std::string();
  std::string text(static_cast<size_t>(signedLength), '\0');
  if (fread(&text[0], 1, text.size(), in.fp()) != text.size()) {
    qv_load::logErrno("read ExternalLinkInfo data error-----errno:", ",errmsg:");
    return std::string();
  }
  return text;
}

namespace qv_conflict {

// Groups the index entries by prefix plus four page characters: 10 characters for titles, 12 for
// keywords. A key beginning with TITLE_0012 goes to that group, and a key too short for its page
// part is left out. Sites are stored as text because ModuleItem holds strings; the readers parse
// them back.
AnnotationTable::AnnotationTable(Fileindex& index) {
  for (const ModuleQvIndexItem& entry : index.m_fileindex_modulesiis) {
    size_t length = 0;
    if (entry.key.compare(0, 6, "TITLE_") == 0) {
      length = 10;
    } else if (entry.key.compare(0, 8, "KEYWORD_") == 0) {
      length = 12;
    }
    if (length == 0 || entry.key.size() < length) continue;
    groups_[entry.key.substr(0, length)].push_back(ModuleItem{entry.key, std::to_string(entry.site)});
  }
  // Sorting gives both files the same order, which the comparisons need because they pair the k-th
  // entry of one page with the k-th of the other.
  for (auto& group : groups_) sort_moduleitem_asc(group.second);
}

// The prefix has to be as long as the group keys, with all four page characters. The reference
// points into the table, so the table must outlive it; an unknown prefix gives a shared empty
// list.
const std::vector<ModuleItem>& AnnotationTable::entries(const std::string& prefix) const {
  static const std::vector<ModuleItem> kNone;
  auto it = groups_.find(prefix);
  return it == groups_.end() ? kNone : it->second;
}

// Adds the KEYWORD bit to the mask and leaves the other bits alone, so it can follow other
// comparisons. False means that a keyword could not be read, not that the keywords differ.
bool compare_page_keywords_in(const std::string& file1, int page1, const std::string& file2, int page2,
                              const AnnotationTable& table1, const AnnotationTable& table2,
                              uint64_t& diff_mask_inout) {
  const std::vector<ModuleItem>& entries1 = table1.entries("KEYWORD_" + padding_zero_page(page1, false));
  const std::vector<ModuleItem>& entries2 = table2.entries("KEYWORD_" + padding_zero_page(page2, false));
  if (entries1.size() != entries2.size()) {
    diff_mask_inout |= COMPARE_KEYWORD;
    return true;
  }
  // The counts are equal here, so one test covers both pages, and pages without keywords cost no
  // file access.
  if (entries1.empty()) return true;
  qv_load::ReadStream in1, in2;
  if (!in1.open(file1) || !in2.open(file2)) return false;
  bool ok = true;
  for (size_t k = 0; k < entries1.size(); ++k) {
    // The page number is the four characters after the prefix; a key whose
    // characters there are not a number cannot be read as a keyword.
    int site1 = 0, site2 = 0, keyPage1 = 0, keyPage2 = 0;
    std::vector<ModuleItem> items1, items2;
    Keywordfeature k1, k2;
    // The checks run from left to right and stop at the first failure: sites and page numbers are
    // parsed before the modules are read, and the modules are read before they are interpreted.
    // Taking four characters at offset 8 is possible because the table keeps no keyword key
    // shorter than 12.
    if (!parse_leading_int(entries1[k].value, site1) || !parse_leading_int(entries2[k].value, site2) ||
        !parse_leading_int(entries1[k].key.substr(8, 4), keyPage1) ||
        !parse_leading_int(entries2[k].key.substr(8, 4), keyPage2) || !readModule(in1, file1, site1, items1) ||
        !readModule(in2, file2, site2, items2) || k1.set_keywordfeature(items1, file1, keyPage1) != QV_SUCCESS ||
        k2.set_keywordfeature(items2, file2, keyPage2) != QV_SUCCESS) {
      ok = false;
      break;
    }
    // The keyword texts alone decide, and one difference is enough for the bit, so the remaining
    // entries are not read.
    if (k1.KEYWORD != k2.KEYWORD) {
      diff_mask_inout |= COMPARE_KEYWORD;
      break;
    }
  }
  closeLogged(in1);
  closeLogged(in2);
  return ok;
}

// Returns false as soon as something needed cannot be read. The mask may then hold bits from
// categories already done, so use it only after a true result.
bool compare_page_pair_in(const std::string& file1, int page1, const std::string& file2, int page2,
                          uint64_t enabled_mask, uint64_t& diff_mask_out, QvfileLoad& loader, Fileindex& index1,
                          Fileindex& index2, const AnnotationTable& table1, const AnnotationTable& table2) {
  diff_mask_out = 0;
  const uint64_t mask = enabled_mask & kAllCategories;
  Pagefeature p1, p2;
  // TITLE and KEYWORD work from the annotation tables, so with just these enabled neither page
  // module is loaded and p1 and p2 stay at their defaults.
  if (mask & kPageModuleCategories) {
    PagefeatureReadFlag flags1 = pageFlags(mask);
    PagefeatureReadFlag flags2 = pageFlags(mask);
    if (loader.load_pagefeature(file1, p1, index1, page1, flags1) != QV_SUCCESS) return false;
    if (loader.load_pagefeature(file2, p2, index2, page2, flags2) != QV_SUCCESS) return false;
  }
  if (mask & kStrokeCategories) compareStrokes(p1.trails, p2.trails, mask, diff_mask_out);
  if (mask & COMPARE_TITLE) {
    bool differ = false;
    if (!titlesDiffer(file1, page1, file2, page2, table1, table2, differ)) return false;
    if (differ) diff_mask_out |= COMPARE_TITLE;
  }
  // EXTERNALLINKINFO is the site of the block, so the texts behind the sites are compared, not the
  // sites; the same link stored at different places is equal.
  if ((mask & COMPARE_EXTERNAL_LINK) && read_external_linkinfo_block(file1, p1.EXTERNALLINKINFO) !=
                                            read_external_linkinfo_block(file2, p2.EXTERNALLINKINFO)) {
    diff_mask_out |= COMPARE_EXTERNAL_LINK;
  }
  if ((mask & COMPARE_KEYWORD) &&
      !compare_page_keywords_in(file1, page1, file2, page2, table1, table2, diff_mask_out)) {
    return false;
  }
  if ((mask & COMPARE_TEMPLATE) && templateKey(p1) != templateKey(p2)) diff_mask_out |= COMPARE_TEMPLATE;
  // LAYERINFO is compared as raw text, so any change in its wording counts. The excerpt in the log
  // helps to see what changed.
  if ((mask & COMPARE_LAYER) && p1.LAYERINFO != p2.LAYERINFO) {
    diff_mask_out |= COMPARE_LAYER;
    logLayerDiff(p1.LAYERINFO, p2.LAYERINFO, page1, page2);
  }
  return true;
}

// For a page that has no partner: a bit here means that the page has something of that category,
// not that two contents were compared.
bool collect_single_page_diff_mask_in(const std::string& path, int page, Fileindex& index,
                                      const AnnotationTable& table, uint64_t mask, uint64_t& diff_mask_out) {
  diff_mask_out = 0;
  // Keywords are taken out because they can exist on both sides even when the page is real in one
  // file; the caller compares them separately.
  mask &= kAllCategories & ~static_cast<uint64_t>(COMPARE_KEYWORD);
  Pagefeature p;
  if (mask & kPageModuleCategories) {
    PagefeatureReadFlag flags = pageFlags(mask);
    if (QvfileLoad().load_pagefeature(path, p, index, page, flags) != QV_SUCCESS) return false;
  }
  if (mask & kStrokeCategories) {
    std::vector<TrailContainer> strokes = p.trails;
    // Done before the test for emptiness, so that strokes it removes do not count as content.
    delete_trails(strokes, true);
    if ((mask & COMPARE_TRAILS) && !strokes.empty()) diff_mask_out |= COMPARE_TRAILS;
    for (const TrailContainer& t : strokes) {
      if (is_linktype(t.m_trailType) && (mask & COMPARE_LINK)) diff_mask_out |= COMPARE_LINK;
      // A text box sets TEXTBOX and DIGEST together, each if enabled; its shadow record is not
      // parsed here.
      if (is_textboxtrail(t.m_trailType)) diff_mask_out |= mask & (COMPARE_TEXTBOX | COMPARE_DIGEST);
    }
  }
  // An entry in the index is enough; the title module itself is not read.
  if ((mask & COMPARE_TITLE) && !table.entries("TITLE_" + padding_zero_page(page, false)).empty()) {
    diff_mask_out |= COMPARE_TITLE;
  }
  if ((mask & COMPARE_EXTERNAL_LINK) && !read_external_linkinfo_block(path, p.EXTERNALLINKINFO).empty()) {
    diff_mask_out |= COMPARE_EXTERNAL_LINK;
  }
  if ((mask & COMPARE_TEMPLATE) && !templateKey(p).empty()) diff_mask_out |= COMPARE_TEMPLATE;
  if ((mask & COMPARE_LAYER) && !p.LAYERINFO.empty()) diff_mask_out |= COMPARE_LAYER;
  return true;
}

}  // namespace qv_conflict

// Builds both tables for this one call. Code that walks many pages should build them once and use
// the _in variant. The temporary tables live until the call has returned, which covers the
// references taken inside it.
bool compare_page_keywords(const std::string& file1, int page1, const std::string& file2, int page2,
                           Fileindex& index1, Fileindex& index2, uint64_t& diff_mask_inout) {
  return qv_conflict::compare_page_keywords_in(file1, page1, file2, page2, qv_conflict::AnnotationTable(index1),
                                               qv_conflict::AnnotationTable(index2), diff_mask_inout);
}

bool compare_page_pair(const std::string& file1, int page1, const std::string& file2, int page2,
                       uint64_t enabled_mask, uint64_t& diff_mask_out, QvfileLoad& loader, Fileindex& index1,
                       Fileindex& index2) {
  return qv_conflict::compare_page_pair_in(file1, page1, file2, page2, enabled_mask, diff_mask_out, loader, index1,
                                           index2, qv_conflict::AnnotationTable(index1),
                                           qv_conflict::AnnotationTable(index2));
}

bool collect_single_page_diff_mask(const std::string& path, int page, Fileindex& index, uint64_t mask,
                                   uint64_t& diff_mask_out) {
  return qv_conflict::collect_single_page_diff_mask_in(path, page, index, qv_conflict::AnnotationTable(index), mask,
                                                       diff_mask_out);
}

// Returns 0 for equal pages and also when an index or page cannot be read. A caller that has to
// tell these apart needs compare_page_pair, which reports failure separately.
uint64_t collect_page_diff_mask(const std::string& file1, int page1, const std::string& file2, int page2,
                                uint64_t enabled_mask) {
  QvfileLoad loader;
  Fileindex index1, index2;
  if (loader.load_fileindex(file1, index1) != QV_SUCCESS) return 0;
  if (loader.load_fileindex(file2, index2) != QV_SUCCESS) return 0;
  uint64_t mask = 0;
  if (!compare_page_pair(file1, page1, file2, page2, enabled_mask, mask, loader, index1, index2)) return 0;
  return mask;
}

std::string diff_mask_to_string(uint64_t mask) {
  // The position in this array is the bit number, so the order must follow the category bits, and
  // a new category needs a name here and a higher loop limit.
  static const char* const kNames[] = {"TRAILS", "LINK",    "TEXTBOX",  "DIGEST", "TITLE",
                                       "EXTERNAL_LINK", "KEYWORD", "TEMPLATE", "LAYER"};
  std::string text;
  for (int bit = 0; bit < 9; ++bit) {
    if ((mask & (uint64_t{1} << bit)) == 0) continue;
    if (!text.empty()) text += "|";
    text += kNames[bit];
  }
  // A mask of 0x41 has bits 0 and 6 and gives "TRAILS|KEYWORD". Bits above 8 are ignored, so a
  // mask with nothing else also reads "NONE".
  return text.empty() ? "NONE" : text;
}
