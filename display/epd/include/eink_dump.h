// Debug picture dumps of the e-paper update library: image buffers as BMP
// files (32-bit RGBA, 8-bit gray, 16-level gray as 4 bits, 1 bit), raw
// buffers, and BMP files loaded back. Dumps go to a settable folder,
// "/data/vendor/eink/" until one is set; files are created with mode 0664.
#pragma once

namespace android {

void setSaveBmpFilePath(const char* path);
// The current dump folder (ends with '/').
const char* getSaveBmpFilePath();

void saveRGBAtoBmpRect(int fd, void* addr, int x, int y, int w, int h, int stride);
void saveRgbaToBmp(const char* path, void* p, int w, int h);
int saveRGBABufferToBmp(const char* name, void* addr, int unused, int w, int h, int stride);
void saveFbLayerDataToBmpRect(void* p, int x, int y, int w, int h, int stride);
void saveDataToBin(const char* name, void* p, int w, int h, int bpr);
void saveGray8DataToBmpWH(const char* name, void* p, int x, int y, int w, int h);
void saveGray8DataToBmpFp(const char* path, void* p, int w, int h);
void saveGray16DataToBmpWH(const char* name, void* p, int w, int h);
void saveGray1DataToBmpWH(const char* name, void* data, int w, int h);
int saveBufferToFile(const void* buf, int size, const char* path);
// Loads a BMP top-down into a new buffer (free it with free()); 8-bit palette
// images become gray values. 1 on success, 0 on failure (pixels stays null).
int loadRgbaBmp(const char* path, void*& pixels, int& w, int& h, int& bpr, int& bits);

}  // namespace android
