// Strokes to and from their two Java mirrors: JniTrailContainer (get_/set_
// accessors, java.util.ArrayList per list) and JniTrailData (one public field
// per stroke property, primitive arrays for the per-sample lists). Which
// properties cross, and how, is the one table of qv_trail_properties.h.
// Java objects returned are local references owned by the caller; every
// other local reference made on the way is deleted as soon as it has served,
// and the list forms free each stroke's references before the next, so a
// list of any length fits the local reference table.
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"

// Writes every property of the JniTrailContainer `target` through its
// setters. The process mode is `processMode` when `modeGiven`, else derived
// from the pen type and colour; the refresh rectangle is `clip`. With
// `withRecognition` the recognition points of a stroke that goes to
// recognition are mapped to `recognitionSize` (a pen type 3 stroke takes its
// rubber outline and has its time stamps renumbered from its first);
// geometry strokes carry their shape in `geometrySize` pixels. A setter that
// throws ends the writing, the exception left pending.
void generate_jnitrail_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                int processMode, jobject target);
// A new java/util/ArrayList of new JniTrailContainer objects, one per stroke
// in order; with `modesGiven` stroke i takes processModes[i] (0 past its
// end). A Java failure ends the list at that stroke.
jobject generate_jnitrails_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                     std::vector<TrailContainer>& trails, bool withRecognition, bool modesGiven,
                                     cv::Rect clip, const std::vector<int>& processModes);

// The same for the fields of a JniTrailData.
void generate_jnitraildata_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                    TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                    int processMode, jobject target);
// A new java/util/ArrayList (sized for the strokes) of new JniTrailData objects.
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

// Whether the Java object is a java.util.ArrayList whose every element is a
// JniTrailContainer (an empty list is); natives refuse any other list whole,
// null elements included. A Java failure while looking gives false.
bool is_jnitrail_list(JNIEnv* env, jobject list);

// Adds to `list` (through `add`) one JniRecognData (x, y, action, time; made
// with `init` of `recognDataClass`) per recognition point of the stroke at
// the size: action 0 for the first point, 2 for the last, 1 between, times
// counting up from the stroke's first stamp; one or two points are padded to
// three. True when a point was added; false, adding nothing, for a stroke
// that does not go to recognition or keeps no point inside the size.
bool get_trail_recogn_points(JNIEnv* env, jobject list, jmethodID add, jclass recognDataClass, jmethodID init,
                             TrailContainer& trail, const CIMAGESIZE& size);
// A new java.util.ArrayList of the JniRecognData of every stroke at the size
// (copies of the strokes are mapped; the strokes stay as they are); a Java
// exception ends the list. Null when the list cannot be made.
jobject get_trails_recogn_points(JNIEnv* env, const std::vector<TrailContainer>& trails, const CIMAGESIZE& size);
