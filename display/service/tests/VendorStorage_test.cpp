/*
 * Checks how ZQEink stores, reads, clears and logs vendor storage items, and how its constructor
 * and Init carry values between items and system properties. Tests mostly place items directly and
 * read them through the service, or write through the service and inspect the item directly, so
 * each direction is judged by itself. The constructor already reads storage and properties, so
 * what it should see has to be set up before the ZQEink is built.
 */
#include "VendorStorage.h"

#include <android/log.h>
#include <platform/vendor_storage_standin.h>

#include <filesystem>
#include <string>

#include "ZQEink.h"
#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::NvID;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

class VendorItemsTest : public ServiceFixture {
 protected:
  // Returns the text ReadNVFlags gives its callback; failures arrive as text too, such as "null"
  // or "err".
  std::string read(ZQEink& s, NvID id) {
    return zqtest::handedBack([&](auto cb) { s.ReadNVFlags(id, cb); });
  }
};

// A missing item and one that starts with a zero byte both read as "null", while an item of length
// 0 reads as "".
TEST_F(VendorItemsTest, ReadNVFlagsHandsBackTheItemOrTheFailureText) {
  const std::string full(120, 'x');
  struct Case {
    const char* what;
    // The last row is 65543, and 65543 & 0xffff is 7, so it reads the "T8" that the first row
    // stored. The rows therefore depend on their order and on sharing one storage.
    int32_t id;
    // When false, nothing is put and the storage stays as the earlier rows left it.
    bool present;
    std::string stored;
    std::string expected;
    const char* log;
  } cases[] = {
      {"plain item", 7, true, "T8", "T8", "value: T8 retvalue len: 2"},
      {"missing item", 9, false, "", "null", "Can not find the id ret: -1"},
      {"zero data", 5, true, std::string(2, '\0'), "null", "value:  retvalue len: 0"},
      {"length 0", 17, true, "", "", "Read Value: , id: 17"},
      {"all 120 bytes", 23, true, full, full, "retvalue len: 120"},
      {"low 16 bits address the item", 65536 + 7, false, "", "T8", "Read Value: T8, id: 65543"},
  };
  ZQEink s(config());
  for (const Case& c : cases) {
    if (c.present) putItem(static_cast<uint16_t>(c.id), c.stored);
    clearLog();
    EXPECT_EQ(read(s, static_cast<NvID>(c.id)), c.expected) << c.what;
    EXPECT_GE(logCount(c.log), 1) << c.what;
  }
}

TEST_F(VendorItemsTest, WriteAndClearReachTheItem) {
  ZQEink s(config());
  ASSERT_TRUE(s.WriteNVFlags(NvID::MODEL_NAME, "R8Q"));
  std::string v;
  ASSERT_TRUE(item(7, &v));
  EXPECT_EQ(v, "R8Q");
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "ZQEink write flag: 7 value: R8Q"));
  // 65541 is 65536 + 5, so the value lands in item 5.
  EXPECT_TRUE(s.WriteNVFlags(static_cast<NvID>(65541), "disp"));
  ASSERT_TRUE(item(5, &v));
  EXPECT_EQ(v, "disp");
  // 120 bytes is the longest value an item takes.
  std::string full(120, 'y');
  EXPECT_TRUE(s.WriteNVFlags(NvID::EINK_VCOM, full));
  EXPECT_EQ(read(s, NvID::EINK_VCOM), full);
  // A value longer than the item is refused, not cut.
  EXPECT_FALSE(s.WriteNVFlags(NvID::EINK_VCOM, std::string(121, 'z')));
  // The refused write must leave the earlier value whole.
  EXPECT_EQ(read(s, NvID::EINK_VCOM), full);
  // A zero byte ends the copy; the length stays the value's.
  EXPECT_TRUE(s.WriteNVFlags(NvID::MODEL_NAME, std::string("ab\0cd", 5)));
  ASSERT_TRUE(item(7, &v));
  // Five bytes are stored: "ab" and three zeros, so the "cd" after the zero byte is lost.
  EXPECT_EQ(v, std::string("ab\0\0\0", 5));
  EXPECT_TRUE(s.ClearNVFlags(NvID::MODEL_NAME));
  ASSERT_TRUE(item(7, &v));
  // Clearing overwrites the item with 120 zero bytes and does not remove it, so it is still found
  // here but reads as "null".
  EXPECT_EQ(v, std::string(120, '\0'));
  EXPECT_EQ(read(s, NvID::MODEL_NAME), "null");
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Clear flag: 7"));
}

