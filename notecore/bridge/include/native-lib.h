// The engine's door to Java: the load hooks, the process-wide cache of Java
// class references and member ids that every native, up-call and record
// converter uses, and the reader of the note context held by a Java
// PenniBrixNote. The cache is filled once per process by JNI_OnLoad and read
// without locks afterwards.
//
// Names: g_jni_<key>_class for a class, g_jni_<key>_method_<member>,
// g_jni_<key>_field_<member>, g_jni_<key>_staticmethod_<member> and
// g_jni_<key>_staticfield_<member> for its members (member in lower case,
// "init" for a constructor; as written for JniTrailContainer and JniTrailData).
#pragma once

#include <jni.h>

#include <mutex>

#include "qv_jni/qv_trail_properties.h"

// A forward declaration is enough, since this header handles the type by pointer alone; code that
// looks inside the context needs the full class.
class QvCommon;

// The Java VM handed to the load hook; up-calls from other threads attach through it.
extern JavaVM* jvm;
// Guards the one fill of the cache per process.
extern std::once_flag g_jni_init_flag;
// Global references to the Java strings "android.demo.IMyService" (the Binder
// interface token of the handwriting client) and "UTF-8".
extern jstring g_jni_jstring_imyservice;
// Being global references, both strings outlive the native call that made them and can be used
// from other threads; a local reference would end with its call.
extern jstring g_jni_jstring_utf8;

