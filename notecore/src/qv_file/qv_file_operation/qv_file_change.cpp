// The change operations of note files: page save, stroke blocks, module
// changes, layer changes and page comparison.
#include "qv_file/qv_file_operation/qv_file_change.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_textbox_export.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_image.h"
#include "qv_file_change_internal.h"
#include "draw_line/adjusttrailcontainer.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace qvchange {

// Sites are handled as 32-bit numbers, so the 64-bit position is narrowed here; the stroke block
// writers refuse data of QV_MAX_FILE_SIZE or more.
int stream_site(FILE* fp) { return static_cast<int>(ftello(fp)); }

// Writes the uncompressed stroke block: total length, stroke count, then a size and a record per
// stroke. Small strokes are gathered in a staging buffer and share write calls. On failure `fp`
// stays open, with part of the block possibly written; save_trails_directly closes it.
int write_raw_trails(FILE*& fp, std::vector<TrailContainer>& trails, bool renumber, int& site) {
  site = 0;
  std::unique_ptr<unsigned char[]> staging(new (std::nothrow) unsigned char[TRAIL_STAGING_BYTES]);
  if (!staging) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  // The length counts what follows the length word itself: 4 for the count, then 4 plus the record
  // for each stroke. Strokes of 100 and 60 bytes give 4 + 104 + 64 = 172, in a block of 176 bytes.
  int64_t length = 4;
  for (const TrailContainer& trail : trails) length += 4 + static_cast<int64_t>(get_trail_size(trail));
  LOG(INFO) << "page trails total length:" << length;
  // A page without strokes gets no block, and `site` stays 0.
  if (trails.empty()) return QV_SUCCESS;
  if (length >= static_cast<int64_t>(QV_MAX_FILE_SIZE)) {
    LOG(ERROR) << "file will larger than 2G";
    return QV_ERR_WRITE;
  }
  site = stream_site(fp);
  unsigned char head[8];
  qv::encodeFixed32(head, static_cast<uint32_t>(length));
  qv::encodeFixed32(head + 4, static_cast<uint32_t>(trails.size()));
  if (!qvfwrite(head, 8, 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    return QV_ERR_WRITE;
  }
  size_t staged = 0;
  // Empties the buffer into the file. With nothing staged it succeeds without a write, so the
  // callers need not check first.
  auto flush = [&]() {
    if (staged == 0) return true;
    const bool ok = qvfwrite(staging.get(), staged, 1, fp, QV_WRITE_APPEND);
    staged = 0;
    if (!ok) LOG(ERROR) << "qvfwrite error";
    return ok;
  };
  for (size_t i = 0; i < trails.size(); ++i) {
    TrailContainer& trail = trails[i];
    if (renumber) trail.m_trailNumInPage = static_cast<int>(i);
    const size_t size = static_cast<size_t>(get_trail_size(trail));
    // A stroke that does not fit even the empty buffer is written from a buffer of its own. What
    // is staged must go out first, or the strokes would change their order in the file.
    if (size + 4 > TRAIL_STAGING_BYTES) {
      if (!flush()) return QV_ERR_WRITE;
      std::unique_ptr<unsigned char[]> own(new (std::nothrow) unsigned char[size + 4]);
      if (!own) {
        LOG(ERROR) << "malloc error";
        return QV_ERR_ALLOC;
      }
      qv::encodeFixed32(own.get(), static_cast<uint32_t>(size));
      trail_to_data(trail, own.get() + 4);
      if (!qvfwrite(own.get(), size + 4, 1, fp, QV_WRITE_APPEND)) {
        LOG(ERROR) << "qvfwrite error";
        return QV_ERR_WRITE;
      }
      continue;
    }
    // Flushes before a stroke that would overrun the buffer, so staged + size + 4 stays within
    // TRAIL_STAGING_BYTES.
    if (staged + size + 4 > TRAIL_STAGING_BYTES && !flush()) return QV_ERR_WRITE;
    qv::encodeFixed32(staging.get() + staged, static_cast<uint32_t>(size));
    trail_to_data(trail, staging.get() + staged + 4);
    staged += size + 4;
  }
  return flush() ? QV_SUCCESS : QV_ERR_WRITE;
}



// Closes without flush or sync, and accepts a null stream. The pointer is null afterwards even if
// the close failed, so a later step cannot close the same stream again.
void closeStream(FILE*& fp) {
  if (fp != nullptr && !qvfff(fp, false, false, true)) LOG(ERROR) << "fclose error";
  fp = nullptr;
}

// Has to be called straight after the failed call, as other library calls may change errno.
std::string errnoText() { return std::to_string(errno) + "errmsg:" + strerror(errno); }

// Size of the file at `path`; -1 when it cannot be read.
int64_t fileLength(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Truncates a file after a failed append back to `length`, where its old
// tail ends it.
void cutBack(const std::string& path, int64_t length) {
  // `length` is the size fileLength gave before the append. It is -1 if the file could not be read
  // then, and such a value, or 0, leaves the file alone instead of emptying it.
  if (length <= 0) return;
  const int64_t now = fileLength(path);
  if (now == length) return;
  if (qvtruncate(path, length)) {
    LOG(WARNING) << "append failed, file cut back to its old tail, length:" << length;
  } else {
    LOG(ERROR) << "append failed and the file could not be cut back, it needs repair. path:" << path;
  }
}


// Appends the page module; `site` gets its site.
int writePage(FILE*& fp, Pagefeature& page, int& site, const char* failLog) {
  // Taken before the write, while the end of the stream is still the first byte of the module. It
  // is set even if the write then fails.
  site = stream_site(fp);
  std::vector<ModuleItem> items;
  page.get_pagefeature(items);
  if (!write_moduleitem_to_file(fp, items, false)) {
    LOG(ERROR) << failLog;
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

namespace {

// Appends the entries, already in their written order, and the tail, then
// flushes, syncs and closes. 0, 18 or 33.
int writeOrderedIndexAndTail(FILE*& fp, std::vector<ModuleQvIndexItem>& ordered, const char* indexLog) {
  // The index site goes into the tail, so the index can be found from the end of the file. The
  // tail has to be the last thing written, and the sync comes after it.
  const int site = stream_site(fp);
  if (!write_modulesii_to_file(fp, ordered, false)) {
    LOG(ERROR) << indexLog;
    return QV_ERR_WRITE;
  }
  if (!write_tailstr_to_file(fp, static_cast<unsigned long>(site))) {
    LOG(ERROR) << "write_tailstr_to_file error";
    return QV_ERR_WRITE;
  }
  if (!qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return QV_ERR_FINISH_STREAM;
  }
  return QV_SUCCESS;
}

}  // namespace

// Appends the index entries sorted and the tail, then flushes, syncs and
// closes. 0, 18 or 33.
int writeIndexAndTail(FILE*& fp, const std::vector<ModuleQvIndexItem>& entries, const char* indexLog) {
  // Sorts a copy, which leaves the caller's index in its own order. Page saves keep their index
  // sorted and go to writeOrderedIndexAndTail directly.
  std::vector<ModuleQvIndexItem> sorted = entries;
  sort_modulesii_asc(sorted);
  return writeOrderedIndexAndTail(fp, sorted, indexLog);
}

namespace {

// Appends the page module and points the page's entry at it; with `dirty`
// the change counter moves too. `added` tells whether an entry was added.
int writePageEntries(FILE*& fp, Pagefeature& page, Fileindex& index, int pagenum, DIRTYDATA* dirty,
                     const char* pageLog, bool& added) {
  int site = 0;
  int code = writePage(fp, page, site, pageLog);
  if (code != QV_SUCCESS) return code;
  // The entry moves after the module is written, so a failed write leaves the index pointing at
  // the old module.
  if (index.change_modulesii_site_for_page("PAGE", pagenum, site) != 0) {
    LOG(ERROR) << "change_modulesii_site_for_page error";
    return QV_ERR_WRITE;
  }
  // Counted after the page entry has been changed, so `added` reports what the change counter
  // alone did to the number of entries.
  const size_t entries = index.m_fileindex_modulesiis.size();
  if (dirty != nullptr && index.change_modulesii_site_for_dirtypages(*dirty) != 0) {
    LOG(ERROR) << "change_modulesii_site_for_dirtypages error";
    return QV_ERR_WRITE;
  }
  added = index.m_fileindex_modulesiis.size() != entries;
  return QV_SUCCESS;
}

}  // namespace

// The page module with its new site in the index, then index and tail.
int writePageIndexTail(FILE*& fp, Pagefeature& page, Fileindex& index, int pagenum, DIRTYDATA* dirty,
                       const char* pageLog, const char* indexLog) {
  // `added` does not matter here, because writeIndexAndTail sorts a copy in either case.
  bool added = false;
  const int code = writePageEntries(fp, page, index, pagenum, dirty, pageLog, added);
  if (code != QV_SUCCESS) return code;
  return writeIndexAndTail(fp, index.m_fileindex_modulesiis, indexLog);
}

// Index, FILE_FEATURE and every key of the page without its strokes.
bool loadForAppend(const std::string& path, int page, Fileindex& index, Filefeature& filefeature,
                   Pagefeature& pagefeature) {
  // The page module will be written back whole, so its keys must be read in full. The strokes stay
  // unparsed, as these steps do not need the old ones.
  if (QvfileLoad().load_fileindex_filefeature_pagefeature_without_parsetrail(path, index, filefeature, pagefeature,
                                                                           page) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature_without_parsetrail error";
    return false;
  }
  return true;
}

}  // namespace qvchange

using namespace qvchange;

namespace {

// Depth 0 stands for one bit per pixel, other depths for bytes per pixel: 800 x 600 gives 60000
// bytes at depth 0 and 480000 at depth 1. The product is made in 64 bits.
int64_t imageBytes(const CIMAGE* image) {
  const int64_t area = static_cast<int64_t>(image->width) * image->height;
  return image->depth == 0 ? area / 8 : area * image->depth;
}

// Stroke payload (u32 size, record per stroke) in one zero-filled buffer.
MallocBytes packTrails(std::vector<TrailContainer>& trails, int64_t& rawLength) {
  rawLength = 0;
  for (const TrailContainer& trail : trails) rawLength += 4 + static_cast<int64_t>(get_trail_size(trail));
  // Null stands both for too much data and for failed memory; the caller treats the two alike.
  if (rawLength >= static_cast<int64_t>(QV_MAX_FILE_SIZE)) return MallocBytes();
  MallocBytes raw(static_cast<unsigned char*>(calloc(static_cast<size_t>(rawLength) + 1, 1)));
  if (!raw) return raw;
  size_t at = 0;
  for (const TrailContainer& trail : trails) {
    const size_t size = static_cast<size_t>(get_trail_size(trail));
    qv::encodeFixed32(raw.get() + at, static_cast<uint32_t>(size));
    trail_to_data(trail, raw.get() + at + 4);
    at += size + 4;
  }
  return raw;
}

// The compressed stroke block: five header words, then the packed bytes.
int writePackedTrails(FILE*& fp, std::vector<TrailContainer>& trails, int& site, int32_t marker) {
  // `site` is left as it is for an empty list, so the caller sets it to 0 beforehand. A marker
  // other than the zlib one means LZ4.
  if (trails.empty()) return QV_SUCCESS;
  int64_t rawLength = 0;
  MallocBytes raw = packTrails(trails, rawLength);
  if (!raw) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  const bool zlib = marker == TOTALPATH_ZLIB_MARKER;
  // These are the libraries' own upper bounds for the packed size. LZ4_compressBound gives 0 for a
  // length it cannot take; one byte is allocated then, and the packing below fails.
  const size_t capacity = zlib ? compressBound(static_cast<uLong>(rawLength))
                               : static_cast<size_t>(LZ4_compressBound(static_cast<int>(rawLength)));
  MallocBytes packed(static_cast<unsigned char*>(calloc(capacity > 0 ? capacity : 1, 1)));
  if (!packed) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  QV_TIMER timer;
  int64_t packedLength = 0;
  if (zlib) {
    // On entry `out` is the room in the buffer, on return the packed length. Level 1 is zlib's
    // fastest.
    uLongf out = static_cast<uLongf>(capacity);
    if (compress2(packed.get(), &out, raw.get(), static_cast<uLong>(rawLength), 1) != Z_OK) {
      LOG(ERROR) << "compress2 error";
      return QV_ERR_COMPRESS;
    }
    packedLength = static_cast<int64_t>(out);
    LOG(INFO) << "compress_zlib:压缩耗时:" << timer.duration() << " 压缩前长度:" << rawLength
              << " 压缩后长度:" << packedLength;
  } else {
    const int n = compress_data_by_lz4(reinterpret_cast<const char*>(raw.get()), reinterpret_cast<char*>(packed.get()),
                                       static_cast<int>(rawLength), static_cast<int>(capacity));
    // Strokes never pack to nothing: 0 is a failure as well.
    if (n <= 0) {
      LOG(ERROR) << "compress_data_by_lz4 error";
      return QV_ERR_COMPRESS;
    }
    packedLength = n;
    LOG(INFO) << "compress_data_by_lz4:压缩耗时:" << timer.duration() << " 压缩前长度:" << rawLength
              << " 压缩后长度:" << packedLength;
  }
  raw.reset();
  // 20 is the five header words of 4 bytes. Unlike in the raw block, the first word counts itself:
  // 1000 packed bytes give 1020.
  if (packedLength + 20 >= static_cast<int64_t>(QV_MAX_FILE_SIZE)) {
    LOG(ERROR) << "file will larger than 2G";
    return QV_ERR_WRITE;
  }
  // Taken after packing, so a failure up to here has written nothing.
  site = stream_site(fp);
  // The second word holds the marker, where a raw block has its stroke count; here the count
  // follows in the third word, then the raw length and the packed length.
  const uint32_t words[5] = {static_cast<uint32_t>(packedLength + 20), static_cast<uint32_t>(marker),
                             static_cast<uint32_t>(trails.size()), static_cast<uint32_t>(rawLength),
                             static_cast<uint32_t>(packedLength)};
  for (uint32_t word : words) {
    unsigned char b[4];
    qv::encodeFixed32(b, word);
    if (!qvfwrite(b, 4, 1, fp, QV_WRITE_APPEND)) {
      LOG(ERROR) << "qvfwrite error";
      return QV_ERR_WRITE;
    }
  }
  if (!qvfwrite(packed.get(), static_cast<size_t>(packedLength), 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}


PagefeatureReadFlag orientationOnly() {
  PagefeatureReadFlag flags;
  flags.orientation = true;
  return flags;
}

}  // namespace

int qvchange::write_packed_trails(FILE*& fp, std::vector<TrailContainer>& trails, int& site, int32_t marker) {
  return writePackedTrails(fp, trails, site, marker);
}

// ---- Stroke blocks ------------------------------------------------------------

int QvfileChange::save_trails_directly(FILE*& fp, std::vector<TrailContainer>& trails, int& site) {
  // The strokes keep their numbers, so control strokes, which name others by m_trailNumInPage,
  // still match. On failure `fp` is closed and null, and the caller must not write to it.
  const int code = qvchange::write_raw_trails(fp, trails, false, site);
  if (code != QV_SUCCESS) closeStream(fp);
  return code;
}

int QvfileChange::save_trails_zlib(FILE*& fp, std::vector<TrailContainer>& trails, int& site) {
  // A failure closes `fp` here just as in the raw form, and so it does in the LZ4 form below.
  const int code = writePackedTrails(fp, trails, site, TOTALPATH_ZLIB_MARKER);
  if (code != QV_SUCCESS) closeStream(fp);
  return code;
}

int QvfileChange::save_trails_lz4(FILE*& fp, std::vector<TrailContainer>& trails, int& site) {
  const int code = writePackedTrails(fp, trails, site, TOTALPATH_LZ4_MARKER);
  if (code != QV_SUCCESS) closeStream(fp);
  return code;
}

// ---- Page save ----------------------------------------------------------------

namespace {

// The index, FILE_FEATURE and page module (every key but the strokes) as the
// file holds them after its last complete step. The steps of one page save
// update it as they append, so a save reads and sorts the index once however
// many pages the note has. After a failed step it no longer matches the file.
struct PageState {
  // Kept sorted by loadPageState and writeStatePageIndexTail. A step that adds an entry must sort
  // again before the index is written, since writeOrderedIndexAndTail does not.
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
};

// Loads the state and puts the index in its written order, so that each step
// writes it without sorting a copy again.
bool loadPageState(const std::string& path, int page, PageState& state) {
  if (!loadForAppend(path, page, state.index, state.filefeature, state.pagefeature)) return false;
  state.index.sort_fileindex_modules();
  return true;
}

// The page module with its new site in the index, then the index (kept in
// its written order: re-sorted only when an entry was added) and the tail.
int writeStatePageIndexTail(FILE*& fp, PageState& state, int page, DIRTYDATA* dirty) {
  bool added = false;
  const int code =
      writePageEntries(fp, state.pagefeature, state.index, page, dirty, "write_moduleitem_to_file error", added);
  if (code != QV_SUCCESS) return code;
  if (added) state.index.sort_fileindex_modules();
  return writeOrderedIndexAndTail(fp, state.index.m_fileindex_modulesiis, "write_modulesii_to_file error");
}

// Bitmap block, layer module, page module, index and tail of one layer.
int appendLayer(const std::string& path, PageState& state, Layerfeature& layer, int page,
                const std::string& layerName) {
  // A layer of another type than the file is refused before the file is opened, so nothing has to
  // be undone.
  if (state.filefeature.FILE_TYPE != layer.LAYERTYPE) {
    LOG(ERROR) << " module type of feature and page." << 15;
    LOG(ERROR) << "feature type is :" << state.filefeature.FILE_TYPE;
    LOG(ERROR) << "page type is :" << layer.LAYERTYPE;
    return 15;
  }
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    FILE*& fp = step.fp();
    // Stays 0 for a layer without coded data, and the layer module then records 0 as its bitmap
    // site.
    int bitmapSite = 0;
    if (layer.m_compress_layer_data != nullptr && layer.m_compress_layer_len > 0) {
      bitmapSite = step.site();
      // The bitmap block is a length word, which does not count itself, and then the coded bytes.
      unsigned char len[4];
      qv::encodeFixed32(len, static_cast<uint32_t>(layer.m_compress_layer_len));
      if (!qvfwrite(len, 4, 1, fp, QV_WRITE_APPEND) ||
          !qvfwrite(layer.m_compress_layer_data, static_cast<size_t>(layer.m_compress_layer_len), 1, fp,
                    QV_WRITE_APPEND)) {
        LOG(ERROR) << "qvfwrite error";
        code = QV_ERR_WRITE;
      }
    }
    if (code == QV_SUCCESS) {
      const int layerSite = step.site();
      // The coded bitmap is the one part that gets a site; those for path, graph and recogn are
      // set to 0.
      layer.change_sites_for_bitmap_path_graph_recogn(bitmapSite, 0, 0, 0);
      std::vector<ModuleItem> items;
      layer.get_layerfeature(items);
      if (!write_moduleitem_to_file(fp, items, false)) {
        LOG(ERROR) << "write_moduleitem_to_file error";
        code = QV_ERR_WRITE;
      } else {
        // Each record holds the site of the one written before it: the layer module that of the
        // bitmap, the page module that of the layer, the index that of the page. That fixes the
        // order of the writes.
        state.pagefeature.change_layerfeature_site(layerSite, layerName);
        // Null, as a layer step leaves the change counter alone; in a page save the stroke step
        // moves it.
        code = writeStatePageIndexTail(fp, state, page, nullptr);
      }
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

// Codes one layer image into the page's layer record and appends it.
bool storeLayer(const std::string& path, PageState& state, int page, const std::string& layerName,
                unsigned char* pixels, int length) {
  Layerfeature layer;
  // Looks the layer up through `state`, so it finds a module that an earlier step of the same save
  // has appended.
  if (QvfileLoad().load_layerfeature(path, layer, state.pagefeature, layerName) != 0) {
    LOG(ERROR) << "load_layerfeature failed";
    return false;
  }
  // The page loader decodes the layers of a note older than the palette
  // change in the old palette: the layer is coded so, or the next load (a
  // second journal replay, say) would read other pixels than these.
  if (layer.set_compress_layer_data(pixels, length, qv_image_load::old_palette_flag(path)) != 0) {
    LOG(ERROR) << "set_compress_layer_data error";
    return false;
  }
  if (appendLayer(path, state, layer, page, layerName) != 0) {
    LOG(ERROR) << "change_layer failed";
    return false;
  }
  return true;
}

// The begin and end lines, with the time spent, around the stroke step.
struct StrokeStepLog {
  // Constructor and destructor write the two lines, so the end line appears whichever return is
  // taken.
  StrokeStepLog() { LOG(INFO) << "saveNotePath begin"; }
  ~StrokeStepLog() { LOG(INFO) << "saveNotePath end. cost time:" << timer.duration(); }
  QV_TIMER timer;
};

// Stroke block, page module, index and tail; the change counter moves only
// when the step reaches the file.
int appendStrokes(const std::string& path, PageState& state, int page, std::vector<TrailContainer>& trails,
                  DIRTYDATA& dirty, bool deleteFlag) {
  DIRTYDATA counted = dirty;
  Pagefeature& pagefeature = state.pagefeature;
  QvfileChange change;
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    FILE*& fp = step.fp();
    LOG(INFO) << "orig trails size :" << trails.size();
    // Works on the caller's list and must come first: the five-star entries, the stroke block and
    // the text box rectangles are all taken from what is left in it.
    delete_trails(trails, deleteFlag);
    LOG(INFO) << "save trails size :" << trails.size();
    std::vector<FivestarInfo> fivestars;
    get_fivestars_info(trails, fivestars);
    pagefeature.TOTALPATH = 0;
    // Stays 0 if no strokes are left, and TOTALPATH then says that the page has no stroke block.
    int site = 0;
    switch (G_TRAILS_COMPRESS_TYPE) {
      case TOTALPATH_RAW:
        // On failure the writer has already closed the stream. The nonzero code then skips the
        // page module, index and tail, here as in the two cases below.
        if (change.save_trails_directly(fp, trails, site) != 0) {
          LOG(ERROR) << "savePathDirectly error";
          code = 54;
        }
        break;
      case TOTALPATH_LZ4:
        if (change.save_trails_lz4(fp, trails, site) != 0) {
          LOG(ERROR) << "save_trails_lz4 error";
          code = 54;
        }
        break;
      case TOTALPATH_ZLIB:
        if (change.save_trails_zlib(fp, trails, site) != 0) {
          LOG(ERROR) << "save_trails_zlib error";
          code = 54;
        }
        break;
      default:
        LOG(ERROR) << "wrong G_TRAILS_COMPRESS_TYPE" << G_TRAILS_COMPRESS_TYPE;
        code = QV_ERR_INVALID_ARGUMENT;
    }
    if (code == QV_SUCCESS) {
      std::string rects;
      bool hasTextbox = false;
      get_textbox_rects_from_trails(trails, rects, hasTextbox);
      // The page now points to the new block. The old one remains in the file, but this page
      // module no longer refers to it.
      pagefeature.TOTALPATH = site;
      pagefeature.fivestars = fivestars;
      pagefeature.PAGETEXTBOX = hasTextbox ? 1 : 0;
      pagefeature.set_disable(rects);
      code = writeStatePageIndexTail(fp, state, page, &counted);
    }
  }
  code = step.finish(code, 0, "fclose error");
  if (code == QV_SUCCESS) dirty = counted;
  return code;
}

}  // namespace

// A single layer change loads its own state, whereas save_note_page reaches appendLayer through
// storeLayer with one state for the whole save.
int QvfileChange::change_layer(std::string path, Layerfeature& layer, int page, std::string layerName) {
  PageState state;
  if (!loadPageState(path, page, state)) return QV_ERR_FILEFEATURE_LOAD;
  return appendLayer(path, state, layer, page, layerName);
}

bool QvfileChange::save_note_page_layer(std::string path, int page, std::string layerName, unsigned char* pixels,
                                        int length) {
  PageState state;
  if (!loadPageState(path, page, state)) {
    LOG(ERROR) << "load_pagefeature failed";
    return false;
  }
  return storeLayer(path, state, page, layerName, pixels, length);
}

int QvfileChange::save_note_page_path(std::string path, int page, std::vector<TrailContainer>& trails,
                                      DIRTYDATA& dirty, bool deleteFlag) {
  // Made before the page check, so a refused page number gets its begin and end lines too.
  const StrokeStepLog log;
  if (page <= 0) {
    LOG(ERROR) << "para iPage value error, page not exist";
    return QV_ERR_INVALID_ARGUMENT;
  }
  PageState state;
  if (!loadPageState(path, page, state)) return QV_ERR_FILEFEATURE_LOAD;
  return appendStrokes(path, state, page, trails, dirty, deleteFlag);
}

// Saves the page in steps that share one PageState: the listed layers are appended first, then the
// strokes with the page module. If the screen is trimmed or differs in width from the file, the
// strokes are scaled in a copy and the layers redrawn from them. When a step fails, the file is
// cut back to its earlier length.
bool QvfileChange::save_note_page(QvCommon* common, std::string path, int page, std::string layers,
                                  std::vector<TrailContainer>& trails, int machineType, int rotation,
                                  bool deleteFlag) {
  if (common == nullptr) {
    LOG(ERROR) << "save_note_page: no note context";
    return false;
  }
  // The images and strokes are what a failed load left, not the page: written
  // over the page on disk they would drop what it holds.
  if (common->page_write_refused("save_note_page")) return false;
  PageState state;
  if (!loadPageState(path, page, state)) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return false;
  }
  // Measured before the first append, because cutBack has to take away the layers already stored
  // as well as the step that failed.
  const int64_t before = fileLength(path);
  const std::string fileMachine = state.filefeature.fetch_machine_type();
  const CIMAGESIZE device = get_cimagesize(rotation, convert_machine_type(machineType));
  const CIMAGESIZE file = get_cimagesize(state.pagefeature.ORIENTATION, fileMachine);
  common->init_save_cimage(file, false);

  std::vector<TrailContainer> scaled;
  bool rescaled = false;
  const cv::Rect trim = common->TRIMMING_RECT_CV;
  if (is_trimming(trim)) {
    LOG(INFO) << "need TRIMMING_RECT_CV process";
    // Works on a copy: the caller's strokes belong to the screen and must keep its coordinates.
    scaled = trails;
    adapt_trails_maxXY(scaled);
    CIMAGE range{};
    get_trails_maxxy(range, scaled);
    // Inside this block `page` is the device rectangle and hides the page number.
    const cv::Rect page(0, 0, device.width, device.height);
    // Sample points have a coordinate range of their own, taken from the strokes' maxima. Both
    // rectangles are therefore converted to that range and its axes, and the points are mapped
    // between the whole page and the trimmed part. Contours take `page` and `trim` in screen
    // pixels as they are.
    const cv::Rect pe = cvtRect2EmrSize(page, device.width, device.height, range.width, range.height);
    const cv::Rect te = cvtRect2EmrSize(trim, device.width, device.height, range.width, range.height);
    const cv::Rect pr = cvtRectAxes_lUp0_2_rUp0(range, pe);
    const cv::Rect tr = cvtRectAxes_lUp0_2_rUp0(range, te);
    resizeTrailsSamplePoints(scaled, pr, tr);
    resizeTrailsContours(scaled, page, trim);
    // The factor is the trimmed share of the width: 702 of 1404 gives 0.5.
    resize_trails_shadow(scaled, file, convert_machine_type(fileMachine),
                         static_cast<double>(trim.width) / device.width);
    change_trails_redrawwidth_redrawheight_renderflag_filterflag(scaled, file.width, file.height, true, false);
    rescaled = true;
  }
  // With a device 1000 wide and a file 1500 wide, k is 1.5. If the trimming above has already made
  // the copy, this scaling is applied on top of it; copying again would lose the trimming.
  if (device.width != file.width) {
    if (!rescaled) scaled = trails;
    const double k = static_cast<double>(file.width) / device.width;
    resizeTrailsSamplePoints(scaled, k);
    resizeTrailsContours(scaled, k);
    resize_trails_shadow(scaled, file, convert_machine_type(fileMachine), k);
    change_trails_redrawwidth_redrawheight_renderflag_filterflag(scaled, file.width, file.height, true, false);
    rescaled = true;
  }
  // Refers to the caller's list if nothing was scaled, and deletions in the stroke step then reach
  // it. After scaling they touch the copy alone.
  std::vector<TrailContainer>& saved = rescaled ? scaled : trails;

  bool ok = true;
  for (const std::string& name : split_string(layers, ",")) {
    // Layers without the save flag are passed over, and so is BGLAYER, whatever its flag.
    if (!common->get_layer_save_flag(name) || name == "BGLAYER") continue;
    CIMAGE* image = nullptr;
    // The layer images in memory belong to the screen. After scaling they no longer match the
    // strokes, so the layer is drawn again from the scaled ones.
    if (rescaled) {
      // The same image serves one layer after the other, so it is blanked before each drawing. A
      // square page takes the horizontal one.
      image = file.width < file.height ? common->SAVEVERTCIMAGE : common->SAVEHORICIMAGE;
      if (image != nullptr) {
        setCimageValue(image, 255);
        redrawTrails(image, saved, name, nullptr, cv::Point(0, 0), false, true);
      }
    } else {
      image = common->determine_cimage(name, machineType, rotation);
    }
    if (image == nullptr || image->p == nullptr) {
      LOG(ERROR) << "save_note_page_layer error";
      ok = false;
      break;
    }
    // Each layer is a complete append with its own index and tail, and `state` carries the new
    // sites to the next one.
    if (!storeLayer(path, state, page, name, image->p, static_cast<int>(imageBytes(image)))) {
      LOG(ERROR) << "save_note_page_layer error";
      ok = false;
      break;
    }
  }
  // The strokes come last, so the change counter moves after the layers are in.
  if (ok) {
    const StrokeStepLog log;
    if (appendStrokes(path, state, page, saved, common->DIRTY_DATA, deleteFlag) != QV_SUCCESS) {
      LOG(ERROR) << "save_note_page_path error";
      ok = false;
    }
  }
  // A failed save leaves the file as it was before the save.
  if (!ok) cutBack(path, before);
  return ok;
}

// ---- Module changes -----------------------------------------------------------

int QvfileChange::change_filefeature(std::string path, Filefeature& filefeature) {
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) return QV_ERR_INDEX_LOAD;
  AppendStep step(path);
  // The end must be a tail here too: a file left without one takes no append
  // until it is repaired.
  int code = step.open("open file failed-----errno:", false);
  if (code == QV_SUCCESS) {
    FILE*& fp = step.fp();
    const int site = step.site();
    std::vector<ModuleItem> items;
    // The new module replaces the old one entirely, so it is written with all keys, not just the
    // changed one.
    filefeature.get_filefeature(items, FILEFEATURE_ALL_KEYS);
    if (!write_moduleitem_to_file(fp, items, false)) {
      LOG(ERROR) << "write_moduleitem_to_file error";
      code = QV_ERR_WRITE;
    } else if (index.change_modulesii_site_by_key("FILE_FEATURE", site) != 0) {
      LOG(ERROR) << "change_modulesii_site_by_key failed";
      code = QV_ERR_WRITE;
    } else {
      code = writeIndexAndTail(fp, index.m_fileindex_modulesiis, "write_modulesii_to_file error");
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

namespace {

// The page module, a copy of the index whose first matching PAGE entry takes
// its site (none matching: the index is written as it was), and the tail.
int appendPageModule(const std::string& path, Pagefeature& pagefeature, std::vector<ModuleQvIndexItem> entries,
                     int page) {
  // `entries` is a copy, so the caller's index still has the old site afterwards and would lead
  // back to the old page module.
  AppendStep step(path);
  int code = step.open("file open failed-----errno:", true);
  if (code == QV_SUCCESS) {
    FILE*& fp = step.fp();
    int site = 0;
    code = writePage(fp, pagefeature, site, "write_moduleitem_to_file error");
    if (code == QV_SUCCESS) {
      // Page keys carry the number without padding and are compared whole, so PAGE1 does not match
      // PAGE12.
      const std::string key = "PAGE" + std::to_string(page);
      for (ModuleQvIndexItem& entry : entries) {
        if (entry.key == key) {
          entry.site = static_cast<uint32_t>(site);
          break;
        }
      }
      code = writeIndexAndTail(fp, entries, "write_modulesii_to_file error");
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "qvfff error");
}

// Every page key and the five-star items, without the stroke block.
PagefeatureReadFlag allButStrokes() {
  // The setters write the module back whole, so everything else must be read. The stroke data
  // itself is left out, as they do not change it.
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = false;
  flags.totalpath_trails = false;
  return flags;
}

// Reads a page module for a setter; false after "load_pagefeature error".
bool loadPageForSetter(const std::string& path, int page, Pagefeature& pagefeature) {
  PagefeatureReadFlag flags = allButStrokes();
  if (QvfileLoad().load_pagefeature(path, pagefeature, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  return true;
}

// A page setter: read, compare (`same` logs and succeeds), change, append.
template <typename Same, typename Change>
bool setPageKey(QvfileChange& change, const std::string& path, int page, const char* sameLog, Same same,
                Change apply) {
  Pagefeature pagefeature;
  if (!loadPageForSetter(path, page, pagefeature)) return false;
  // An equal value ends here with success and without an append, so setting it again does not make
  // the file longer.
  if (same(pagefeature)) {
    LOG(INFO) << sameLog;
    return true;
  }
  apply(pagefeature);
  if (change.update_pagefeature(path, pagefeature, page) != 0) {
    LOG(ERROR) << "update_pagefeature error";
    return false;
  }
  return true;
}

// A file setter: read FILE_FEATURE, compare, change, append. 0 written, 1
// unchanged, -1 failed.
template <typename Same, typename Change>
int setFileKey(QvfileChange& change, const std::string& path, const char* loadLog, const char* sameLog,
               const char* changeLog, Same same, Change apply) {
  Filefeature filefeature;
  if (QvfileLoad().load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << loadLog;
    return -1;
  }
  // Unchanged has a result of its own. Setters that give a plain yes or no test for >= 0, so that
  // it counts as success.
  if (same(filefeature)) {
    LOG(INFO) << sameLog;
    return 1;
  }
  apply(filefeature);
  if (change.change_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << changeLog;
    return -1;
  }
  return 0;
}

constexpr const char* kLoadFile = "load_filefeature error";
constexpr const char* kChangeFile = "change_filefeature fail to change file";
// For keys that are written whatever they held before. setFileKey cannot return 1 then, so these
// callers may test for 0.
auto never = [](const Filefeature&) { return false; };

}  // namespace

// Loads the index itself. The overload below takes one from the caller, which must match the file,
// since it is written out in full.
int QvfileChange::update_pagefeature(std::string path, Pagefeature& pagefeature, int page) {
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  return appendPageModule(path, pagefeature, index.m_fileindex_modulesiis, page);
}

int QvfileChange::update_pagefeature(std::string path, Pagefeature& pagefeature, Fileindex& fileindex, int page) {
  return appendPageModule(path, pagefeature, fileindex.m_fileindex_modulesiis, page);
}

bool QvfileChange::set_page_recogn_status(std::string path, int page, int status) {
  return setPageKey(
      *this, path, page, "same recognStatus, return true directly",
      [&](const Pagefeature& p) { return p.RECOGNSTATUS == status; },
      [&](Pagefeature& p) { p.RECOGNSTATUS = status; });
}

bool QvfileChange::set_page_recogn_type(std::string path, int page, int type) {
  return setPageKey(
      *this, path, page, "same recognType, return true directly",
      [&](const Pagefeature& p) { return p.RECOGNTYPE == type; }, [&](Pagefeature& p) { p.RECOGNTYPE = type; });
}

bool QvfileChange::set_page_recogn_file_status(std::string path, int page, int status) {
  return setPageKey(
      *this, path, page, "same recogn_file_status, return true directly",
      [&](const Pagefeature& p) { return p.RECOGNFILESTATUS == status; },
      [&](Pagefeature& p) { p.RECOGNFILESTATUS = status; });
}

bool QvfileChange::set_page_recogn_language(std::string path, int page, std::string language) {
  return setPageKey(
      *this, path, page, "same recogn_language, return true directly",
      [&](const Pagefeature& p) { return p.RECOGNLANGUAGE == language; },
      [&](Pagefeature& p) { p.RECOGNLANGUAGE = language; });
}

bool QvfileChange::set_page_style(std::string path, int page, std::string style, std::string styleMd5,
                                  int styleUsageType) {
  // Checked before either module is written; 0, 1 and 2 are accepted.
  if (styleUsageType < 0 || styleUsageType > 2) {
    LOG(ERROR) << "style_usage_type error";
    return false;
  }
  // Needed to take the page module away again, as the first append is already complete when the
  // second one fails.
  const int64_t before = fileLength(path);
  const bool pageDone = setPageKey(
      *this, path, page, "", [](const Pagefeature&) { return false; },
      [&](Pagefeature& p) {
        p.PAGESTYLE = style;
        // An empty checksum is stored as "0", so the key is not left without a value.
        p.PAGESTYLEMD5 = styleMd5.empty() ? "0" : styleMd5;
        p.EXTERNALLINKINFO = 0;
      });
  if (!pageDone) return false;
  if (setFileKey(*this, path, kLoadFile, "", kChangeFile, never,
                 [&](Filefeature& f) { f.STYLEUSAGETYPE = styleUsageType; }) == 0) {
    return true;
  }
  // Both modules or neither: the page module appended before is cut away.
  cutBack(path, before);
  return false;
}

int QvfileChange::set_final_operate_page(std::string path, int page) {
  // No page past the four-digit page keys can be operated on.
  if (page < 1 || page > kMaxKeyPage) {
    LOG(ERROR) << "illegal para page_num:" << page;
    return -1;
  }
  // The caller gets the three results as they are: 0 if written, 1 if the page was already stored,
  // -1 on failure.
  return setFileKey(
      *this, path, kLoadFile, "same final page, return true directly", kChangeFile,
      [&](const Filefeature& f) { return f.FINALOPERATION_PAGE == page; },
      [&](Filefeature& f) { f.FINALOPERATION_PAGE = page; });
}

int QvfileChange::set_final_pdfstyle(std::string path, std::string style, std::string styleMd5) {
  // Style and checksum belong together: both must be given, and if either differs, both are
  // written.
  if (style.empty() || styleMd5.empty()) {
    LOG(ERROR) << "illegal para";
    return -1;
  }
  return setFileKey(
      *this, path, kLoadFile, "same final pdf style, return true directly", kChangeFile,
      [&](const Filefeature& f) { return f.PDFSTYLE == style && f.PDFSTYLEMD5 == styleMd5; },
      [&](Filefeature& f) {
        f.PDFSTYLE = style;
        f.PDFSTYLEMD5 = styleMd5;
      });
}

int QvfileChange::set_style_usage_type(std::string path, int styleUsageType) {
  return setFileKey(
      *this, path, kLoadFile, "same final style usage type, return true directly", kChangeFile,
      [&](const Filefeature& f) { return f.STYLEUSAGETYPE == styleUsageType; },
      [&](Filefeature& f) { f.STYLEUSAGETYPE = styleUsageType; });
}

// The version is written even when the file already has it, so each accepted call appends a
// module.
bool QvfileChange::set_app_file_version(std::string path, int version) {
  if (version < 0) {
    LOG(ERROR) << "illegal para app_file_version:" << version;
    return false;
  }
  return setFileKey(*this, path, kLoadFile, "", kChangeFile, never,
                    [&](Filefeature& f) { f.APP_VERSION = version; }) == 0;
}

bool QvfileChange::set_file_recogn_type(std::string path, int type) {
  if (type != 0 && type != 1) {
    LOG(ERROR) << "illegal para recogn_type:" << type;
    return false;
  }
  return setFileKey(
             *this, path, kLoadFile, "same file recogn type, return true directly", kChangeFile,
             [&](const Filefeature& f) { return f.FILE_RECOGN_TYPE == type; },
             [&](Filefeature& f) { f.FILE_RECOGN_TYPE = type; }) >= 0;
}

bool QvfileChange::set_file_recogn_language(std::string path, std::string language) {
  return setFileKey(
             *this, path, kLoadFile, "same file recogn language, return true directly", kChangeFile,
             [&](const Filefeature& f) { return f.FILE_RECOGN_LANGUAGE == language; },
             [&](Filefeature& f) { f.FILE_RECOGN_LANGUAGE = language; }) >= 0;
}

bool QvfileChange::set_machine_type(std::string path, int machineType) {
  // Types outside 2 to 5 are stored as the text "NULL" instead of being refused: type 1 gives
  // "NULL", type 5 the name from convert_machine_type.
  std::string name = "NULL";
  if (machineType >= 2 && machineType <= 5) name = convert_machine_type(machineType);
  return setFileKey(
             *this, path, "load_filefeature fail", "same machine type, return true directly",
             "change_filefeature fail", [&](Filefeature& f) { return f.fetch_machine_type() == name; },
             [&](Filefeature& f) { f.APPLY_EQUIPMENT = name; }) >= 0;
}

// ---- Layers of a page ---------------------------------------------------------

namespace {

// Turns colons into '#': a:1,b:2 becomes a#1,b#2. The file holds this form, so both layer info
// setters compare and store it, not the caller's text.
std::string storedLayerInfo(std::string info) {
  for (char& ch : info) {
    if (ch == ':') ch = '#';
  }
  return info;
}

}  // namespace

bool QvfileChange::set_page_layerinfo(std::string path, int page, std::string layerInfo) {
  Pagefeature pagefeature;
  if (!loadPageForSetter(path, page, pagefeature)) return false;
  // Converted before the comparison; text with a colon would otherwise never equal the stored one.
  const std::string stored = storedLayerInfo(layerInfo);
  LOG(INFO) << "replace layerinfo:" << stored;
  if (stored == pagefeature.LAYERINFO) {
    LOG(INFO) << "same layerinfo, no need save, return directly";
    return true;
  }
  pagefeature.LAYERINFO = stored;
  if (update_pagefeature(path, pagefeature, page) != 0) {
    LOG(ERROR) << "update_pagefeature error";
    return false;
  }
  return true;
}

// Sets both keys in one append. It returns 0 when written, 1 when both were the same and -1 on
// failure, so callers must test for -1 and not for nonzero.
int QvfileChange::set_page_layerinfo_layerseq(std::string path, int page, std::string layerInfo,
                                              std::string layerSeq) {
  QvfileLoad loader;
  Fileindex index;
  if (loader.load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return -1;
  }
  Pagefeature pagefeature;
  PagefeatureReadFlag flags = allButStrokes();
  if (loader.load_pagefeature(path, pagefeature, index, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return -1;
  }
  const std::string stored = storedLayerInfo(layerInfo);
  if (stored == pagefeature.LAYERINFO && layerSeq == pagefeature.LAYERSEQ) {
    LOG(INFO) << "same layerinfo and layerseq, return true directly";
    return 1;
  }
  pagefeature.LAYERINFO = stored;
  pagefeature.LAYERSEQ = layerSeq;
  if (update_pagefeature(path, pagefeature, index, page) != 0) {
    LOG(ERROR) << "update_pagefeature error";
    return -1;
  }
  return 0;
}

int QvfileChange::remove_layer_of_page(QvCommon* common, std::string path, int page, std::string layerName) {
  Fileindex index;
  Pagefeature pagefeature;
  if (QvfileLoad().load_fileindex_pagefeature(path, index, pagefeature, page) != 0) {
    LOG(ERROR) << "load_fileindex_pagefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  // Site 0 takes the layer off the page. Its module and bitmap remain in the file, but the page
  // module no longer refers to them.
  pagefeature.change_layerfeature_site(0, layerName);
  AppendStep step(path);
  int code = step.open("open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    code = writePageIndexTail(step.fp(), pagefeature, index, page, nullptr, "write page feature into file failed",
                              "write_modulesii_to_file failed");
  }
  code = step.finish(code, QV_ERR_CLOSE, "fclose error");
  // The image in memory is reset after the file change has succeeded, so a failure leaves it as it
  // was. With a null `common` just the file is changed.
  if (code == QV_SUCCESS && common != nullptr) common->reset_cimage_by_layer(layerName);
  return code;
}

// Moves strokes by copying: the originals stay in the list with status -15, copies with new
// numbers go to the target layer, and a control stroke at the end records the merge. The file gets
// the new layer info and order here; the strokes change in PAGETRAILS alone, and a page save has
// to write them.
int QvfileChange::merge_layers(QvCommon* common, std::string path, int page, std::string sourceLayer,
                               std::string targetLayer, std::string layerInfo, std::string layerSeq) {
  if (common == nullptr) {
    LOG(ERROR) << "merge_layers: no note context";
    return QV_ERR_INDEX_OR_TAIL;
  }
  const int from = convert_layer(sourceLayer);
  const int to = convert_layer(targetLayer);
  std::vector<TrailContainer>& strokes = common->PAGETRAILS;
  // The moved strokes and the control stroke are numbered before anything
  // changes: a page without numbers left for them is refused as it is.
  size_t moved = 0;
  // Strokes with a negative status are not moved. The copying loop below has to use the same test,
  // or the numbers reserved here would not match what it uses.
  for (const TrailContainer& stroke : strokes) moved += stroke.layer == from && stroke.m_trailStatus >= 0 ? 1 : 0;
  int next = 0;
  // One number more than the moved strokes, for the control stroke.
  if (!next_trailnuminpage(strokes, next, moved + 1)) {
    LOG(ERROR) << "merge_layers refused";
    return QV_ERR_INVALID_ARGUMENT;
  }
  CIMAGE* source = common->determine_cimage(sourceLayer, MACHINETYPE, common->ROTATION_TYPE);
  if (source != nullptr && source->p != nullptr) setCimageValue(source, 255);
  // Has to precede the redraw at the end, which changes this image.
  common->add_refund_list(common->determine_cimage(targetLayer, MACHINETYPE, common->ROTATION_TYPE));
  LOG(INFO) << "合并图层序号:" << from << "目标图层序号:" << to;

  QvfileLoad loader;
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  if (loader.load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_INDEX_OR_TAIL;
  }
  Layerfeature target;
  if (loader.load_layerfeature(path, target, pagefeature, targetLayer) != 0) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_READ;
  }
  // Read before they are replaced in the file, because the control stroke records the old values
  // next to the new ones.
  const std::string oldInfo = pagefeature.LAYERINFO;
  const std::string oldSeq = pagefeature.LAYERSEQ;

  std::vector<TrailContainer> copies;
  std::vector<int32_t> control;
  for (TrailContainer& stroke : strokes) {
    if (stroke.layer != from || stroke.m_trailStatus < 0) continue;
    TrailContainer copy = stroke;
    copy.m_trailStatus = 0;
    copy.layer = to;
    copy.m_trailNumInPage = next;
    // The negative status also keeps the original out of a later merge, as this loop skips such
    // strokes.
    stroke.m_trailStatus = -15;
    // The list holds pairs, new number first. With `next` at 10 and strokes 3 and 7 it becomes 10,
    // 3, 11, 7, and the control stroke itself gets 12.
    control.push_back(next);
    control.push_back(stroke.m_trailNumInPage);
    // Collected aside, because adding to `strokes` within the loop could move its storage under
    // the running iteration.
    copies.push_back(std::move(copy));
    ++next;
  }
  TrailContainer merge;
  merge.m_trailType = 4000000;
  merge.penType = 4;
  merge.penColor = 0;
  merge.m_thickness = 0;
  merge.pageNum = page;
  merge.trailNum = -6;
  merge.flagSpecial = 0;
  merge.preNum = -6;
  merge.layer = to;
  merge.maxX = get_real_maxx_by_rotation(MACHINETYPE, common->ROTATION_TYPE);
  merge.maxY = get_real_maxy_by_rotation(MACHINETYPE, common->ROTATION_TYPE);
  merge.m_copy = 800;
  merge.m_trailNumInPage = next;
  merge.m_controlNums = control;
  base64 codec;
  // Six texts in a fixed order, each followed by a comma. The base64 alphabet has no comma, so
  // texts with commas of their own can still be split apart.
  for (const std::string& text : {sourceLayer, targetLayer, oldInfo, oldSeq, layerInfo, layerSeq}) {
    merge.m_customString += codec.encode(text) + ",";
  }
  // One entry in each of the four per-point lists, so that their lengths agree.
  merge.m_points = {cv::Point(0, 0)};
  merge.pressures = {0};
  merge.angles = {kelvoPoint{0, 0}};
  merge.flagDraw = {true};
  for (TrailContainer& copy : copies) strokes.push_back(std::move(copy));
  strokes.push_back(merge);
  // A new step: what was undone before it can no longer be redone (its
  // snapshot predates the merge).
  common->clean_restore_list();

  CIMAGE* image = common->determine_cimage(targetLayer, MACHINETYPE, common->ROTATION_TYPE);
  // The copies must be in the list by now, since the target layer is drawn from it.
  if (image != nullptr) redrawTrails(image, strokes, targetLayer, nullptr, cv::Point(0, 0), false, true);
  if (set_page_layerinfo_layerseq(path, page, layerInfo, layerSeq) == -1) {
    LOG(ERROR) << "set_page_layerinfo_layerseq error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

// ---- Page comparison ----------------------------------------------------------

bool QvfileChange::compare_note_pages(QvCommon* common, std::string path1, std::string path2, int page,
                                      bool& trailsEqual, bool& keywordsEqual, bool& bglayerEqual) {
  // The three answers are false until their comparison has run. The return value says that both
  // pages could be loaded, not that they are equal.
  trailsEqual = keywordsEqual = bglayerEqual = false;
  if (common == nullptr) {
    LOG(ERROR) << "compare_note_pages: no note context";
    return false;
  }
  QvfileLoad loader;
  Fileindex index1;
  Fileindex index2;
  Filefeature file1;
  Filefeature file2;
  Pagefeature page1;
  Pagefeature page2;
  PagefeatureReadFlag flags1 = orientationOnly();
  PagefeatureReadFlag flags2 = orientationOnly();
  if (loader.load_fileindex_filefeature_pagefeature(path1, index1, file1, page1, page, flags1) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error for file1";
    return false;
  }
  if (loader.load_fileindex_filefeature_pagefeature(path2, index2, file2, page2, page, flags2) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error for file2";
    return false;
  }
  // load_note_page leaves the strokes in common->PAGETRAILS, so both pages pass through the same
  // place. The first list must be copied before the second load, and `common` is left with the
  // strokes of `path2`.
  if (loader.load_note_page(common, path1, page, "MAINLAYER", page1.ORIENTATION,
                             convert_machine_type(file1.fetch_machine_type()), false) != 0) {
    LOG(ERROR) << "load_note_page error for file1";
    return false;
  }
  std::vector<TrailContainer> trails1 = common->PAGETRAILS;
  if (loader.load_note_page(common, path2, page, "MAINLAYER", page2.ORIENTATION,
                             convert_machine_type(file2.fetch_machine_type()), false) != 0) {
    LOG(ERROR) << "load_note_page error for file2";
    return false;
  }
  std::vector<TrailContainer> trails2 = common->PAGETRAILS;
  trailsEqual = compare_trails(trails1, trails2);
  keywordsEqual = compare_keywords(path1, path2, page);
  bglayerEqual = compare_bglayer(path1, path2, page);
  return true;
}

// Strokes are compared by their position in the list, so the same strokes in another order count
// as different.
bool QvfileChange::compare_trails(std::vector<TrailContainer>& trails1, std::vector<TrailContainer>& trails2) {
  if (trails1.size() != trails2.size()) {
    LOG(ERROR) << "trails size not equal: " << trails1.size() << " vs " << trails2.size();
    return false;
  }
  for (size_t i = 0; i < trails1.size(); ++i) {
    const TrailContainer& a = trails1[i];
    const TrailContainer& b = trails2[i];
    // Of the points just the number is compared, not the coordinates, so a stroke that was moved
    // still counts as equal.
    if (a.m_trailNumInPage == b.m_trailNumInPage && a.penType == b.penType && a.penColor == b.penColor &&
        a.m_trailType == b.m_trailType && a.m_points.size() == b.m_points.size() &&
        a.m_trailStatus == b.m_trailStatus) {
      continue;
    }
    LOG(ERROR) << "trail[" << i << "] not equal: "
               << "m_trailNumInPage: " << a.m_trailNumInPage << " vs " << b.m_trailNumInPage
               << ", penType: " << a.penType << " vs " << b.penType << ", penColor: " << a.penColor << " vs "
               << b.penColor << ", m_trailType: " << a.m_trailType << " vs " << b.m_trailType
               << ", m_points.size(): " << a.m_points.size() << " vs " << b.m_points.size()
               << ", m_trailStatus: " << a.m_trailStatus << " vs " << b.m_trailStatus;
    return false;
  }
  return true;
}

bool QvfileChange::compare_keywords(std::string path1, std::string path2, int page) {
  QvfileLoad loader;
  const int count1 = loader.get_page_keywords_num(path1, page);
  const int count2 = loader.get_page_keywords_num(path2, page);
  // A negative count is a failed read. It gives false as a difference does, and the log tells the
  // two apart.
  if (count1 < 0 || count2 < 0) {
    LOG(ERROR) << "get_page_keywords_num error";
    return false;
  }
  if (count1 != count2) {
    LOG(ERROR) << "keywords num not equal: " << count1 << " vs " << count2;
    return false;
  }
  // Keywords are numbered from 1, and the same number must hold the same text in both files.
  for (int i = 1; i <= count1; ++i) {
    Keywordfeature k1;
    Keywordfeature k2;
    if (loader.load_page_keywordfeature(k1, path1, page, i) != 0) {
      LOG(ERROR) << "load_page_keywordfeature error for file1, keyword " << i;
      return false;
    }
    if (loader.load_page_keywordfeature(k2, path2, page, i) != 0) {
      LOG(ERROR) << "load_page_keywordfeature error for file2, keyword " << i;
      return false;
    }
    if (k1.KEYWORD != k2.KEYWORD) {
      LOG(ERROR) << "keyword[" << i << "] content not equal: \"" << k1.KEYWORD << "\" vs \""
                 << k2.KEYWORD << "\"";
      return false;
    }
  }
  return true;
}

// The background is judged by its style name and checksum; no image is compared.
bool QvfileChange::compare_bglayer(std::string path1, std::string path2, int page) {
  QvfileLoad loader;
  Pagefeature p1;
  Pagefeature p2;
  PagefeatureReadFlag flags;
  flags.pagestyle = flags.pagestylemd5 = true;
  if (loader.load_pagefeature(path1, p1, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error for file1";
    return false;
  }
  if (loader.load_pagefeature(path2, p2, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error for file2";
    return false;
  }
  if (p1.PAGESTYLE == p2.PAGESTYLE && p1.PAGESTYLEMD5 == p2.PAGESTYLEMD5) return true;
  LOG(ERROR) << "bglayer not equal: style \"" << p1.PAGESTYLE << "\" vs \"" << p2.PAGESTYLE << "\", stylemd5 \""
             << p1.PAGESTYLEMD5 << "\" vs \"" << p2.PAGESTYLEMD5 << "\"";
  return false;
}

// ---- Index entries of titles and links dropped by page ordinal

namespace {

// Drops, among the sorted entries that begin with `prefix` (kind and page
// digits), those whose 1-based position is listed; then index and tail.
int dropPageEntries(QvCommon* common, const std::string& path, const std::string& prefix,
                    const std::string& ordinals) {
  std::vector<int> listed;
  // Empty pieces are skipped, so "1,,3" gives 1 and 3. atoi turns text without a number into 0,
  // which matches no position counted from 1.
  for (const std::string& piece : split_string(ordinals, ",")) {
    if (!piece.empty()) listed.push_back(atoi(piece.c_str()));
  }
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  // A read failure while opening is reported as an index failure, the same code the load above
  // gives.
  if (code != QV_SUCCESS) return step.finish(code == QV_ERR_READ ? QV_ERR_INDEX_LOAD : code, 0, "fclose error");
  // Must precede the index write, which is what carries the counter's entry to the file.
  if (common != nullptr) index.change_modulesii_site_for_dirtypages(common->DIRTY_DATA);
  // Just the index entries go; the title or link modules and their bitmaps stay in the file
  // without a key.
  code = writeIndexAndTail(step.fp(), without_listed(index.m_fileindex_modulesiis, prefix, listed),
                           "write_moduleitem_to_file error");
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

}  // namespace

// The page number is padded as in annotation_key. With four digits, page 3 gives TITLE_0003, which
// does not match the titles of page 30 under TITLE_0030; without the padding, TITLE_3 would match
// both.
int QvfileChange::erase_titles_by_page(QvCommon* common, std::string path, int page, std::string ordinals) {
  return dropPageEntries(common, path, "TITLE_" + padding_zero_page(page, false), ordinals);
}

int QvfileChange::erase_links_by_page(QvCommon* common, std::string path, int page, std::string ordinals,
                                      int inoutFlag) {
  // Flag 0 picks LINKO_, other values LINKI_. The ordinals count within that kind alone.
  return dropPageEntries(common, path, (inoutFlag == 0 ? "LINKO_" : "LINKI_") + padding_zero_page(page, false),
                         ordinals);
}
