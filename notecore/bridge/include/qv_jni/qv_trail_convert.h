// Strokes to and from their Java mirrors: JniTrailData (one public field per
// stroke property, primitive arrays for the per-sample lists) and, from Java,
// JniTrailContainer (get_/set_ accessors, java.util.ArrayList per list). Java objects
// returned are local references owned by the caller; every other local
// reference made on the way is deleted as soon as it has served.
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"

// Writes every field of the JniTrailData `target` from the stroke. The
// process mode is `processMode` when `modeGiven`, else derived from the pen
// type and colour; the refresh rectangle is `clip`. With `withRecognition`
// the recognition points of a stroke that goes to recognition are mapped to
// `recognitionSize`; geometry strokes carry their shape in `geometrySize`
// pixels.
void generate_jnitraildata_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                    TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                    int processMode, jobject target);
// A new java/util/ArrayList of new JniTrailData objects, one per stroke in
// order; with `modesGiven` stroke i takes processModes[i] (0 past its end).
jobject generate_jnitraildatas_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize,
                                         const CIMAGESIZE& geometrySize, std::vector<TrailContainer>& trails,
                                         bool withRecognition, bool modesGiven, cv::Rect clip,
                                         const std::vector<int>& processModes);

// Fills the stroke from the fields of a JniTrailData; null arrays and
// objects leave their members as they were, a null string gives "".
void generate_trail_by_jnitraildata(JNIEnv* env, jobject source, TrailContainer& trail);
// The strokes of a Java list of JniTrailData, in list order (none for a null list).
std::vector<TrailContainer> generate_trails_by_jnitraildatas(JNIEnv* env, jobject list);

// Fills the stroke through the getters of a JniTrailContainer. Lists must be
// java.util.ArrayList (others read as empty) and their elements of the
// property's class (others are skipped); per-sample lists append to what the
// stroke holds, contours and hierarchy replace it; null strings give "",
// a null rrd or shift rectangle leaves its member. A getter that throws ends
// the fill, the exception left pending. Strokes written by
// "penniBrixDocument" come out without write-disable areas.
void generate_trail_by_jnitrail(JNIEnv* env, jobject source, TrailContainer& trail);
// The strokes of a Java list of JniTrailContainer, in list order (none for a
// null list); elements of another class are skipped, and the first Java
// exception ends the list before the stroke it hit.
std::vector<TrailContainer> generate_trails_by_jnitrails(JNIEnv* env, jobject list);

// Writes every property of the JniTrailContainer `target` through its
// setters, with the same rules as generate_jnitraildata_by_trail (lists are
// java/util/ArrayList of the property's element class).
void generate_jnitrail_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                int processMode, jobject target);
// A new java/util/ArrayList of new JniTrailContainer objects, one per stroke
// in order; with `modesGiven` stroke i takes processModes[i] (0 past its end).
jobject generate_jnitrails_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                     std::vector<TrailContainer>& trails, bool withRecognition, bool modesGiven,
                                     cv::Rect clip, const std::vector<int>& processModes);