// com/example/libpennibrix/PenniBrixNote
extern jclass g_jni_pennibrix_class;
// A method id is a plain handle, not a Java reference: there is nothing to delete, and any thread
// may use it. It is valid as long as its class stays loaded, which the global class reference
// beside it ensures.
extern jmethodID g_jni_pennibrix_method_init;
// By the naming scheme these are instance methods, so a call needs a PenniBrixNote object as
// receiver, not the class. They run Java code, so a pending exception has to be checked for before
// further JNI work.
extern jmethodID g_jni_pennibrix_method_drawtextboxonbitmap;
extern jmethodID g_jni_pennibrix_method_drawmarkdownonbitmap;
extern jmethodID g_jni_pennibrix_method_drawtextonbitmap;
extern jmethodID g_jni_pennibrix_method_gettextboxdimensions;
extern jmethodID g_jni_pennibrix_method_measuretext;
// android/graphics/Rect
extern jclass g_jni_rect_class;
extern jmethodID g_jni_rect_method_init;
// Android's Rect stores edges, not a size: left 100 and right 400 make a width of 300. Code that
// works with x, y, width and height has to convert in both directions.
extern jfieldID g_jni_rect_field_left;
extern jfieldID g_jni_rect_field_top;
extern jfieldID g_jni_rect_field_right;
extern jfieldID g_jni_rect_field_bottom;
// android/graphics/Point
extern jclass g_jni_point_class;
extern jmethodID g_jni_point_method_init;
// Point holds ints, so these go with GetIntField and SetIntField; the similar ids of PointF
// further down need the float accessors. JNI does not convert between the two.
extern jfieldID g_jni_point_field_x;
extern jfieldID g_jni_point_field_y;
// java/util/ArrayList
extern jclass g_jni_list_class;
// ArrayList is cached with two constructors, one without arguments and one taking an initial
// capacity. JNI does not check the arguments against the id, so each id must be passed exactly
// what its signature expects.
extern jmethodID g_jni_list_method_init;
extern jmethodID g_jni_list_method_init_capacity;
// Java overloads this method: add(E) returns a boolean and add(int, E) returns nothing. The call
// function used must match the signature under which the id was looked up.
extern jmethodID g_jni_list_method_add;
extern jmethodID g_jni_list_method_size;
// Each get returns a new local reference. A loop over a long list should delete it per element or
// run inside a local frame, or the references pile up until the native method returns.
extern jmethodID g_jni_list_method_get;
// com/example/libpennibrix/CompareSummary
extern jclass g_jni_comparesummary_class;
// The constructor is the one member cached for this class, so its values go in as constructor
// arguments. Changing the Java parameter list makes the lookup fail, and with it the fill of the
// cache.
extern jmethodID g_jni_comparesummary_method_init;
// com/example/libpennibrix/PageIdCompareItem
extern jclass g_jni_pageidcompareitem_class;
extern jmethodID g_jni_pageidcompareitem_method_init;
// com/example/libpennibrix/PageIdCompareResult
extern jclass g_jni_pageidcompareresult_class;
extern jmethodID g_jni_pageidcompareresult_method_init;
// com/example/libpennibrix/PageNoCompareItem
extern jclass g_jni_pagenocompareitem_class;
extern jmethodID g_jni_pagenocompareitem_method_init;
// com/example/libpennibrix/PageNoCompareResult
extern jclass g_jni_pagenocompareresult_class;
extern jmethodID g_jni_pagenocompareresult_method_init;
// com/example/libpennibrix/OperationProgress
extern jclass g_jni_operationprogress_class;
extern jmethodID g_jni_operationprogress_method_init;
// com/example/libpennibrix/MeasureText
extern jclass g_jni_measuretext_class;
// No constructor is cached here, just fields: the cache serves to read results out of an object
// that already exists, not to build one.
extern jfieldID g_jni_measuretext_field_textwidth;
extern jfieldID g_jni_measuretext_field_textheight;
extern jfieldID g_jni_measuretext_field_text_line_height;
// com/example/libpennibrix/TextImage
extern jclass g_jni_textimage_class;
// An object field: GetObjectField hands out a new local reference at each read, unlike the numeric
// fields, which come back as plain values.
extern jfieldID g_jni_textimage_field_bitmap;
extern jfieldID g_jni_textimage_field_left;
extern jfieldID g_jni_textimage_field_top;
extern jfieldID g_jni_textimage_field_right;
extern jfieldID g_jni_textimage_field_bottom;
// com/example/libpennibrix/JniTextboxInfo
extern jclass g_jni_textboxinfo_class;
extern jmethodID g_jni_textboxinfo_method_init;
// com/example/libpennibrix/JniOperateTrails
extern jclass g_jni_operatetrails_class;
extern jmethodID g_jni_operatetrails_method_init;
// Field ids are looked up by name and type, so renaming or retyping one of these fields in Java
// breaks the fill, not just the code that reads it. A new field needs its declaration here, one
// definition in a source file and a lookup in jni_init_operatetrails.
extern jfieldID g_jni_operatetrails_field_sfilepath;
extern jfieldID g_jni_operatetrails_field_angle;
extern jfieldID g_jni_operatetrails_field_fliptype;
extern jfieldID g_jni_operatetrails_field_rectx;
extern jfieldID g_jni_operatetrails_field_recty;
extern jfieldID g_jni_operatetrails_field_rectwidth;
extern jfieldID g_jni_operatetrails_field_rectheight;
extern jfieldID g_jni_operatetrails_field_ipage;
extern jfieldID g_jni_operatetrails_field_slayer;
extern jfieldID g_jni_operatetrails_field_operation;
extern jfieldID g_jni_operatetrails_field_titlechange;
extern jfieldID g_jni_operatetrails_field_titlestyle;
extern jfieldID g_jni_operatetrails_field_linkchange;
extern jfieldID g_jni_operatetrails_field_linkstyle;
extern jfieldID g_jni_operatetrails_field_linkdstpath;
extern jfieldID g_jni_operatetrails_field_linkdstpage;
extern jfieldID g_jni_operatetrails_field_linktype;
extern jfieldID g_jni_operatetrails_field_linkthickness;
extern jfieldID g_jni_operatetrails_field_linkrect;
extern jfieldID g_jni_operatetrails_field_linkfontsize;
extern jfieldID g_jni_operatetrails_field_linkfontpath;
extern jfieldID g_jni_operatetrails_field_linkfulltext;
extern jfieldID g_jni_operatetrails_field_linkshowtext;
extern jfieldID g_jni_operatetrails_field_linkanti;
extern jfieldID g_jni_operatetrails_field_linkbold;
extern jfieldID g_jni_operatetrails_field_linkitalic;
extern jfieldID g_jni_operatetrails_field_linkfileid;
extern jfieldID g_jni_operatetrails_field_linkpageid;
extern jfieldID g_jni_operatetrails_field_fontsize;
extern jfieldID g_jni_operatetrails_field_fontpath;
extern jfieldID g_jni_operatetrails_field_fulltext;
extern jfieldID g_jni_operatetrails_field_showtext;
extern jfieldID g_jni_operatetrails_field_text_digest_data;
extern jfieldID g_jni_operatetrails_field_bitmap_value;
extern jfieldID g_jni_operatetrails_field_bitmap_rect;
extern jfieldID g_jni_operatetrails_field_bitmap_angle;
extern jfieldID g_jni_operatetrails_field_text_type;
extern jfieldID g_jni_operatetrails_field_text_color;
extern jfieldID g_jni_operatetrails_field_text_typeface;
extern jfieldID g_jni_operatetrails_field_letter_spacing;
extern jfieldID g_jni_operatetrails_field_line_spacing_extra;
extern jfieldID g_jni_operatetrails_field_line_spacing_multiplier;
extern jfieldID g_jni_operatetrails_field_text_align;
extern jfieldID g_jni_operatetrails_field_text_anti_alias;
extern jfieldID g_jni_operatetrails_field_text_bold;
extern jfieldID g_jni_operatetrails_field_text_shadow_layer;
extern jfieldID g_jni_operatetrails_field_text_vertical;
extern jfieldID g_jni_operatetrails_field_text_italics;
extern jfieldID g_jni_operatetrails_field_text_frame_width_type;
extern jfieldID g_jni_operatetrails_field_text_frame_width;
extern jfieldID g_jni_operatetrails_field_text_frame_style;
extern jfieldID g_jni_operatetrails_field_text_frame_stroke_color;
extern jfieldID g_jni_operatetrails_field_text_frame_fill_color;
extern jfieldID g_jni_operatetrails_field_text_editable;
// The nine geometry values from here on have the same names as the getters of JniGeometryInfo
// below, but are reached as fields. A change to the set of geometry values has to be made in both
// groups.
extern jfieldID g_jni_operatetrails_field_geometry_pentype;
extern jfieldID g_jni_operatetrails_field_geometry_pencolor;
extern jfieldID g_jni_operatetrails_field_geometry_penwidth;
extern jfieldID g_jni_operatetrails_field_geometry_type;
extern jfieldID g_jni_operatetrails_field_geometry_points;
extern jfieldID g_jni_operatetrails_field_geometry_ellipse_center_point;
extern jfieldID g_jni_operatetrails_field_geometry_ellipse_major_axis_radius;
extern jfieldID g_jni_operatetrails_field_geometry_ellipse_minor_axis_radius;
extern jfieldID g_jni_operatetrails_field_geometry_ellipse_angle;
// com/example/libpennibrix/JniLassoInfo
extern jclass g_jni_lassoinfo_class;
extern jmethodID g_jni_lassoinfo_method_init;
// com/example/libpennibrix/JniTitleInfo
extern jclass g_jni_titleinfo_class;
extern jmethodID g_jni_titleinfo_method_init;
// com/example/libpennibrix/JniRect
extern jclass g_jni_jnirect_class;
extern jmethodID g_jni_jnirect_method_init;
// com/example/libpennibrix/JniTwoIntegers
extern jclass g_jni_twointegers_class;
extern jmethodID g_jni_twointegers_method_init;
// com/example/libpennibrix/JniRecognData
extern jclass g_jni_recogndata_class;
extern jmethodID g_jni_recogndata_method_init;
// com/example/libpennibrix/JniKeywordInfo
extern jclass g_jni_keywordinfo_class;
extern jmethodID g_jni_keywordinfo_method_init;
// com/example/libpennibrix/JniPdfStyle
extern jclass g_jni_pdfstyle_class;
extern jmethodID g_jni_pdfstyle_method_init;
// With both a constructor and field ids cached, this class can be built by the engine as well as
// read by it.
extern jfieldID g_jni_pdfstyle_field_stylename;
extern jfieldID g_jni_pdfstyle_field_stylemd5;
extern jfieldID g_jni_pdfstyle_field_stylepath;
extern jfieldID g_jni_pdfstyle_field_stylepage;
// com/example/libpennibrix/JniRefundRestoreResult
extern jclass g_jni_refundrestoreresult_class;
extern jmethodID g_jni_refundrestoreresult_method_init;
// java/lang/Integer
extern jclass g_jni_integer_class;
// Integer.valueOf is static in Java, although the name here says method and not staticmethod: it
// is called on g_jni_integer_class with CallStaticObjectMethod. Small values from -128 to 127 give
// shared objects, so compare by intValue, not by reference.
extern jmethodID g_jni_integer_method_valueof;
// The receiver must be a non-null Integer. An element taken from a Java collection may be null,
// and JNI does not turn a call on null into a tidy exception, so test it first.
extern jmethodID g_jni_integer_method_intvalue;
// com/example/libpennibrix/JniBoolResult
extern jclass g_jni_boolresult_class;
extern jmethodID g_jni_boolresult_method_init;
// java/lang/Boolean
extern jclass g_jni_boolean_class;
// This goes through the constructor, so each call creates a new object: a Boolean made this way is
// not the same reference as Boolean.TRUE, and Java code has to compare it by value.
extern jmethodID g_jni_boolean_method_init;
extern jmethodID g_jni_boolean_method_booleanvalue;
// com/example/libpennibrix/JniPageContainFivestar
extern jclass g_jni_pagecontainfivestar_class;
extern jmethodID g_jni_pagecontainfivestar_method_init;
// com/example/libpennibrix/JniUpdateInfo
extern jclass g_jni_updateinfo_class;
extern jmethodID g_jni_updateinfo_method_init;
// com/example/libpennibrix/JniPageInfoForRecogn
extern jclass g_jni_pageinfoforrecogn_class;
extern jmethodID g_jni_pageinfoforrecogn_method_init;
// com/example/libpennibrix/JniLinkInfo
extern jclass g_jni_linkinfo_class;
extern jmethodID g_jni_linkinfo_method_init;
// com/example/libpennibrix/JniExternalLinkInfo
extern jclass g_jni_externallinkinfo_class;
extern jmethodID g_jni_externallinkinfo_method_init;
// These nine getters cover the same values as the first nine field ids below. A getter runs Java
// code and may throw, so it calls for an exception check; reading a field does neither.
extern jmethodID g_jni_externallinkinfo_method_get_link_pagenum;
extern jmethodID g_jni_externallinkinfo_method_get_note_pageid;
extern jmethodID g_jni_externallinkinfo_method_get_note_pagenum;
extern jmethodID g_jni_externallinkinfo_method_get_note_rect_x;
extern jmethodID g_jni_externallinkinfo_method_get_note_rect_y;
extern jmethodID g_jni_externallinkinfo_method_get_note_rect_width;
extern jmethodID g_jni_externallinkinfo_method_get_note_rect_height;
extern jmethodID g_jni_externallinkinfo_method_get_external_link_type;
extern jmethodID g_jni_externallinkinfo_method_get_external_link_url;
extern jfieldID g_jni_externallinkinfo_field_link_pagenum;
extern jfieldID g_jni_externallinkinfo_field_note_pageid;
extern jfieldID g_jni_externallinkinfo_field_note_pagenum;
extern jfieldID g_jni_externallinkinfo_field_note_rect_x;
extern jfieldID g_jni_externallinkinfo_field_note_rect_y;
extern jfieldID g_jni_externallinkinfo_field_note_rect_width;
extern jfieldID g_jni_externallinkinfo_field_note_rect_height;
extern jfieldID g_jni_externallinkinfo_field_external_link_type;
extern jfieldID g_jni_externallinkinfo_field_external_link_url;
// The link index and link_objpage have a field id but no getter id, so they can be reached through
// the cache just as fields.
extern jfieldID g_jni_externallinkinfo_field_link_index;
extern jfieldID g_jni_externallinkinfo_field_link_objpage;
// java/util/HashMap
extern jclass g_jni_hashmap_class;
extern jmethodID g_jni_hashmap_method_init;
// HashMap.put returns the value previously stored under the key, or null. That result is a local
// reference as well, which counts when many entries are put in one native call.
extern jmethodID g_jni_hashmap_method_put;
// Walking a map takes a chain of cached ids: keySet here, then iterator of java/util/Set, then
// hasNext and next of java/util/Iterator. The order in which a HashMap yields its keys is not
// defined.
extern jmethodID g_jni_hashmap_method_keyset;
extern jmethodID g_jni_hashmap_method_get_int_string;
// com/example/libpennibrix/JniPreLoadPageInfo
extern jclass g_jni_preloadpageinfo_class;
extern jmethodID g_jni_preloadpageinfo_method_init;
extern jfieldID g_jni_preloadpageinfo_field_return_code;
extern jfieldID g_jni_preloadpageinfo_field_layerinfolist;
// com/example/libpennibrix/JniPreLoadLayerInfo
extern jclass g_jni_preloadlayerinfo_class;
extern jmethodID g_jni_preloadlayerinfo_method_init;
extern jfieldID g_jni_preloadlayerinfo_field_layer_name;
extern jfieldID g_jni_preloadlayerinfo_field_layer_bitmap;
// com/example/libpennibrix/JniBitmapTrailInfo
extern jclass g_jni_bitmaptrailinfo_class;
extern jmethodID g_jni_bitmaptrailinfo_method_init;
extern jfieldID g_jni_bitmaptrailinfo_field_origin_bitmap;
extern jfieldID g_jni_bitmaptrailinfo_field_resize_bitmap;
extern jfieldID g_jni_bitmaptrailinfo_field_rect;
extern jfieldID g_jni_bitmaptrailinfo_field_angle;
// com/example/libpennibrix/JniLastTrailInfo
extern jclass g_jni_lasttrailinfo_class;
extern jmethodID g_jni_lasttrailinfo_method_init;
extern jfieldID g_jni_lasttrailinfo_field_control_trail;
extern jfieldID g_jni_lasttrailinfo_field_controlled_trails;
// android/graphics/Bitmap
extern jclass g_jni_bitmap_class;
// createBitmap is static and heavily overloaded in Java, so the call goes through the class, with
// arguments in the exact order and types of the signature that was looked up.
extern jmethodID g_jni_bitmap_staticmethod_createbitmap;
// android/graphics/Bitmap$Config
extern jclass g_jni_bitmap_config_class;
// This is the id of the enum constant, not the constant itself: read the object with
// GetStaticObjectField on g_jni_bitmap_config_class before passing it as a Bitmap configuration.
extern jfieldID g_jni_bitmap_config_staticfield_argb_8888;
// java/lang/String
extern jclass g_jni_string_class;
// String has many constructors, and the signature used in the lookup decides which one this is;
// check it there before passing arguments.
extern jmethodID g_jni_string_method_ctor_init;
// com/example/libpennibrix/JniHandWriteClient
extern jclass g_jni_handwriteclient_class;
// A static method, called on the class; getbinder below is an instance method and needs an object
// of this class as receiver.
extern jmethodID g_jni_handwriteclient_staticmethod_getinstance;
extern jmethodID g_jni_handwriteclient_method_getbinder;
// com/example/libpennibrix/JniTrailContainer
extern jclass g_jni_trailcontainer_class;
extern jmethodID g_jni_trailcontainer_method_init;
// Expands the property list of qv_trail_properties.h into one declaration after another, so a
// listed property is added there and not here. The line carries no semicolon because the expansion
// ends its own declarations.
QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_DECLARE_IDS, QV_TRAIL_NO_DERIVED)
extern jmethodID g_jni_trailcontainer_method_set_process_mod;
// Five properties stand outside the shared list and are declared by hand, each with a setter and a
// getter, so strokes can be carried in both directions. A further one of this kind needs both ids
// here and a counterpart in JniTrailData.
extern jmethodID g_jni_trailcontainer_method_set_recogn_trail_type;
extern jmethodID g_jni_trailcontainer_method_set_refresh_rect;
extern jmethodID g_jni_trailcontainer_method_set_recogn_data;
extern jmethodID g_jni_trailcontainer_method_set_geometry_info;
extern jmethodID g_jni_trailcontainer_method_get_process_mod;
extern jmethodID g_jni_trailcontainer_method_get_recogn_trail_type;
extern jmethodID g_jni_trailcontainer_method_get_refresh_rect;
extern jmethodID g_jni_trailcontainer_method_get_recogn_data;
extern jmethodID g_jni_trailcontainer_method_get_geometry_info;
// com/example/libpennibrix/JniTrailData
extern jclass g_jni_traildata_class;
extern jmethodID g_jni_traildata_method_init;
extern jfieldID g_jni_traildata_field_recogn_trail_type;
extern jfieldID g_jni_traildata_field_process_mod;
extern jfieldID g_jni_traildata_field_refresh_rect;
// JniTrailContainer has a single recogn_data property; this mirror splits it into three fields for
// coordinates, flags and timestamps. They describe the same samples, so they have to be written
// and read together.
extern jfieldID g_jni_traildata_field_recogn_xy;
extern jfieldID g_jni_traildata_field_recogn_flags;
extern jfieldID g_jni_traildata_field_recogn_timestamps;
extern jfieldID g_jni_traildata_field_geometry_info;
// java/lang/Short
extern jclass g_jni_short_class;
extern jmethodID g_jni_short_method_init;
extern jmethodID g_jni_short_method_shortvalue;
// java/lang/Long
extern jclass g_jni_long_class;
// NewObject takes its arguments as C varargs, without conversion to the Java type. Pass a jlong
// here: a plain int could be read with the wrong width and give a garbage value.
extern jmethodID g_jni_long_method_init;
extern jmethodID g_jni_long_method_longvalue;
// com/example/libpennibrix/JniVec4i
extern jclass g_jni_vec4i_class;
extern jmethodID g_jni_vec4i_method_init;
extern jmethodID g_jni_vec4i_method_get_x;
extern jmethodID g_jni_vec4i_method_get_y;
extern jmethodID g_jni_vec4i_method_get_z;
extern jmethodID g_jni_vec4i_method_get_w;
// android/graphics/PointF
extern jclass g_jni_pointf_class;
extern jmethodID g_jni_pointf_method_init;
// PointF holds floats, so use GetFloatField and SetFloatField, not the int accessors that suit
// Point above.
extern jfieldID g_jni_pointf_field_x;
extern jfieldID g_jni_pointf_field_y;
// com/example/libpennibrix/JniKelvoPoint
extern jclass g_jni_kelvopoint_class;
extern jmethodID g_jni_kelvopoint_method_init;
// Coordinates are read by one Java call each. With one object per sample, a list of 500 strokes of
// 60 samples means 30,000 objects and 60,000 getter calls, which is why this path is costlier than
// primitive arrays.
extern jmethodID g_jni_kelvopoint_method_get_x;
extern jmethodID g_jni_kelvopoint_method_get_y;
// com/example/libpennibrix/JniFlagRect
extern jclass g_jni_flagrect_class;
extern jmethodID g_jni_flagrect_method_init;
extern jmethodID g_jni_flagrect_method_get_x;
extern jmethodID g_jni_flagrect_method_get_y;
extern jmethodID g_jni_flagrect_method_get_width;
extern jmethodID g_jni_flagrect_method_get_height;
extern jmethodID g_jni_flagrect_method_get_flag;
extern jmethodID g_jni_flagrect_method_get_coor_origin;
// com/example/libpennibrix/JniRecogResultData
extern jclass g_jni_recogresultdata_class;
extern jmethodID g_jni_recogresultdata_method_init;
extern jmethodID g_jni_recogresultdata_method_get_predict_name;
extern jmethodID g_jni_recogresultdata_method_get_up_left_x;
extern jmethodID g_jni_recogresultdata_method_get_up_left_y;
extern jmethodID g_jni_recogresultdata_method_get_key_point_x;
extern jmethodID g_jni_recogresultdata_method_get_key_point_y;
extern jmethodID g_jni_recogresultdata_method_get_down_right_x;
extern jmethodID g_jni_recogresultdata_method_get_down_right_y;
// com/example/libpennibrix/JniGeometryInfo
extern jclass g_jni_geometryinfo_class;
extern jmethodID g_jni_geometryinfo_method_init;
// The getters mirror the geometry_ fields of JniOperateTrails value for value, from pen type to
// ellipse angle.
extern jmethodID g_jni_geometryinfo_method_get_geometry_pentype;
extern jmethodID g_jni_geometryinfo_method_get_geometry_pencolor;
extern jmethodID g_jni_geometryinfo_method_get_geometry_penwidth;
extern jmethodID g_jni_geometryinfo_method_get_geometry_type;
extern jmethodID g_jni_geometryinfo_method_get_geometry_points;
extern jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_center_point;
extern jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_major_axis_radius;
extern jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_minor_axis_radius;
extern jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_angle;
// android/os/IBinder
extern jclass g_jni_binder_class;
// IBinder is an interface, so the id works on whichever object implements it. transact returns a
// boolean and may throw RemoteException: check for the exception first, then the result, before
// reading the reply.
extern jmethodID g_jni_binder_method_transact;
// android/os/Parcel
extern jclass g_jni_parcel_class;
// Parcels come from the static obtain, not from a constructor. Each one obtained is to be given
// back with recycle, on the error paths too.
extern jmethodID g_jni_parcel_staticmethod_obtain;
// A parcel is a plain sequence: the receiver must read values in the order and with the types they
// were written. Adding, dropping or reordering a write or read changes the protocol with the other
// process.
extern jmethodID g_jni_parcel_method_writestring;
extern jmethodID g_jni_parcel_method_writeint;
extern jmethodID g_jni_parcel_method_readstring;
extern jmethodID g_jni_parcel_method_readint;
extern jmethodID g_jni_parcel_method_readlong;
extern jmethodID g_jni_parcel_method_readboolean;
extern jmethodID g_jni_parcel_method_readfloat;
// The parcel must not be touched after this call, so copy what is needed out of a reply first.
extern jmethodID g_jni_parcel_method_recycle;
// The token belongs at the head of the request, before the arguments, since a receiver that
// enforces its interface reads it first.
extern jmethodID g_jni_parcel_method_writeinterfacetoken;
extern jmethodID g_jni_parcel_method_writefloat;
// com/example/libpennibrix/JniSourceStyleInfo
extern jclass g_jni_sourcestyleinfo_class;
extern jmethodID g_jni_sourcestyleinfo_method_init;
extern jmethodID g_jni_sourcestyleinfo_method_get_style_path;
extern jmethodID g_jni_sourcestyleinfo_method_get_style_name;
extern jmethodID g_jni_sourcestyleinfo_method_get_style_md5;
extern jmethodID g_jni_sourcestyleinfo_method_get_style_type;
// java/util/Set
extern jclass g_jni_set_class;
// Set and Iterator are interfaces; the ids looked up on them dispatch to the real class of the
// object, so the concrete iterator type of HashMap need not be known.
extern jmethodID g_jni_set_method_iterator;
// java/util/Iterator
extern jclass g_jni_iterator_class;
// Ask this before each next: going past the end throws NoSuchElementException, and with an
// exception pending most JNI functions may not be called.
extern jmethodID g_jni_iterator_method_hasnext;
extern jmethodID g_jni_iterator_method_next;
// android/util/Pair
extern jclass g_jni_pair_1_class;
// Both parameters of Pair's constructor are erased to Object, so a number has to be boxed first,
// for example with the cached Integer.valueOf.
extern jmethodID g_jni_pair_1_method_init;
// com/example/libpennibrix/JniPageIdInfo
extern jclass g_jni_pageidinfo_class;
extern jmethodID g_jni_pageidinfo_method_init;