TEST_F(VendorItemsTest, RefusedWritesReturnFalseAndLog) {
  ZQEink s(config());
  // The node can still be opened and only its writes fail, which separates this path from the one
  // with no node at all.
  ASSERT_TRUE(platform::vendorStorageStandinSetFlags(path("/dev/vendor_storage"),
                                                     platform::kVendorStorageRefuseWrites));
  clearLog();
  EXPECT_FALSE(s.WriteNVFlags(NvID::MODEL_NAME, "x"));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "vendor write error! ret: -1"));
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "ZQEink write flag: 7 value: x error!"));
  // Clearing is itself a write of zeros, so the same flag makes it fail.
  EXPECT_FALSE(s.ClearNVFlags(NvID::MODEL_NAME));
}

TEST_F(VendorItemsTest, WithoutTheNodeEverythingFails) {
  // Removed before construction, because the constructor reads the vcom item and its error line is
  // checked too.
  std::filesystem::remove(path("/dev/vendor_storage"));
  ZQEink s(config());
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Get eink vcom error!"));
  // A failed vcom read leaves the property unset instead of storing an error text in it.
  EXPECT_EQ(property("sys.odm.brisol.einkvcom"), "<missing>");
  clearLog();
  // "err" means the storage could not be opened, as against "null" for an item without a value.
  EXPECT_EQ(read(s, NvID::PSN), "err");
  EXPECT_FALSE(s.WriteNVFlags(NvID::PSN, "x"));
  EXPECT_FALSE(s.ClearNVFlags(NvID::PSN));
  // One line for each of the three calls; the constructor's own failures were cleared above.
  EXPECT_GE(logCount("vendor_storage open fail!"), 3);
  clearLog();
  EXPECT_FALSE(s.Init());
  // These texts must match the service's log letter for letter, spelling included.
  for (const char* line : {"Get Psn error!", "Get modlename error!", "Get diaplay id error!"}) {
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, line)) << line;
  }
  // This line is logged although Init returned false, so callers must go by the result.
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "ZQEink init sucess."));
}

TEST_F(VendorItemsTest, ConstructorLogsRegionsAndMirrorsVcom) {
  setProperty("ro.boot.target.region", "EU");
  // Item 17 holds the vcom value that the constructor copies into the property.
  putItem(17, "-1850");
  ZQEink s(config());
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Region info nv: UNSET target: EU"));
  EXPECT_EQ(property("sys.odm.brisol.einkvcom"), "-1850");
}

