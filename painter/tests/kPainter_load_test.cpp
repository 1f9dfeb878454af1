// Loading the live-path painter library: it binds biggerRect of the stroke
// library at load, so it loads only after the stroke library. This program
// does not link the stroke library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

TEST(LivePainterLoad, FailsCleanlyWithoutTheStrokeLibrary) {
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "_Z10biggerRectRKN2cv5Rect_IiEEi"), nullptr);
  void* h = dlopen(WPAINTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_EQ(h, nullptr);
  const std::string error = dlerror();
  EXPECT_NE(error.find("biggerRect"), std::string::npos) << error;
}

TEST(LivePainterLoad, LoadsAndBindsBiggerRectOfTheStrokeLibrary) {
  void* ink = dlopen(INKGEOM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(ink, nullptr) << dlerror();
  void* h = dlopen(WPAINTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // The variant has no biggerRect of its own: the stroke library's is the
  // only one in the process.
  EXPECT_EQ(dlsym(h, "_Z10biggerRectRKN2cv5Rect_IiEEi"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_Z10biggerRectRKN2cv5Rect_IiEEi"), dlsym(ink, "_Z10biggerRectRKN2cv5Rect_IiEEi"));
  EXPECT_NE(dlsym(h, "_ZN2wd8wPainter9drawPointERN2cv3MatERKNS1_6Point_IfEEiiibbblb"), nullptr);
  // What the variant does not export stays inside it.
  EXPECT_EQ(dlsym(h, "_Z10cimage2MatPK6CIMAGE"), nullptr);
  EXPECT_NE(dlsym(ink, "_Z10cimage2MatPK6CIMAGE"), nullptr);
  EXPECT_EQ(dlclose(h), 0);
}