// Fill and release of the cache. Each jni_init_<suffix> looks one class (for
// "bitmap" both Bitmap and Bitmap$Config) and its members up; a lookup that
// fails clears the pending Java exception, logs the class or member that is
// missing and makes the fill answer false. The releases delete the global
// class references and null them; member ids keep their values.
bool jni_init_jstring(JNIEnv* env);
// Releases string references instead of a class; afterwards the two jstring globals are no longer
// usable as arguments.
void jni_free_jstring(JNIEnv* env);
// Application classes such as this one are visible to FindClass during JNI_OnLoad, which searches
// through the loader of the library. On a native thread attached later the system loader is used
// and they are not found, which is why the lookups are done ahead and kept.
bool jni_init_pennibrixnote(JNIEnv* env);
// After a release the class reference is null, but its member ids still look valid. A test of an
// id therefore tells nothing about the state of the cache; ask jni_cache_ready instead.
void jni_free_pennibrixnote(JNIEnv* env);
bool jni_init_rect(JNIEnv* env);
void jni_free_rect(JNIEnv* env);
bool jni_init_point(JNIEnv* env);
void jni_free_point(JNIEnv* env);
// Fills the g_jni_list_ group: the suffix of the function and the key in the names differ here, as
// they do for pennibrixnote and pennibrix.
bool jni_init_arraylist(JNIEnv* env);
void jni_free_arraylist(JNIEnv* env);
bool jni_init_comparesummary(JNIEnv* env);
void jni_free_comparesummary(JNIEnv* env);
bool jni_init_pageidcompareitem(JNIEnv* env);
void jni_free_pageidcompareitem(JNIEnv* env);
bool jni_init_pageidcompareresult(JNIEnv* env);
void jni_free_pageidcompareresult(JNIEnv* env);
bool jni_init_pagenocompareitem(JNIEnv* env);
void jni_free_pagenocompareitem(JNIEnv* env);
bool jni_init_pagenocompareresult(JNIEnv* env);
void jni_free_pagenocompareresult(JNIEnv* env);
bool jni_init_operationprogress(JNIEnv* env);
void jni_free_operationprogress(JNIEnv* env);
bool jni_init_measuretext(JNIEnv* env);
void jni_free_measuretext(JNIEnv* env);
bool jni_init_textimage(JNIEnv* env);
void jni_free_textimage(JNIEnv* env);
bool jni_init_textboxinfo(JNIEnv* env);
void jni_free_textboxinfo(JNIEnv* env);
bool jni_init_operatetrails(JNIEnv* env);
void jni_free_operatetrails(JNIEnv* env);
bool jni_init_lassoinfo(JNIEnv* env);
void jni_free_lassoinfo(JNIEnv* env);
bool jni_init_titleinfo(JNIEnv* env);
void jni_free_titleinfo(JNIEnv* env);
bool jni_init_jnirect(JNIEnv* env);
void jni_free_jnirect(JNIEnv* env);
bool jni_init_twointegers(JNIEnv* env);
void jni_free_twointegers(JNIEnv* env);
bool jni_init_recogndata(JNIEnv* env);
void jni_free_recogndata(JNIEnv* env);
bool jni_init_keywordinfo(JNIEnv* env);
void jni_free_keywordinfo(JNIEnv* env);
bool jni_init_pdfstyle(JNIEnv* env);
void jni_free_pdfstyle(JNIEnv* env);
bool jni_init_refundrestoreresult(JNIEnv* env);
void jni_free_refundrestoreresult(JNIEnv* env);
bool jni_init_integer(JNIEnv* env);
void jni_free_integer(JNIEnv* env);
bool jni_init_boolresult(JNIEnv* env);
void jni_free_boolresult(JNIEnv* env);
bool jni_init_boolean(JNIEnv* env);
void jni_free_boolean(JNIEnv* env);
bool jni_init_pagecontainfivestar(JNIEnv* env);
void jni_free_pagecontainfivestar(JNIEnv* env);
bool jni_init_updateinfo(JNIEnv* env);
void jni_free_updateinfo(JNIEnv* env);
bool jni_init_pageinfoforrecogn(JNIEnv* env);
void jni_free_pageinfoforrecogn(JNIEnv* env);
bool jni_init_linkinfo(JNIEnv* env);
void jni_free_linkinfo(JNIEnv* env);
bool jni_init_externallinkinfo(JNIEnv* env);
void jni_free_externallinkinfo(JNIEnv* env);
bool jni_init_hashmap(JNIEnv* env);
void jni_free_hashmap(JNIEnv* env);
bool jni_init_preloadpageinfo(JNIEnv* env);
void jni_free_preloadpageinfo(JNIEnv* env);
bool jni_init_preloadlayerinfo(JNIEnv* env);
void jni_free_preloadlayerinfo(JNIEnv* env);
bool jni_init_bitmaptrailinfo(JNIEnv* env);
void jni_free_bitmaptrailinfo(JNIEnv* env);
bool jni_init_lasttrailinfo(JNIEnv* env);
void jni_free_lasttrailinfo(JNIEnv* env);
bool jni_init_bitmap(JNIEnv* env);
void jni_free_bitmap(JNIEnv* env);
bool jni_init_string(JNIEnv* env);
void jni_free_string(JNIEnv* env);
bool jni_init_handwriteclient(JNIEnv* env);
void jni_free_handwriteclient(JNIEnv* env);
// Covers the properties of the shared list as well as the five declared by hand, so a property
// added to the list must exist in the Java class too, or the fill fails.
bool jni_init_trailcontainer(JNIEnv* env);
void jni_free_trailcontainer(JNIEnv* env);
bool jni_init_traildata(JNIEnv* env);
void jni_free_traildata(JNIEnv* env);
bool jni_init_short(JNIEnv* env);
void jni_free_short(JNIEnv* env);
bool jni_init_long(JNIEnv* env);
void jni_free_long(JNIEnv* env);
bool jni_init_vec4i(JNIEnv* env);
void jni_free_vec4i(JNIEnv* env);
bool jni_init_pointf(JNIEnv* env);
void jni_free_pointf(JNIEnv* env);
bool jni_init_kelvopoint(JNIEnv* env);
void jni_free_kelvopoint(JNIEnv* env);
bool jni_init_flagrect(JNIEnv* env);
void jni_free_flagrect(JNIEnv* env);
bool jni_init_recogresultdata(JNIEnv* env);
void jni_free_recogresultdata(JNIEnv* env);
bool jni_init_geometryinfo(JNIEnv* env);
void jni_free_geometryinfo(JNIEnv* env);
bool jni_init_binder(JNIEnv* env);
void jni_free_binder(JNIEnv* env);
bool jni_init_parcel(JNIEnv* env);
void jni_free_parcel(JNIEnv* env);
bool jni_init_sourcestyleinfo(JNIEnv* env);
void jni_free_sourcestyleinfo(JNIEnv* env);
bool jni_init_set(JNIEnv* env);
void jni_free_set(JNIEnv* env);
bool jni_init_iterator(JNIEnv* env);
void jni_free_iterator(JNIEnv* env);
bool jni_init_pair_1(JNIEnv* env);
void jni_free_pair_1(JNIEnv* env);
// A new class needs such a pair, its globals above, and a place in both init_jni_cache and
// free_jni_cache; without the first its ids stay unset, without the second its class reference is
// not released.
bool jni_init_pageidinfo(JNIEnv* env);
void jni_free_pageidinfo(JNIEnv* env);
// jni_init_jstring, then every class in catalogue order; stops at the first
// failure and answers false.
bool init_jni_cache(JNIEnv* env);
// Releases the two strings and every class reference; safe to call twice.
// The cache is not filled again in this process.
void free_jni_cache(JNIEnv* env);
// Whether the cache holds the catalogue (filled and not released).
bool jni_cache_ready();

// The note context held in the long field "pointer" of a PenniBrixNote (the
// field id is looked up at each call); not tested, null for 0.
QvCommon* get_common_pointer(JNIEnv* env, jobject note);
