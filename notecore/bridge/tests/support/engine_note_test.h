// Fixture of the JVM tests that work on a one-page note of machine type 4,
// written afresh in a temporary folder for each test.
#pragma once

#include <string>

#include "qv_basic/qv_base_definitions.h"
#include "support/engine_note_writer.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace jvmtest {

class EngineNoteTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MACHINETYPE = 4;
    path_ = dir_.file("a.note");
    testsupport::EngineNotePage page;
    page.machineType = 4;
    ASSERT_TRUE(testsupport::writeEngineNote(path_, page));
  }

  testsupport::TempDir dir_;
  std::string path_;
};

}  // namespace jvmtest
