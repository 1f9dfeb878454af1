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

// One external link of a page (qv_file/qv_file_operation/qv_file_change.h).
struct ExternalLinkInfo;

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
// Local time as %Y%m%d%H%M%S followed by the first `fractionDigits` (0 to 6)
// digits of its microseconds.
std::string local_time_text(int fractionDigits);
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
// A length on the 1404-wide page scaled to the machine type's page (rounded,
// halves away from zero); a result past the int range is held to it.
int get_real_length_by_machine_type(int length, int machineType);
int normalize_angle(int degrees);
bool is_split_rotation(int rotation);
int get_realtime_recogn_standard_rotation(int rotation);
// 2 or 4 when the image is exactly that many times a page in both sides, else 1.
int get_draw_times(CIMAGE* image);

// ---- Searches, module filters and layers -----------------------------------
// Layer names and numbers: "MAINLAYER" 0, "LAYER1" 1, "LAYER2" 2, "LAYER3" 3,
// "BGLAYER" 4 (the background layer). A layer sequence text lists names
// separated by ",".
bool is_element_exists_int(std::vector<int>& values, int value);
bool is_element_exists_string(std::vector<std::string>& values, std::string value);
// Index of the first occurrence, -1 when absent.
int get_element_index_int(std::vector<int>& values, int value);
int get_element_index_string(std::vector<std::string>& values, std::string value);
// Replaces `destination` with copies of the source items whose key starts with
// `prefix` (starts_with), in source order; an empty prefix copies nothing.
void assort_moduleitem_vector(std::vector<ModuleItem>& source, std::vector<ModuleItem>& destination,
                              std::string prefix);
// Strict orders of external-link records by link page number.
bool compare_external_linkinfo_asc(ExternalLinkInfo a, ExternalLinkInfo b);
bool compare_external_linkinfo_desc(ExternalLinkInfo a, ExternalLinkInfo b);
// Unknown names give 0; unknown numbers "MAINLAYER".
int convert_layer(const std::string& name);
std::string convert_layer(int number);
// Whether a piece of the comma-separated text, or an element, is exactly "BGLAYER".
bool is_bglayer_exists(std::string layers);
bool is_bglayer_exists(std::vector<std::string> layers);
// Removes every element equal to `name`; true when one was removed.
bool delete_specify_layer_from_layers(std::vector<std::string>& layers, std::string name);

// ---- Paths, folders and file sizes ------------------------------------------
// Creates the folder part of a file path (up to its last "/") when missing.
bool ensure_directory_for_file(std::string path);
// Creates every missing level of a folder path, which must end with "/" and
// be shorter than 4096 characters (mode 0777 before the umask). Levels made
// before a failure stay.
bool create_directories(std::string path);
// "/a/b/page.note" gives "/a/b/", "page", "note"; the dot belongs to neither.
// An empty path leaves the outputs unchanged.
void split_path(const std::string& full, std::string& directory, std::string& name, std::string& extension);
std::string get_filename_by_split_path(const std::string& full);
// Size in bytes, -1 on failure.
long get_file_content_size(std::string path);
// Both exist and have the same size.
bool compare_file_size(const std::string& first, const std::string& second);
// ASCII A-Z lowered; every other byte unchanged.
std::string string_to_lower(const std::string& text);