// The serial number goes from item to property; board id and model go from property to item. The
// rows all expect false because item 5, the display id, is absent, even though Init then writes a
// default there.
TEST_F(VendorItemsTest, InitCopiesIdentityBetweenItemsAndProperties) {
  struct Case {
    const char* what;
    const char* psn;        // stored item 19, null: none
    const char* board;      // property ro.boot.hwboardid, null: missing
    const char* model;      // property ro.product.vendor.model, null: missing
    const char* storedModel;
    const char* psnProperty;     // expected ro.odm.brisol.psn
    const char* boardItem;       // expected item 9, null: none
    // A missing model property replaces a stored "R8Q" with "UNSET".
    const char* modelItem;       // expected item 7
    bool result;
  } cases[] = {
      {"all present", "SN1", "B2", "R8Q", "old", "SN1", "B2", "R8Q", false},
      {"stored model equal", "SN1", nullptr, "R8Q", "R8Q", "SN1", nullptr, "R8Q", false},
      {"missing model property", "null", nullptr, nullptr, "R8Q", "<missing>", nullptr, "UNSET", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs fresh storage and an empty property store. Otherwise the "UNSET" that Init
    // wrote to item 5 in one row would let the display id read succeed in the next.
    ASSERT_TRUE(platform::vendorStorageStandinCreate(path("/dev/vendor_storage")));
    writeText(path("/properties/store"), "");
    // An item of zero bytes reads as "null".
    putItem(19, std::string(c.psn) == "null" ? std::string(1, '\0') : std::string(c.psn));
    if (c.board != nullptr) setProperty("ro.boot.hwboardid", c.board);
    if (c.model != nullptr) setProperty("ro.product.vendor.model", c.model);
    putItem(7, c.storedModel);
    ZQEink s(config());
    clearLog();
    EXPECT_EQ(s.Init(), c.result);
    EXPECT_EQ(property("ro.odm.brisol.psn"), c.psnProperty);
    std::string v;
    // Without a board property, item 9 must not be created, not even with a default.
    EXPECT_EQ(item(9, &v), c.boardItem != nullptr);
    if (c.boardItem != nullptr) {
      EXPECT_EQ(v, c.boardItem);
    }
    ASSERT_TRUE(item(7, &v));
    EXPECT_EQ(v, c.modelItem);
    // No display id item: the read fails, the default is written.
    ASSERT_TRUE(item(5, &v));
    EXPECT_EQ(v, "UNSET");
    EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Get diaplay id error!"));
  }
  // With the display id stored and equal, Init succeeds and writes nothing.
  setProperty("ro.build.display.id", "V1.2");
  // Storage and properties carry over from the last row, where item 7 is "UNSET" and the model
  // property is missing; the display id is what turns the result to true.
  putItem(5, "V1.2");
  ZQEink s(config());
  EXPECT_TRUE(s.Init());
}

TEST_F(VendorItemsTest, TheSerialNumberIsNeverLogged) {
  putItem(19, "SECRET-SN-42");
  ZQEink s(config());
  clearLog();
  EXPECT_EQ(read(s, NvID::PSN), "SECRET-SN-42");
  EXPECT_TRUE(s.WriteNVFlags(NvID::PSN, "SECRET-SN-43"));
  // 65555 addresses item 19 as well, so the choice to hide a value has to use the low 16 bits, not
  // the id as passed.
  EXPECT_TRUE(s.WriteNVFlags(static_cast<NvID>(65536 + 19), "SECRET-SN-44"));
  // Init copies the serial number to a property, so its lines are searched too.
  s.Init();
  for (const std::string& line : logTexts()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  // One read and two writes, each of a 12-byte value.
  EXPECT_GE(logCount("<item 19, 12 bytes>"), 3);
}

// Every line that shows a value shows it in clear for the items anyone may
// read, and only the item and the value's length for every other item.
TEST_F(VendorItemsTest, OnlyTheItemsAnyoneMayReadAreLoggedInClear) {
  struct Case {
    int32_t id;
    std::string value;
    // The value as the log should show it: the text itself, or the item number and length.
    std::string shown;
  } cases[] = {
      {1, "356938035643809", "<item 1, 15 bytes>"},  // an IMEI
      {19, "SN-0042", "<item 19, 7 bytes>"},
      {3, "a4:5e:60:e1:22:07", "<item 3, 17 bytes>"},
      {65536 + 1, "356938035643810", "<item 1, 15 bytes>"},
      {200, std::string(120, 'k'), "<item 200, 120 bytes>"},
      {5, "V1.2", "V1.2"},
      {7, "R8Q", "R8Q"},
      {9, "B2", "B2"},
      {17, "-1850", "-1850"},
      {23, "123456", "123456"},
      {65536 + 7, "R9Q", "R9Q"},
  };
  ZQEink s(config());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id = std::to_string(c.id);
    // Log lines carry the id as passed, but the hidden form names the item: 65537 is logged as
    // flag 65537 with "<item 1, 15 bytes>".
    const std::string item = std::to_string(c.id & 0xffff);
    const std::string length = std::to_string(c.value.size());
    clearLog();
    ASSERT_TRUE(s.WriteNVFlags(static_cast<NvID>(c.id), c.value));
    EXPECT_EQ(read(s, static_cast<NvID>(c.id)), c.value);
    // Refusing writes brings out the error line, which must hide the value in the same way.
    ASSERT_TRUE(platform::vendorStorageStandinSetFlags(path("/dev/vendor_storage"),
                                                       platform::kVendorStorageRefuseWrites));
    EXPECT_FALSE(s.WriteNVFlags(static_cast<NvID>(c.id), c.value));
    // Lifted again, or the next row's first write would fail.
    ASSERT_TRUE(platform::vendorStorageStandinSetFlags(path("/dev/vendor_storage"), 0));
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Check id value: " + c.shown + " is valid."));
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "ZQEink write flag: " + id + " value: " + c.shown));
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "ZQEink write flag: " + id + " value: " + c.shown + " error!"));
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "value: " + c.shown + " retvalue len: " + length));
    EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Read Value: " + c.shown + ", id: " + id));
    // For hidden values the whole log of the row is searched, so a line not listed above cannot
    // show one unnoticed.
    if (c.shown != c.value) {
      for (const std::string& line : logTexts()) {
        EXPECT_EQ(line.find(c.value), std::string::npos) << line;
      }
    }
  }
}

}  // namespace
