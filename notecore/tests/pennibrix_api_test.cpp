// The facade's identifiers and recognition metadata over notes whose page
// numbers have gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_c_api/pennibrix_api.h"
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
