// The facade's identifiers and recognition metadata over notes whose page
// numbers have gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_load.h"
#include "support/stroke_fixtures.h"
#include "tools/getpointsrect.h"
#include "support/imaging_fixture.h"
#include "support/note_reader_fixture.h"

using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using testsupport::FileLogCapture;

namespace {

struct PageState {
  int number;
  int fileStatus;
  int status;
  std::string id;
};

class FacadeTest : public notetest::ReaderTest {
 protected:
  std::string writeNote(const std::string& name, int recognType, const std::vector<PageState>& pages,
                        const std::string& fileId = "F7") {
    const std::string path = dir_.file(name);
    ImagingNote note(path, 3, "note", QVFILE_VERSION, fileId, recognType);
    for (const PageState& s : pages) {
      FixturePage p;
      p.number = s.number;
      p.recognFileStatus = s.fileStatus;
      p.recognStatus = s.status;
      p.pageid = s.id;
      note.addPage(p);
    }
    EXPECT_TRUE(note.finish());
    digests_[path] = calculateFileMD5(path);
    return path;
  }
};

}  // namespace

TEST_F(FacadeTest, PageChoiceForRecognition) {
  const std::string path = writeNote("r.note", 1, {{1, 1, 1, "A"}, {3, 1, 0, "B"}, {8, 0, 1, "C"}});
  PageInfoForRecogn one = PennibrixApi().fetch_pageinfo_for_recogn(path, 1);
  EXPECT_EQ(one.file_id, "F7");
  EXPECT_EQ(one.page_id, "A");
  EXPECT_EQ(one.page_num, 1);
  PageInfoForRecogn zero = PennibrixApi().fetch_pageinfo_for_recogn(path, 0);
  EXPECT_EQ(zero.page_id, "B");
  EXPECT_EQ(zero.page_num, 3);  // found across the gap
  EXPECT_EQ(PennibrixApi().fetch_pageinfo_for_recogn(path, 2).page_num, -1);
  FileLogCapture log;
  const std::string plain = writeNote("p.note", 0, {{1, 1, 1, "A"}});
  PageInfoForRecogn none = PennibrixApi().fetch_pageinfo_for_recogn(plain, 1);
  EXPECT_EQ(none.file_id, "none");
  EXPECT_EQ(none.page_id, "none");
  EXPECT_EQ(none.page_num, -1);
  EXPECT_EQ(log.count("this is not a recogn file, just a normal file"), 1);
  EXPECT_EQ(log.count("fetch_pageinfo_for_recogn cost time:"), 1);
}

TEST_F(FacadeTest, IdentifiersAndPageList) {
  const std::string path = writeNote("i.note", 0, {{1, 0, 0, "A"}, {4, 0, 0, "none"}, {6, 0, 0, "C"}});
  EXPECT_EQ(PennibrixApi().fetch_fileid(path), "F7");
  EXPECT_EQ(PennibrixApi().fetch_pageid(path, 6), "C");
  FileLogCapture log;
  EXPECT_EQ(PennibrixApi().fetch_pageid(path, 4), "");
  EXPECT_EQ(log.count("pageid not set.4"), 1);
  EXPECT_EQ(PennibrixApi().fetch_pageid(path, 5), "");
  EXPECT_EQ(log.count("load_pagefeature error.5"), 1);
  const std::string noId = writeNote("n.note", 0, {{1, 0, 0, "A"}}, "none");
  EXPECT_EQ(PennibrixApi().fetch_fileid(noId), "");
  EXPECT_EQ(log.count("fileid not set."), 1);
  FilePageIdResult list = PennibrixApi().get_file_pageid_list(path);
  ASSERT_EQ(list.code, 0);
  ASSERT_EQ(list.pages.size(), 3u);
  EXPECT_EQ(list.pages[1].page_no, 4);
  EXPECT_EQ(list.pages[2].page_id, "C");
  EXPECT_EQ(list.pages[2].orientation, 1000);
  EXPECT_EQ(PennibrixApi().get_file_pageid_list("").code, 2);
  EXPECT_NE(PennibrixApi().get_file_pageid_list(dir_.file("missing.note")).code, 0);
}

