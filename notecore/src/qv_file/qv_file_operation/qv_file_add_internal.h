// Pieces that the page copies within a note and between notes share
// (qv_file_add_copy.cpp defines them).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"

class Pagefeature;

namespace qvadd {

// Codes of the annotation reads of a source page.
constexpr int kTitleOrLinkUnreadable = 47;
constexpr int kKeywordUnreadable = 51;
constexpr int kLinkUnreadable = 56;

// The page's index entries of one annotation kind, in key order.
std::vector<ModuleItem> annotationEntries(Fileindex& index, const std::string& prefix, int page);

// The source page's annotations, read through the index before anything is
// written; keyXxx[i] is the index entry of record i.
struct PageAnnotations {
  std::vector<ModuleItem> keywordKeys, titleKeys, linkKeys[2];
  std::vector<Keywordfeature> keywords;
  std::vector<Titlefeature> titles;
  std::vector<Linkfeature> links[2];
};
// Keywords (51), titles (47) and the outgoing links, with `incoming` also
// the incoming ones (`linkCode` when one cannot be read).
int readAnnotations(const std::string& path, Fileindex& index, int page, PageAnnotations& a, bool incoming,
                    int linkCode);

// The copies of the annotations, each block and module appended at the
// stream's end; `entries` receives one entry per record: its key (`keys`)
// with the page part set to `target`, valued by the new module's site.
// A record that holds no text or bitmap gets no block and keeps its site.
int appendKeywordCopies(FILE*& fp, std::vector<Keywordfeature>& keywords, const std::vector<ModuleItem>& keys,
                        int target, std::vector<ModuleItem>& entries);
int appendTitleCopies(FILE*& fp, std::vector<Titlefeature>& titles, const std::vector<ModuleItem>& keys, int target,
                      std::vector<ModuleItem>& entries);
int appendLinkCopies(FILE*& fp, std::vector<Linkfeature>& links, const std::vector<ModuleItem>& keys, int target,
                     std::vector<ModuleItem>& entries);

// Copies of the page's recognition, external link (rectangles scaled by
// `scale`) and id table blocks from `path`, their sites renewed in the
// record. 0 or 18.
int appendRecognLinkIdBlocks(const std::string& path, FILE*& fp, Pagefeature& page, float scale);

// A new destination of a cross-file copy: made only when the path does not
// exist, header of `kind` ("note" or "mark"), the FILE_FEATURE module that
// `writeFeature` appends (failure logged as `featureLog`), an index of
// FILE_FEATURE alone and the tail, made durable; removed again when a step
// fails. 0, 1, 18, 33.
int write_new_destination(const std::string& path, const std::string& kind,
                          const std::function<bool(FILE*&)>& writeFeature, const char* featureLog);

}  // namespace qvadd
