#include <platform/vendor_storage.h>
#include <platform/vendor_storage_standin.h>

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct Record {
  unsigned char bytes[128];
};

Record request(uint16_t id, uint16_t len, const std::string& data = "") {
  Record r{};
  const uint32_t tag = 0x56524551;
  std::memcpy(r.bytes, &tag, 4);
  std::memcpy(r.bytes + 4, &id, 2);
  std::memcpy(r.bytes + 6, &len, 2);
  std::memcpy(r.bytes + 8, data.data(), data.size());
  return r;
}

uint16_t lengthOf(const Record& r) {
  uint16_t len;
  std::memcpy(&len, r.bytes + 6, 2);
  return len;
}

class VendorStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vendor_storage_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    store_ = dir_ + "/vendor_storage";
    ASSERT_TRUE(platform::vendorStorageStandinCreate(store_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  int call(unsigned long code, Record* r) {
    int fd = platform::vendorStorageOpen(store_.c_str());
    EXPECT_GE(fd, 0);
    int result = platform::vendorStorageIoctl(fd, code, r->bytes);
    platform::vendorStorageClose(fd);
    return result;
  }
  std::string dir_, store_;
};

TEST_F(VendorStorageTest, WrittenItemsReadBackAndReplace) {
  Record w = request(19, 5, "SN123");
  ASSERT_EQ(call(platform::kVendorStorageWriteItem, &w), 0);
  Record w2 = request(19, 3, "ABC");
  ASSERT_EQ(call(platform::kVendorStorageWriteItem, &w2), 0);
  Record r = request(19, 120);
  ASSERT_EQ(call(platform::kVendorStorageReadItem, &r), 0);
  EXPECT_EQ(lengthOf(r), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes + 8), 3), "ABC");
  std::string stored;
  ASSERT_TRUE(platform::vendorStorageStandinGet(store_, 19, &stored));
  EXPECT_EQ(stored, "ABC");
}

TEST_F(VendorStorageTest, RefusedRequests) {
  Record missing = request(7, 120);
  EXPECT_EQ(call(platform::kVendorStorageReadItem, &missing), -1);
  EXPECT_EQ(errno, ENOENT);
  Record tooLong = request(7, 121);
  EXPECT_EQ(call(platform::kVendorStorageWriteItem, &tooLong), -1);
  Record badTag = request(7, 1, "x");
  std::memset(badTag.bytes, 0, 4);
  EXPECT_EQ(call(platform::kVendorStorageWriteItem, &badTag), -1);
  ASSERT_TRUE(platform::vendorStorageStandinSetFlags(store_, platform::kVendorStorageRefuseWrites));
  Record w = request(7, 1, "x");
  EXPECT_EQ(call(platform::kVendorStorageWriteItem, &w), -1);
  EXPECT_FALSE(platform::vendorStorageStandinGet(store_, 7, nullptr));
}

TEST_F(VendorStorageTest, MissingNodeDoesNotOpen) {
  EXPECT_EQ(platform::vendorStorageOpen((dir_ + "/none").c_str()), -1);
}

}  // namespace
