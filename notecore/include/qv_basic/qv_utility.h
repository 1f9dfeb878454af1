// Small helpers shared by every unit of the engine: releases, string tests
// and splitting, time and thread texts, page-number padding, rectangles, the
// Java rectangle readers, a command runner, inode query, the reboot trigger;
// and the machine types, page sizes and rotation codes.
#pragma once

#include <jni.h>
#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"

// ---- Releases (each does nothing for a null pointer) -----------------------
void free_cimage(CIMAGE*& image);
// Deleter for owning smart pointers of CIMAGE.
void free_cimage_for_unique_ptr(CIMAGE* image);
void free_pointer(unsigned char*& p);
void free_pointer(char*& p);
void free_pointer(unsigned int*& p);
void free_pointer(unsigned short*& p);
void free_pointer(int*& p);

// ---- Strings ----------------------------------------------------------------
// Both false when either string is empty.
bool starts_with(std::string s, std::string prefix);
bool ends_with(std::string s, std::string suffix);
// Cuts at every character of delims; each delimiter closes a piece (empty
// pieces included); a non-empty remainder is one more piece.
std::vector<std::string> split_string(std::string s, std::string delims);
// Splitter of module text: every non-empty part between delimiters gives the
// part without its first character (the opening "<").
std::vector<std::string> split_index(std::string s, std::string delims);
// n right-aligned in 4 characters filled with '0'; with clamp a negative n is 0.
std::string padding_zero_page(int n, bool clamp);
// The same for a decimal text; only the text up to its first white space is
// returned. A text that is not a number is not clamped.
std::string padding_zero_page(std::string n, bool clamp);

// ---- Time and identity --------------------------------------------------------
// %Y%m%d%H%M%S and three digits of milliseconds.
std::string getCurSysTime();
std::string get_thread_id_str();
// Inode number, or -1.
long get_file_inode(std::string path);

// ---- Geometry and Java rectangles -------------------------------------------
bool is_rect_contain(cv::Rect inner, cv::Rect outer);
// android.graphics.Rect as x, y, width, height.
cv::Rect get_rect_info_java(JNIEnv* env, jobject rect);
// left, top, right, bottom taken unchanged as x, y, width, height.
cv::Rect get_rect_info_opencv(JNIEnv* env, jobject rect);

// ---- Commands and device ----------------------------------------------------
// Runs a fixed command line; true only when it exited with status 0.
bool call_sys_cmd(std::string cmd);
// Writes "1" into the power-management reboot node.
void reboot_write();
// Node written by reboot_write ("/sys/rk8xx/reboot" by default).
void set_reboot_node_path(const std::string& path);
std::string get_reboot_node_path();

// ---- Machine types, page sizes and rotation codes ---------------------------
// 2 "R8Q", 3 "R7Q", 4 "T8", 5 "T7"; any other number "T8".
std::string convert_machine_type(int machineType);
// "R8Q" 2, "R7Q" 3, "T7" 5; every other name 4.
int convert_machine_type(std::string name);
// 1 when only the second is type 5, 2 when only the first is, else 0.
int is_diff_machine_type(int first, int second);
CIMAGESIZE get_cimagesize(int rotation, const std::string& machineName);
// The rectangle clipped to the page; (0, 0, 0, 0) when nothing is left.
cv::Rect format_rect_by_rotation(cv::Rect rect, int rotation, const std::string& machineName);
// Range of the live digitiser (first kept input device); 16224 x 21632 when
// none is found.
void get_max_xy(int& maxX, int& maxY);
int get_real_maxx_by_rotation(int machineType, int rotation);
int get_real_maxy_by_rotation(int machineType, int rotation);
int get_real_length_by_machine_type(int length, int machineType);
int normalize_angle(int degrees);
bool is_split_rotation(int rotation);
int get_realtime_recogn_standard_rotation(int rotation);
// 2 or 4 when the image is exactly that many times a page in both sides, else 1.
int get_draw_times(CIMAGE* image);