TEST_F(FacadeTest, RecognitionValues) {
  const std::string path = writeNote("v.note", 1, {{1, 2, 0, "A"}, {2, 3, 1, "B"}});
  EXPECT_EQ(PennibrixApi().fetch_file_recogn_type(path), 1);
  EXPECT_EQ(PennibrixApi().fetch_file_recogn_type(dir_.file("missing.note")), -1);
  EXPECT_EQ(PennibrixApi().get_page_recogn_file_status(path, 2, true), 3);
  FileLogCapture log;
  EXPECT_EQ(PennibrixApi().get_page_recogn_file_status(path, 1, false), 2);
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(PennibrixApi().fetch_page_recogn_type(path, 0), -1);
  EXPECT_EQ(log.count("para page_num error"), 1);
  EXPECT_EQ(PennibrixApi().fetch_page_recogn_type(path, 9), -1);
  EXPECT_EQ(log.count("load_pagefeature error.9"), 1);
  EXPECT_EQ(PennibrixApi().fetch_page_recogn_type(path, 1), 0);
}

// Each setter through the facade, read back through the facade's or the
// reader's getters; refused arguments leave the file's bytes as they were.
TEST_F(FacadeTest, RecognitionSettersRoundTrip) {
  const std::string path = writeNote("s.note", 0, {{1, 0, 0, "A"}, {2, 1, 0, "B"}});
  digests_.erase(path);  // this test changes the file
  PennibrixApi api;
  EXPECT_TRUE(api.set_page_recogn_type(path, 2, 1));
  EXPECT_EQ(api.fetch_page_recogn_type(path, 2), 1);
  EXPECT_EQ(api.fetch_page_recogn_type(path, 1), 0);
  EXPECT_TRUE(api.set_page_recogn_file_status(path, 1, 3));
  EXPECT_EQ(api.get_page_recogn_file_status(path, 1, false), 3);
  EXPECT_TRUE(api.set_page_recogn_language(path, 2, "fr"));
  EXPECT_EQ(QvfileLoad().get_page_recogn_language(path, 2), "fr");
  EXPECT_TRUE(api.set_file_recogn_type(path, 1));
  EXPECT_EQ(api.fetch_file_recogn_type(path), 1);
  EXPECT_TRUE(api.set_file_recogn_language(path, "ja"));
  EXPECT_EQ(api.fetch_file_recogn_language(path), "ja");
  // Already set: nothing appended.
  const std::string digest = calculateFileMD5(path);
  EXPECT_TRUE(api.set_page_recogn_type(path, 2, 1));
  EXPECT_TRUE(api.set_file_recogn_language(path, "ja"));
  EXPECT_EQ(calculateFileMD5(path), digest);

  struct Refused {
    const char* log;
    bool result;
  };
  FileLogCapture log;
  const std::vector<Refused> refused = {
      {"para file_path empty", api.set_page_recogn_type("", 1, 0)},
      {"para page_num error", api.set_page_recogn_file_status(path, 0, 1)},
      {"para recogn_type error 2", api.set_page_recogn_type(path, 1, 2)},
      {"para recogn_file_status error 4", api.set_page_recogn_file_status(path, 1, 4)},
      {"para recogn_language error ", api.set_page_recogn_language(path, 1, "")},
      {"file path empty", api.set_file_recogn_type("", 1)},
      {"illegal para recogn_type:5", api.set_file_recogn_type(path, 5)},
      {"recogn language empty", api.set_file_recogn_language(path, "")},
      {"set_page_recogn_type error", api.set_page_recogn_type(path, 7, 1)},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(r.result) << r.log;
    EXPECT_GE(log.count(r.log), 1) << r.log;
  }
  EXPECT_EQ(calculateFileMD5(path), digest);
}

TEST_F(FacadeTest, FreeingTheEraserImagesReleasesWhatTheErasersKept) {
  g_logCimageOpFlag = 1;
  releaseEraseTrailBigImageFindByBit();
  const int before = numOfCimages.load();
  std::vector<TrailContainer> trails = {testsupport::bar(1, 20, 40, 180, 60)};
  TrailContainer line = testsupport::bar(2, 95, 20, 105, 80);
  line.penColor = 255;
  line.m_drawVersion = 3;
  trails.push_back(line);
  std::vector<int> five;
  std::vector<TrailContainer> unused;
  ASSERT_TRUE(eraseTrail(line, trails, five, unused, 1));
  ASSERT_GT(numOfCimages.load(), before);
  PennibrixApi().free_zx_eraser_cimage();
  EXPECT_EQ(numOfCimages.load(), before);
  g_logCimageOpFlag = 0;
}
