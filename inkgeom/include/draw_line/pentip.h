// Pen-tip primitives: stamp one pen tip into an image — a disc ring, a
// textured pencil ring, a square, a dash, a flat line cap, or one bit of a
// packed image. The segment drawers call them for every point between two
// samples.
//
// Byte images are one-byte-per-pixel CIMAGEs (0 black, 255 white); each byte
// primitive takes a write mask of the same geometry and writes a pixel only
// where the mask byte is 0. Colours 0..255 are written as the value; -101
// (checkerboard, black where x + y is even) and -102 (sparse dots, black where
// x and y are both odd) write only 0 and leave the other pixels untouched;
// other colours draw nothing. keepDarker keeps the smaller of the old value
// and the colour. Every stamp is clipped to the image.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

struct CIMAGE;
struct DRAW_PARA;
struct PointInfo2Draw;
struct PointStateInfo;

constexpr int HALFTONE_CHECKERBOARD = -101;
constexpr int HALFTONE_SPARSE_DOTS = -102;

// Pencil seed: drawn from the C library's generator at the first sample of a
// pencil stroke (srand(x * y), then rand()).
extern int g_pencilSeed;

// Ring min(k, 202) of the pen-tip rings around (cx, cy).
void draw_dot_circle(CIMAGE* image, int cx, int cy, int k, int colour, CIMAGE* mask, bool keepDarker);
// Ring k with the pencil grain: a pixel is inked where the pressure's
// threshold is below its grain byte.
void draw_pencil_circle(CIMAGE* image, int cx, int cy, int pressure, int emrType, int k, int colour, CIMAGE* mask,
                        bool keepDarker);
// Block of h rows and w columns with its top-left corner at (x, y), or with
// edgesOnly only the edges a one-pixel move from the state's previous position
// uncovers; noDraw draws nothing. The state's previous position becomes (x, y).
void draw_dot_rectangle(CIMAGE* image, PointStateInfo* state, int x, int y, int h, int w, int colour, CIMAGE* mask,
                        bool keepDarker, bool edgesOnly, bool noDraw);
// Textured square at the sample's position.
void draw_pencil_rectangle(CIMAGE* image, PointInfo2Draw* sample, PointStateInfo* state, int h, int w, int colour,
                           CIMAGE* mask, bool keepDarker, bool edgesOnly);
// Pencil threshold of a pressure: harder pressure, lower threshold.
int getThre(int pressure, int emrType);
// One thin filled dash between two points, drawn when both ends are unmasked.
void draw_line_ellipse(CIMAGE* image, int& x1, int& y1, int& x2, int& y2, int& halfLength, int& colour, CIMAGE* mask);
// One pixel of a 2 x 2 halftone: black where x and y are odd / where x + y is
// even / everywhere but where x is even and y odd.
void draw_dot_4pix_fill_3white(CIMAGE* image, CIMAGE* mask, int x, int y);
void draw_dot_4pix_fill_2white(CIMAGE* image, CIMAGE* mask, int x, int y);
void draw_dot_4pix_fill_1white(CIMAGE* image, CIMAGE* mask, int x, int y);
// One pixel of an 8-bit Mat with its mask and the halftones.
void setPixValue(cv::Mat image, cv::Mat mask, int x, int y, int colour);
// Sets one sub-pixel bit of a packed image (bit 128 >> (x % 8) of byte x / 8).
void set4x4BitValue(cv::Mat image, int x, int y, int colour);
// Flat cap at p1 on the side away from p2 (p1: the disc centre at the
// stroke's end). Ver1 snaps the cap's corners onto the disc's rim, Ver2
// projects the rim onto the cap's base line.
void drawTangentRectangleVer1(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                              bool swapAxes);
void drawTangentRectangleVer2(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                              bool swapAxes);
// version 1: Ver1; any other: Ver2.
void drawTangentRectangle(cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2, int diameter, int colour,
                          bool swapAxes, int version);
// Flat cap into a packed image (one bit per sub-pixel).
void drawTangentRectangle4x4bit(DRAW_PARA& para, cv::Mat image, cv::Mat mask, cv::Point p1, cv::Point p2,
                                int diameter, int colour, bool swapAxes, bool shortCap);
// Integer points of the circle of radius r (midpoint algorithm, 8 per step).
std::vector<cv::Point> getCircleEdgePoints(cv::Point centre, int r);
// Bresenham points from (x0, y0) to (x1, y1), both ends included, into out;
// count = number written. Refused (count 0, one log line) beyond 61440 points
// or for ends outside the 16-bit range.
void getLinePoints(int x0, int y0, int x1, int y1, kelvoPoint* out, int* count);
// True (and drawn = false) when the point is outside the image (its last row
// counts as outside); otherwise moves it inward so that a stamp of half-width
// r fits, and returns false.
bool judgePointNotInImageAxis(short& x, short& y, int const& r, CIMAGE* image, bool& drawn);

// Back to the state at load: pencil seed and calibration.
void resetPencilState();
