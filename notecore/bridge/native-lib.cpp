// The engine's load hooks: the Java VM, the class cache filled once at load and
// the reader of the note context of a PenniBrixNote. The natives themselves are
// in src/qv_jni/, one unit per concern.
#include "native-lib.h"

#include <android/log.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qv_basic/qv_jni.h"
#include "tools/ulog.h"

// Resolves the Java classes, member ids and two strings that native code uses, once when the
// library is loaded, and keeps them in globals. JNI_OnLoad stores the VM and runs init_jni_cache
// under a once flag; that calls one jni_init function per group, and these hand a table of members
// to fill_class. The first failed lookup ends the chain, whatever was filled is released and the
// load is refused. JNI_OnUnload releases the cache through free_jni_cache. Apart from this,
// get_common_pointer reads the native pointer held in a field of a Java note object.
JavaVM* jvm = nullptr;
// Lets the fill run once in the life of the process, whatever its outcome. A second call of
// JNI_OnLoad skips the fill and answers from g_jni_cache_ok.
std::once_flag g_jni_init_flag;
// Both strings are held as global references, so they can be passed to Java calls from any
// attached thread without making a new string each time. They are null before the fill.
jstring g_jni_jstring_imyservice = nullptr;
jstring g_jni_jstring_utf8 = nullptr;

// The class slots hold global references, while the method and field ids beside them are plain
// handles, not references. An id stays valid only as long as its class is loaded, and the global
// reference is what guarantees that.
jclass g_jni_pennibrix_class = nullptr;
jmethodID g_jni_pennibrix_method_init = nullptr;
// The five drawing and measuring ids are of static methods, so they go with the class slot in
// CallStaticObjectMethod and not with a note object.
jmethodID g_jni_pennibrix_method_drawtextboxonbitmap = nullptr;
jmethodID g_jni_pennibrix_method_drawmarkdownonbitmap = nullptr;
jmethodID g_jni_pennibrix_method_drawtextonbitmap = nullptr;
jmethodID g_jni_pennibrix_method_gettextboxdimensions = nullptr;
jmethodID g_jni_pennibrix_method_measuretext = nullptr;
jclass g_jni_rect_class = nullptr;
jmethodID g_jni_rect_method_init = nullptr;
jfieldID g_jni_rect_field_left = nullptr;
jfieldID g_jni_rect_field_top = nullptr;
jfieldID g_jni_rect_field_right = nullptr;
jfieldID g_jni_rect_field_bottom = nullptr;
jclass g_jni_point_class = nullptr;
jmethodID g_jni_point_method_init = nullptr;
jfieldID g_jni_point_field_x = nullptr;
jfieldID g_jni_point_field_y = nullptr;
// Despite the slot's name this is java.util.ArrayList, not the List interface. The ids below
// belong to that class, so they may be used only on an ArrayList or a subclass; another kind of
// List must not be passed to them.
jclass g_jni_list_class = nullptr;
jmethodID g_jni_list_method_init = nullptr;
// The constructor that takes an initial capacity. Capacity is not size: a list made with 100 still
// reports 0 elements and is filled through add.
jmethodID g_jni_list_method_init_capacity = nullptr;
jmethodID g_jni_list_method_add = nullptr;
jmethodID g_jni_list_method_size = nullptr;
jmethodID g_jni_list_method_get = nullptr;
jclass g_jni_comparesummary_class = nullptr;
jmethodID g_jni_comparesummary_method_init = nullptr;
jclass g_jni_pageidcompareitem_class = nullptr;
jmethodID g_jni_pageidcompareitem_method_init = nullptr;
jclass g_jni_pageidcompareresult_class = nullptr;
jmethodID g_jni_pageidcompareresult_method_init = nullptr;
jclass g_jni_pagenocompareitem_class = nullptr;
jmethodID g_jni_pagenocompareitem_method_init = nullptr;
jclass g_jni_pagenocompareresult_class = nullptr;
jmethodID g_jni_pagenocompareresult_method_init = nullptr;
jclass g_jni_operationprogress_class = nullptr;
jmethodID g_jni_operationprogress_method_init = nullptr;
// No constructor id is kept for this class. Its objects come back from the text measuring methods
// of PenniBrixNote, and the ids here are for reading the result.
jclass g_jni_measuretext_class = nullptr;
jfieldID g_jni_measuretext_field_textwidth = nullptr;
jfieldID g_jni_measuretext_field_textheight = nullptr;
jfieldID g_jni_measuretext_field_text_line_height = nullptr;
// As with the measured text, there is no constructor id: the drawing methods of PenniBrixNote
// return these objects.
jclass g_jni_textimage_class = nullptr;
jfieldID g_jni_textimage_field_bitmap = nullptr;
jfieldID g_jni_textimage_field_left = nullptr;
jfieldID g_jni_textimage_field_top = nullptr;
jfieldID g_jni_textimage_field_right = nullptr;
jfieldID g_jni_textimage_field_bottom = nullptr;
jclass g_jni_textboxinfo_class = nullptr;
jmethodID g_jni_textboxinfo_method_init = nullptr;
jclass g_jni_operatetrails_class = nullptr;
jmethodID g_jni_operatetrails_method_init = nullptr;
jfieldID g_jni_operatetrails_field_sfilepath = nullptr;
jfieldID g_jni_operatetrails_field_angle = nullptr;
jfieldID g_jni_operatetrails_field_fliptype = nullptr;
jfieldID g_jni_operatetrails_field_rectx = nullptr;
jfieldID g_jni_operatetrails_field_recty = nullptr;
jfieldID g_jni_operatetrails_field_rectwidth = nullptr;
jfieldID g_jni_operatetrails_field_rectheight = nullptr;
jfieldID g_jni_operatetrails_field_ipage = nullptr;
jfieldID g_jni_operatetrails_field_slayer = nullptr;
jfieldID g_jni_operatetrails_field_operation = nullptr;
jfieldID g_jni_operatetrails_field_titlechange = nullptr;
jfieldID g_jni_operatetrails_field_titlestyle = nullptr;
jfieldID g_jni_operatetrails_field_linkchange = nullptr;
jfieldID g_jni_operatetrails_field_linkstyle = nullptr;
jfieldID g_jni_operatetrails_field_linkdstpath = nullptr;
jfieldID g_jni_operatetrails_field_linkdstpage = nullptr;
jfieldID g_jni_operatetrails_field_linktype = nullptr;
jfieldID g_jni_operatetrails_field_linkthickness = nullptr;
jfieldID g_jni_operatetrails_field_linkrect = nullptr;
jfieldID g_jni_operatetrails_field_linkfontsize = nullptr;
jfieldID g_jni_operatetrails_field_linkfontpath = nullptr;
jfieldID g_jni_operatetrails_field_linkfulltext = nullptr;
jfieldID g_jni_operatetrails_field_linkshowtext = nullptr;
jfieldID g_jni_operatetrails_field_linkanti = nullptr;
jfieldID g_jni_operatetrails_field_linkbold = nullptr;
jfieldID g_jni_operatetrails_field_linkitalic = nullptr;
jfieldID g_jni_operatetrails_field_linkfileid = nullptr;
jfieldID g_jni_operatetrails_field_linkpageid = nullptr;
jfieldID g_jni_operatetrails_field_fontsize = nullptr;
jfieldID g_jni_operatetrails_field_fontpath = nullptr;
jfieldID g_jni_operatetrails_field_fulltext = nullptr;
jfieldID g_jni_operatetrails_field_showtext = nullptr;
jfieldID g_jni_operatetrails_field_text_digest_data = nullptr;
jfieldID g_jni_operatetrails_field_bitmap_value = nullptr;
jfieldID g_jni_operatetrails_field_bitmap_rect = nullptr;
jfieldID g_jni_operatetrails_field_bitmap_angle = nullptr;
jfieldID g_jni_operatetrails_field_text_type = nullptr;
jfieldID g_jni_operatetrails_field_text_color = nullptr;
jfieldID g_jni_operatetrails_field_text_typeface = nullptr;
jfieldID g_jni_operatetrails_field_letter_spacing = nullptr;
jfieldID g_jni_operatetrails_field_line_spacing_extra = nullptr;
jfieldID g_jni_operatetrails_field_line_spacing_multiplier = nullptr;
jfieldID g_jni_operatetrails_field_text_align = nullptr;
jfieldID g_jni_operatetrails_field_text_anti_alias = nullptr;
jfieldID g_jni_operatetrails_field_text_bold = nullptr;
jfieldID g_jni_operatetrails_field_text_shadow_layer = nullptr;
jfieldID g_jni_operatetrails_field_text_vertical = nullptr;
jfieldID g_jni_operatetrails_field_text_italics = nullptr;
jfieldID g_jni_operatetrails_field_text_frame_width_type = nullptr;
jfieldID g_jni_operatetrails_field_text_frame_width = nullptr;
jfieldID g_jni_operatetrails_field_text_frame_style = nullptr;
jfieldID g_jni_operatetrails_field_text_frame_stroke_color = nullptr;
jfieldID g_jni_operatetrails_field_text_frame_fill_color = nullptr;
jfieldID g_jni_operatetrails_field_text_editable = nullptr;
jfieldID g_jni_operatetrails_field_geometry_pentype = nullptr;
jfieldID g_jni_operatetrails_field_geometry_pencolor = nullptr;
jfieldID g_jni_operatetrails_field_geometry_penwidth = nullptr;
jfieldID g_jni_operatetrails_field_geometry_type = nullptr;
jfieldID g_jni_operatetrails_field_geometry_points = nullptr;
jfieldID g_jni_operatetrails_field_geometry_ellipse_center_point = nullptr;
jfieldID g_jni_operatetrails_field_geometry_ellipse_major_axis_radius = nullptr;
jfieldID g_jni_operatetrails_field_geometry_ellipse_minor_axis_radius = nullptr;
jfieldID g_jni_operatetrails_field_geometry_ellipse_angle = nullptr;
jclass g_jni_lassoinfo_class = nullptr;
jmethodID g_jni_lassoinfo_method_init = nullptr;
jclass g_jni_titleinfo_class = nullptr;
jmethodID g_jni_titleinfo_method_init = nullptr;
jclass g_jni_jnirect_class = nullptr;
jmethodID g_jni_jnirect_method_init = nullptr;
jclass g_jni_twointegers_class = nullptr;
jmethodID g_jni_twointegers_method_init = nullptr;
jclass g_jni_recogndata_class = nullptr;
jmethodID g_jni_recogndata_method_init = nullptr;
jclass g_jni_keywordinfo_class = nullptr;
jmethodID g_jni_keywordinfo_method_init = nullptr;
jclass g_jni_pdfstyle_class = nullptr;
jmethodID g_jni_pdfstyle_method_init = nullptr;
jfieldID g_jni_pdfstyle_field_stylename = nullptr;
jfieldID g_jni_pdfstyle_field_stylemd5 = nullptr;
jfieldID g_jni_pdfstyle_field_stylepath = nullptr;
jfieldID g_jni_pdfstyle_field_stylepage = nullptr;
jclass g_jni_refundrestoreresult_class = nullptr;
jmethodID g_jni_refundrestoreresult_method_init = nullptr;
jclass g_jni_integer_class = nullptr;
// A static method, so it is called on the class and returns an object, while intvalue below is
// called on the Integer itself.
jmethodID g_jni_integer_method_valueof = nullptr;
jmethodID g_jni_integer_method_intvalue = nullptr;
jclass g_jni_boolresult_class = nullptr;
jmethodID g_jni_boolresult_method_init = nullptr;
jclass g_jni_boolean_class = nullptr;
jmethodID g_jni_boolean_method_init = nullptr;
jmethodID g_jni_boolean_method_booleanvalue = nullptr;
jclass g_jni_pagecontainfivestar_class = nullptr;
jmethodID g_jni_pagecontainfivestar_method_init = nullptr;
jclass g_jni_updateinfo_class = nullptr;
jmethodID g_jni_updateinfo_method_init = nullptr;
jclass g_jni_pageinfoforrecogn_class = nullptr;
jmethodID g_jni_pageinfoforrecogn_method_init = nullptr;
jclass g_jni_linkinfo_class = nullptr;
jmethodID g_jni_linkinfo_method_init = nullptr;
jclass g_jni_externallinkinfo_class = nullptr;
jmethodID g_jni_externallinkinfo_method_init = nullptr;
jmethodID g_jni_externallinkinfo_method_get_link_pagenum = nullptr;
jmethodID g_jni_externallinkinfo_method_get_note_pageid = nullptr;
jmethodID g_jni_externallinkinfo_method_get_note_pagenum = nullptr;
jmethodID g_jni_externallinkinfo_method_get_note_rect_x = nullptr;
jmethodID g_jni_externallinkinfo_method_get_note_rect_y = nullptr;
jmethodID g_jni_externallinkinfo_method_get_note_rect_width = nullptr;
jmethodID g_jni_externallinkinfo_method_get_note_rect_height = nullptr;
jmethodID g_jni_externallinkinfo_method_get_external_link_type = nullptr;
jmethodID g_jni_externallinkinfo_method_get_external_link_url = nullptr;
jfieldID g_jni_externallinkinfo_field_link_pagenum = nullptr;
jfieldID g_jni_externallinkinfo_field_note_pageid = nullptr;
jfieldID g_jni_externallinkinfo_field_note_pagenum = nullptr;
jfieldID g_jni_externallinkinfo_field_note_rect_x = nullptr;
jfieldID g_jni_externallinkinfo_field_note_rect_y = nullptr;
jfieldID g_jni_externallinkinfo_field_note_rect_width = nullptr;
jfieldID g_jni_externallinkinfo_field_note_rect_height = nullptr;
jfieldID g_jni_externallinkinfo_field_external_link_type = nullptr;
jfieldID g_jni_externallinkinfo_field_external_link_url = nullptr;
jfieldID g_jni_externallinkinfo_field_link_index = nullptr;
jfieldID g_jni_externallinkinfo_field_link_objpage = nullptr;
jclass g_jni_hashmap_class = nullptr;
jmethodID g_jni_hashmap_method_init = nullptr;
jmethodID g_jni_hashmap_method_put = nullptr;
jmethodID g_jni_hashmap_method_keyset = nullptr;
// The name speaks of int and string, but the method behind it is the general HashMap get, from
// Object to Object. The key has to be boxed first, and the result is cast by the caller.
jmethodID g_jni_hashmap_method_get_int_string = nullptr;
jclass g_jni_preloadpageinfo_class = nullptr;
jmethodID g_jni_preloadpageinfo_method_init = nullptr;
jfieldID g_jni_preloadpageinfo_field_return_code = nullptr;
jfieldID g_jni_preloadpageinfo_field_layerinfolist = nullptr;
jclass g_jni_preloadlayerinfo_class = nullptr;
jmethodID g_jni_preloadlayerinfo_method_init = nullptr;
jfieldID g_jni_preloadlayerinfo_field_layer_name = nullptr;
jfieldID g_jni_preloadlayerinfo_field_layer_bitmap = nullptr;
jclass g_jni_bitmaptrailinfo_class = nullptr;
jmethodID g_jni_bitmaptrailinfo_method_init = nullptr;
jfieldID g_jni_bitmaptrailinfo_field_origin_bitmap = nullptr;
jfieldID g_jni_bitmaptrailinfo_field_resize_bitmap = nullptr;
jfieldID g_jni_bitmaptrailinfo_field_rect = nullptr;
jfieldID g_jni_bitmaptrailinfo_field_angle = nullptr;
jclass g_jni_lasttrailinfo_class = nullptr;
jmethodID g_jni_lasttrailinfo_method_init = nullptr;
jfieldID g_jni_lasttrailinfo_field_control_trail = nullptr;
jfieldID g_jni_lasttrailinfo_field_controlled_trails = nullptr;
jclass g_jni_bitmap_class = nullptr;
jmethodID g_jni_bitmap_staticmethod_createbitmap = nullptr;
jclass g_jni_bitmap_config_class = nullptr;
// This is only the id of the enum constant's static field. The Config object itself is not cached
// and is read from the class slot above when a bitmap is to be made.
jfieldID g_jni_bitmap_config_staticfield_argb_8888 = nullptr;
jclass g_jni_string_class = nullptr;
jmethodID g_jni_string_method_ctor_init = nullptr;
jclass g_jni_handwriteclient_class = nullptr;
jmethodID g_jni_handwriteclient_staticmethod_getinstance = nullptr;
jmethodID g_jni_handwriteclient_method_getbinder = nullptr;
jclass g_jni_trailcontainer_class = nullptr;
jmethodID g_jni_trailcontainer_method_init = nullptr;
// Expands to three null ids per stroke property: setter, getter and field. The field ids belong to
// JniTrailData although they are defined here, among those of JniTrailContainer.
QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_DEFINE_IDS, QV_TRAIL_NO_DERIVED)
jmethodID g_jni_trailcontainer_method_set_process_mod = nullptr;
// From here to get_geometry_info are ids of derived properties, which have no row in the table.
// They are written by hand in this list and again in jni_init_trailcontainer, and the two have to
// be kept in step.
jmethodID g_jni_trailcontainer_method_set_recogn_trail_type = nullptr;
jmethodID g_jni_trailcontainer_method_set_refresh_rect = nullptr;
jmethodID g_jni_trailcontainer_method_set_recogn_data = nullptr;
jmethodID g_jni_trailcontainer_method_set_geometry_info = nullptr;
jmethodID g_jni_trailcontainer_method_get_process_mod = nullptr;
jmethodID g_jni_trailcontainer_method_get_recogn_trail_type = nullptr;
jmethodID g_jni_trailcontainer_method_get_refresh_rect = nullptr;
jmethodID g_jni_trailcontainer_method_get_recogn_data = nullptr;
jmethodID g_jni_trailcontainer_method_get_geometry_info = nullptr;
jclass g_jni_traildata_class = nullptr;
jmethodID g_jni_traildata_method_init = nullptr;
// The derived fields of JniTrailData, also outside the table. The recognition points are held here
// in three separate arrays, where the other mirror has one list of objects.
jfieldID g_jni_traildata_field_recogn_trail_type = nullptr;
jfieldID g_jni_traildata_field_process_mod = nullptr;
jfieldID g_jni_traildata_field_refresh_rect = nullptr;
jfieldID g_jni_traildata_field_recogn_xy = nullptr;
jfieldID g_jni_traildata_field_recogn_flags = nullptr;
jfieldID g_jni_traildata_field_recogn_timestamps = nullptr;
jfieldID g_jni_traildata_field_geometry_info = nullptr;
jclass g_jni_short_class = nullptr;
jmethodID g_jni_short_method_init = nullptr;
jmethodID g_jni_short_method_shortvalue = nullptr;
jclass g_jni_long_class = nullptr;
jmethodID g_jni_long_method_init = nullptr;
jmethodID g_jni_long_method_longvalue = nullptr;
jclass g_jni_vec4i_class = nullptr;
jmethodID g_jni_vec4i_method_init = nullptr;
jmethodID g_jni_vec4i_method_get_x = nullptr;
jmethodID g_jni_vec4i_method_get_y = nullptr;
jmethodID g_jni_vec4i_method_get_z = nullptr;
jmethodID g_jni_vec4i_method_get_w = nullptr;
jclass g_jni_pointf_class = nullptr;
jmethodID g_jni_pointf_method_init = nullptr;
jfieldID g_jni_pointf_field_x = nullptr;
jfieldID g_jni_pointf_field_y = nullptr;
jclass g_jni_kelvopoint_class = nullptr;
jmethodID g_jni_kelvopoint_method_init = nullptr;
// These getters return short, so they need CallShortMethod, unlike the getters of the same Java
// name in JniVec4i, which return int.
jmethodID g_jni_kelvopoint_method_get_x = nullptr;
jmethodID g_jni_kelvopoint_method_get_y = nullptr;
jclass g_jni_flagrect_class = nullptr;
jmethodID g_jni_flagrect_method_init = nullptr;
jmethodID g_jni_flagrect_method_get_x = nullptr;
jmethodID g_jni_flagrect_method_get_y = nullptr;
jmethodID g_jni_flagrect_method_get_width = nullptr;
jmethodID g_jni_flagrect_method_get_height = nullptr;
jmethodID g_jni_flagrect_method_get_flag = nullptr;
jmethodID g_jni_flagrect_method_get_coor_origin = nullptr;
jclass g_jni_recogresultdata_class = nullptr;
jmethodID g_jni_recogresultdata_method_init = nullptr;
jmethodID g_jni_recogresultdata_method_get_predict_name = nullptr;
jmethodID g_jni_recogresultdata_method_get_up_left_x = nullptr;
jmethodID g_jni_recogresultdata_method_get_up_left_y = nullptr;
jmethodID g_jni_recogresultdata_method_get_key_point_x = nullptr;
jmethodID g_jni_recogresultdata_method_get_key_point_y = nullptr;
jmethodID g_jni_recogresultdata_method_get_down_right_x = nullptr;
jmethodID g_jni_recogresultdata_method_get_down_right_y = nullptr;
jclass g_jni_geometryinfo_class = nullptr;
jmethodID g_jni_geometryinfo_method_init = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_pentype = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_pencolor = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_penwidth = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_type = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_points = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_center_point = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_major_axis_radius = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_minor_axis_radius = nullptr;
jmethodID g_jni_geometryinfo_method_get_geometry_ellipse_angle = nullptr;
// IBinder is an interface. An id taken from an interface can be used on any object that implements
// it, so the concrete class of the binder need not be known.
jclass g_jni_binder_class = nullptr;
jmethodID g_jni_binder_method_transact = nullptr;
jclass g_jni_parcel_class = nullptr;
jmethodID g_jni_parcel_staticmethod_obtain = nullptr;
jmethodID g_jni_parcel_method_writestring = nullptr;
jmethodID g_jni_parcel_method_writeint = nullptr;
jmethodID g_jni_parcel_method_readstring = nullptr;
jmethodID g_jni_parcel_method_readint = nullptr;
jmethodID g_jni_parcel_method_readlong = nullptr;
jmethodID g_jni_parcel_method_readboolean = nullptr;
jmethodID g_jni_parcel_method_readfloat = nullptr;
jmethodID g_jni_parcel_method_recycle = nullptr;
jmethodID g_jni_parcel_method_writeinterfacetoken = nullptr;
jmethodID g_jni_parcel_method_writefloat = nullptr;
jclass g_jni_sourcestyleinfo_class = nullptr;
jmethodID g_jni_sourcestyleinfo_method_init = nullptr;
jmethodID g_jni_sourcestyleinfo_method_get_style_path = nullptr;
jmethodID g_jni_sourcestyleinfo_method_get_style_name = nullptr;
jmethodID g_jni_sourcestyleinfo_method_get_style_md5 = nullptr;
jmethodID g_jni_sourcestyleinfo_method_get_style_type = nullptr;
// Set and Iterator are cached as interfaces because the concrete classes returned by a map's
// keySet are private to the Java library. Together they let native code walk the keys of a
// HashMap.
jclass g_jni_set_class = nullptr;
jmethodID g_jni_set_method_iterator = nullptr;
jclass g_jni_iterator_class = nullptr;
jmethodID g_jni_iterator_method_hasnext = nullptr;
jmethodID g_jni_iterator_method_next = nullptr;
jclass g_jni_pair_1_class = nullptr;
jmethodID g_jni_pair_1_method_init = nullptr;
jclass g_jni_pageidinfo_class = nullptr;
jmethodID g_jni_pageidinfo_method_init = nullptr;

namespace {

// Used for the messages written straight to the Android log, next to those that go through LOG.
constexpr const char* kLogTag = "KelvoQvNoteLib";

// Whether the cache holds the catalogue: set by the one fill of this process,
// cleared when the cache is released.
std::atomic<bool> g_jni_cache_ok{false};

// One lookup to be done by fill_class: what to look for and where to store the id. Exactly one of
// the two target pointers is used, chosen by kind, and it is written through without a null check.
// A method kind therefore needs a non-null method, a field kind a non-null field, and the tables
// below pass nullptr for the other.
struct JniMember {
  // Static and instance members have separate JNI lookups, so a wrong kind is not forgiven: an
  // instance method listed as static is reported missing even when its name and signature are
  // right.
  enum Kind { kMethod, kStaticMethod, kField, kStaticField };
  Kind kind;
  // The Java name exactly as declared, case and underscores included. A constructor is named
  // "<init>" and its signature ends in V.
  const char* name;
  // Parameter types in brackets followed by the return type for a method, the bare type for a
  // field. Overloads are told apart by this alone, as with the two ArrayList constructors.
  const char* signature;
  // Points at one of the globals above. The lookup result is stored there at once, even when it is
  // null.
  jmethodID* method;
  jfieldID* field;
};

// A failed lookup leaves a pending NoClassDefFoundError or NoSuchMethodError /
// NoSuchFieldError behind; it is cleared so the loader sees only our answer.
void reportMissing(JNIEnv* env, const char* what, const char* path, const char* name, const char* signature) {
  // Hardly any JNI call is allowed while an exception is pending, and the cleanup after a failed
  // fill makes more of them. The check is needed because some failures, such as a null global
  // reference, arrive here without an exception.
  if (env->ExceptionCheck()) env->ExceptionClear();
  // The dot is written only when there is a member name. With an empty name the text reads
  // "missing class java/util/Set", and with a member "missing member java/util/Set.iterator
  // ()Ljava/util/Iterator;".
  LOG(ERROR) << "jni cache: missing " << what << " " << path << (name[0] ? "." : "") << name << " " << signature;
  // The same message again, straight to the Android log, so that it can be read there without
  // relying on where LOG writes.
  __android_log_print(ANDROID_LOG_ERROR, kLogTag, "jni cache: missing %s %s%s%s %s", what, path, name[0] ? "." : "",
                      name, signature);
}

// Looks up one class, keeps it as a global reference in slot and resolves the members in table
// order, stopping at the first that is missing. N is deduced from the array, so adding a row needs
// no count to be changed. The slot should be empty on entry, since it is overwritten without
// releasing what it held. After a false return the slot may already hold the class with only some
// of its ids set, and the caller has to release it.
template <std::size_t N>
bool fill_class(JNIEnv* env, const char* path, jclass& slot, const JniMember (&members)[N]) {
  // The path uses slashes in place of dots, and a dollar sign before a nested class. The result is
  // a local reference, good only on this thread and until control returns to Java.
  jclass local = env->FindClass(path);
  // Both signs of failure are tested, so a class object that comes with an exception pending is
  // refused as well. Its local reference is then dropped before the report.
  if (local == nullptr || env->ExceptionCheck()) {
    if (local != nullptr) env->DeleteLocalRef(local);
    reportMissing(env, "class", path, "", "");
    return false;
  }
  // The global reference is what makes the class usable later from other calls and other threads,
  // and it keeps the class loaded so that the ids below stay valid.
  slot = static_cast<jclass>(env->NewGlobalRef(local));
  // The local reference has served once the global one is made. The fill goes through dozens of
  // classes in a single native call, and without this each would hold a place in the local
  // reference table until the load hook returns.
  env->DeleteLocalRef(local);
  // NewGlobalRef gives null when memory runs out. The test comes after the local reference is
  // dropped, so this path leaks nothing.
  if (slot == nullptr) {
    reportMissing(env, "global reference of class", path, "", "");
    return false;
  }
  for (const JniMember& m : members) {
    // Starts as false, so a kind that matches no case below is reported as missing and not passed
    // over.
    bool found = false;
    // Each case writes the id through the pointer that belongs to its kind. The lookups go through
    // the global class reference, since the local one is already gone.
    switch (m.kind) {
      case JniMember::kMethod:
        *m.method = env->GetMethodID(slot, m.name, m.signature);
        found = *m.method != nullptr;
        break;
      case JniMember::kStaticMethod:
        *m.method = env->GetStaticMethodID(slot, m.name, m.signature);
        found = *m.method != nullptr;
        break;
      case JniMember::kField:
        *m.field = env->GetFieldID(slot, m.name, m.signature);
        found = *m.field != nullptr;
        break;
      case JniMember::kStaticField:
        *m.field = env->GetStaticFieldID(slot, m.name, m.signature);
        found = *m.field != nullptr;
        break;
    }
    // The exception is tested besides the null id because a lookup may initialise the class, and
    // its static initialiser can throw. Going on to the next lookup with an exception pending is
    // not allowed.
    if (!found || env->ExceptionCheck()) {
      reportMissing(env, "member", path, m.name, m.signature);
      // The class reference stays in its slot on purpose. JNI_OnLoad answers a failed fill with
      // free_jni_cache, which passes over all the slots.
      return false;
    }
  }
  return true;
}

// The string counterpart of fill_class: makes a Java string and keeps a global reference to it in
// slot. The text is read as modified UTF-8, which is the same as plain ASCII for the two strings
// made here.
bool global_string(JNIEnv* env, const char* text, jstring& slot) {
  jstring local = env->NewStringUTF(text);
  if (local == nullptr || env->ExceptionCheck()) {
    if (local != nullptr) env->DeleteLocalRef(local);
    reportMissing(env, "string", text, "", "");
    return false;
  }
  slot = static_cast<jstring>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  // A null global reference ends the fill without a line of its own in the log; the closing
  // message of JNI_OnLoad is then the only trace.
  return slot != nullptr;
}

}  // namespace

// The second string is not made when the first fails. The failure is returned to init_jni_cache,
// whose caller frees both slots, the untouched one still being null.
bool jni_init_jstring(JNIEnv* env) {
  return global_string(env, "android.demo.IMyService", g_jni_jstring_imyservice) &&
         global_string(env, "UTF-8", g_jni_jstring_utf8);
}

// Gives up the two strings; a native that still needs them must not run after this.
void jni_free_jstring(JNIEnv* env) {
  freeRef(env, g_jni_jstring_imyservice, true);
  freeRef(env, g_jni_jstring_utf8, true);
}

// Resolves the constructor, which takes a long, and the static methods by which native code has
// Java draw or measure text. The objects these return are read through the ids of
// jni_init_textimage and jni_init_measuretext.
bool jni_init_pennibrixnote(JNIEnv* env) {
  // The table is static because its contents never change: it holds only literals and the
  // addresses of globals, so nothing in it depends on env or on the call. The other tables follow
  // the same form.
  static const JniMember pennibrixnote_members[] = {
      {JniMember::kMethod, "<init>", "(J)V", &g_jni_pennibrix_method_init, nullptr},
      {JniMember::kStaticMethod, "drawTextBoxOnBitmap", "(Landroid/content/Context;ILjava/lang/String;IILjava/lang/String;[F[FFIIFFFIIIIIIIIIII)Lcom/example/libpennibrix/TextImage;", &g_jni_pennibrix_method_drawtextboxonbitmap, nullptr},
      {JniMember::kStaticMethod, "drawMarkdownOnBitmap", "(Landroid/content/Context;IILjava/lang/String;II)Lcom/example/libpennibrix/TextImage;", &g_jni_pennibrix_method_drawmarkdownonbitmap, nullptr},
      {JniMember::kStaticMethod, "drawTextOnBitmap", "(IILjava/lang/String;[F[FLjava/lang/String;FIIII)Lcom/example/libpennibrix/TextImage;", &g_jni_pennibrix_method_drawtextonbitmap, nullptr},
      {JniMember::kStaticMethod, "getTextboxDimensions", "(Landroid/content/Context;ILjava/lang/String;Ljava/lang/String;IIFFFFIIIIIII)Lcom/example/libpennibrix/MeasureText;", &g_jni_pennibrix_method_gettextboxdimensions, nullptr},
      {JniMember::kStaticMethod, "measureText", "(Ljava/lang/String;Ljava/lang/String;FIIII)Lcom/example/libpennibrix/MeasureText;", &g_jni_pennibrix_method_measuretext, nullptr},
  };
  // The signatures must match the Java declarations to the letter. Adding one parameter to a
  // drawing method on the Java side changes its signature, and the library then refuses to load
  // until the row is changed too.
  return fill_class(env, "com/example/libpennibrix/PenniBrixNote", g_jni_pennibrix_class, pennibrixnote_members);
}

// Only the class slot is passed on, since ids are not references and there is nothing in them to
// release. They keep their old values, so an id that is not null does not show that the cache is
// usable; jni_cache_ready answers that. The other release functions for classes work the same way.
void jni_free_pennibrixnote(JNIEnv* env) {
  freeRef(env, g_jni_pennibrix_class, true);
}

// The constructor takes left, top, right and bottom, not a width and a height. A rectangle at x 5
// and y 10 that is 20 wide and 30 high is made with 5, 10, 25, 40.
bool jni_init_rect(JNIEnv* env) {
  static const JniMember rect_members[] = {
      {JniMember::kMethod, "<init>", "(IIII)V", &g_jni_rect_method_init, nullptr},
      {JniMember::kField, "left", "I", nullptr, &g_jni_rect_field_left},
      {JniMember::kField, "top", "I", nullptr, &g_jni_rect_field_top},
      {JniMember::kField, "right", "I", nullptr, &g_jni_rect_field_right},
      {JniMember::kField, "bottom", "I", nullptr, &g_jni_rect_field_bottom},
  };
  return fill_class(env, "android/graphics/Rect", g_jni_rect_class, rect_members);
}

void jni_free_rect(JNIEnv* env) {
  freeRef(env, g_jni_rect_class, true);
}

// The coordinates are int fields read directly, with no getter call. The float version, PointF,
// has its own class and ids, and the two must not be mixed.
bool jni_init_point(JNIEnv* env) {
  static const JniMember point_members[] = {
      {JniMember::kMethod, "<init>", "(II)V", &g_jni_point_method_init, nullptr},
      {JniMember::kField, "x", "I", nullptr, &g_jni_point_field_x},
      {JniMember::kField, "y", "I", nullptr, &g_jni_point_field_y},
  };
  return fill_class(env, "android/graphics/Point", g_jni_point_class, point_members);
}

void jni_free_point(JNIEnv* env) {
  freeRef(env, g_jni_point_class, true);
}

// Two rows are named "<init>" and differ only in signature, the empty one and the one with the
// capacity. The element type plays no part: add takes and get returns a plain Object, so
// primitives have to be boxed and elements cast by whoever uses the list.
bool jni_init_arraylist(JNIEnv* env) {
  static const JniMember arraylist_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_list_method_init, nullptr},
      {JniMember::kMethod, "<init>", "(I)V", &g_jni_list_method_init_capacity, nullptr},
      {JniMember::kMethod, "add", "(Ljava/lang/Object;)Z", &g_jni_list_method_add, nullptr},
      {JniMember::kMethod, "size", "()I", &g_jni_list_method_size, nullptr},
      {JniMember::kMethod, "get", "(I)Ljava/lang/Object;", &g_jni_list_method_get, nullptr},
  };
  return fill_class(env, "java/util/ArrayList", g_jni_list_class, arraylist_members);
}

void jni_free_arraylist(JNIEnv* env) {
  freeRef(env, g_jni_list_class, true);
}

// The constructor takes nothing but ints, so the lookup cannot notice two of them changing places
// on the Java side. Their order has to be compared by hand when the class changes.
bool jni_init_comparesummary(JNIEnv* env) {
  static const JniMember comparesummary_members[] = {
      {JniMember::kMethod, "<init>", "(IIIIIIII)V", &g_jni_comparesummary_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/CompareSummary", g_jni_comparesummary_class, comparesummary_members);
}

void jni_free_comparesummary(JNIEnv* env) {
  freeRef(env, g_jni_comparesummary_class, true);
}

// The last argument is a Java long. NewObject takes its arguments as C varargs, which are not
// converted, so a value for it has to be cast to jlong; an int passed there would be read with the
// wrong width on some devices.
bool jni_init_pageidcompareitem(JNIEnv* env) {
  static const JniMember pageidcompareitem_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;IIIIJ)V", &g_jni_pageidcompareitem_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/PageIdCompareItem", g_jni_pageidcompareitem_class, pageidcompareitem_members);
}

void jni_free_pageidcompareitem(JNIEnv* env) {
  freeRef(env, g_jni_pageidcompareitem_class, true);
}

// Takes a finished CompareSummary and a finished list, so both have to be built before the result
// object. The CompareSummary path in the signature must be the one jni_init_comparesummary looks
// up.
bool jni_init_pageidcompareresult(JNIEnv* env) {
  static const JniMember pageidcompareresult_members[] = {
      {JniMember::kMethod, "<init>", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Lcom/example/libpennibrix/CompareSummary;Ljava/util/List;J)V", &g_jni_pageidcompareresult_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/PageIdCompareResult", g_jni_pageidcompareresult_class, pageidcompareresult_members);
}

void jni_free_pageidcompareresult(JNIEnv* env) {
  freeRef(env, g_jni_pageidcompareresult_class, true);
}

// Here the long stands in the middle, before the two strings. With varargs a wrong width at that
// place would also shift the strings that follow it.
bool jni_init_pagenocompareitem(JNIEnv* env) {
  static const JniMember pagenocompareitem_members[] = {
      {JniMember::kMethod, "<init>", "(IIIJLjava/lang/String;Ljava/lang/String;)V", &g_jni_pagenocompareitem_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/PageNoCompareItem", g_jni_pagenocompareitem_class, pagenocompareitem_members);
}

void jni_free_pagenocompareitem(JNIEnv* env) {
  freeRef(env, g_jni_pagenocompareitem_class, true);
}

// The constructor signature is the same as that of PageIdCompareResult, yet each class needs its
// own id, because a constructor id may be used only with the class it was taken from.
bool jni_init_pagenocompareresult(JNIEnv* env) {
  static const JniMember pagenocompareresult_members[] = {
      {JniMember::kMethod, "<init>", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Lcom/example/libpennibrix/CompareSummary;Ljava/util/List;J)V", &g_jni_pagenocompareresult_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/PageNoCompareResult", g_jni_pagenocompareresult_class, pagenocompareresult_members);
}

void jni_free_pagenocompareresult(JNIEnv* env) {
  freeRef(env, g_jni_pagenocompareresult_class, true);
}

// One string and two ints. The id is meant for NewObject together with the class slot filled by
// the same call.
bool jni_init_operationprogress(JNIEnv* env) {
  static const JniMember operationprogress_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;II)V", &g_jni_operationprogress_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/OperationProgress", g_jni_operationprogress_class, operationprogress_members);
}

void jni_free_operationprogress(JNIEnv* env) {
  freeRef(env, g_jni_operationprogress_class, true);
}

// A table without a constructor row, since native code gets these objects from Java. The third
// field is spelled with underscores while the first two use capitals, and the strings must keep
// that difference.
bool jni_init_measuretext(JNIEnv* env) {
  static const JniMember measuretext_members[] = {
      {JniMember::kField, "textWidth", "I", nullptr, &g_jni_measuretext_field_textwidth},
      {JniMember::kField, "textHeight", "I", nullptr, &g_jni_measuretext_field_textheight},
      {JniMember::kField, "text_line_height", "I", nullptr, &g_jni_measuretext_field_text_line_height},
  };
  return fill_class(env, "com/example/libpennibrix/MeasureText", g_jni_measuretext_class, measuretext_members);
}

void jni_free_measuretext(JNIEnv* env) {
  freeRef(env, g_jni_measuretext_class, true);
}

// The result of the three drawing methods: a bitmap reference and four ints. Reading the bitmap
// field gives a new local reference each time, while the ints are plain values.
bool jni_init_textimage(JNIEnv* env) {
  static const JniMember textimage_members[] = {
      {JniMember::kField, "bitmap", "Landroid/graphics/Bitmap;", nullptr, &g_jni_textimage_field_bitmap},
      {JniMember::kField, "left", "I", nullptr, &g_jni_textimage_field_left},
      {JniMember::kField, "top", "I", nullptr, &g_jni_textimage_field_top},
      {JniMember::kField, "right", "I", nullptr, &g_jni_textimage_field_right},
      {JniMember::kField, "bottom", "I", nullptr, &g_jni_textimage_field_bottom},
  };
  return fill_class(env, "com/example/libpennibrix/TextImage", g_jni_textimage_class, textimage_members);
}

void jni_free_textimage(JNIEnv* env) {
  freeRef(env, g_jni_textimage_class, true);
}

// A constructor with floats, strings, many ints and a Rect. The Rect has to be made first, through
// the ids of jni_init_rect. As the ints stand side by side, only a change in their number or in a
// type is caught at load, not a change in their order.
bool jni_init_textboxinfo(JNIEnv* env) {
  static const JniMember textboxinfo_members[] = {
      {JniMember::kMethod, "<init>", "(FLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIIFFFIIIIIIIIIIIILandroid/graphics/Rect;II)V", &g_jni_textboxinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniTextboxInfo", g_jni_textboxinfo_class, textboxinfo_members);
}

void jni_free_textboxinfo(JNIEnv* env) {
  freeRef(env, g_jni_textboxinfo_class, true);
}

// The class has an empty constructor and is carried by its fields. Some Java names differ from the
// slot names: sFontPath, sFullText and sShowText are stored in the slots ending in fontpath,
// fulltext and showtext. The angles have three types, int for angle, float for bitmap_angle and
// double for geometry_ellipse_angle, so each needs its own call: GetIntField, GetFloatField or
// GetDoubleField. Using the wrong one is not caught by the compiler.
bool jni_init_operatetrails(JNIEnv* env) {
  static const JniMember operatetrails_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_operatetrails_method_init, nullptr},
      {JniMember::kField, "sFilePath", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_sfilepath},
      {JniMember::kField, "angle", "I", nullptr, &g_jni_operatetrails_field_angle},
      {JniMember::kField, "flipType", "I", nullptr, &g_jni_operatetrails_field_fliptype},
      {JniMember::kField, "rectx", "I", nullptr, &g_jni_operatetrails_field_rectx},
      {JniMember::kField, "recty", "I", nullptr, &g_jni_operatetrails_field_recty},
      {JniMember::kField, "rectwidth", "I", nullptr, &g_jni_operatetrails_field_rectwidth},
      {JniMember::kField, "rectheight", "I", nullptr, &g_jni_operatetrails_field_rectheight},
      {JniMember::kField, "ipage", "I", nullptr, &g_jni_operatetrails_field_ipage},
      {JniMember::kField, "slayer", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_slayer},
      {JniMember::kField, "operation", "I", nullptr, &g_jni_operatetrails_field_operation},
      {JniMember::kField, "titlechange", "I", nullptr, &g_jni_operatetrails_field_titlechange},
      {JniMember::kField, "titleStyle", "I", nullptr, &g_jni_operatetrails_field_titlestyle},
      {JniMember::kField, "linkchange", "I", nullptr, &g_jni_operatetrails_field_linkchange},
      {JniMember::kField, "linkStyle", "I", nullptr, &g_jni_operatetrails_field_linkstyle},
      {JniMember::kField, "linkDstPath", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_linkdstpath},
      {JniMember::kField, "linkDstPage", "I", nullptr, &g_jni_operatetrails_field_linkdstpage},
      {JniMember::kField, "linkType", "I", nullptr, &g_jni_operatetrails_field_linktype},
      {JniMember::kField, "linkThickness", "I", nullptr, &g_jni_operatetrails_field_linkthickness},
      {JniMember::kField, "linkRect", "Landroid/graphics/Rect;", nullptr, &g_jni_operatetrails_field_linkrect},
      {JniMember::kField, "linkFontSize", "F", nullptr, &g_jni_operatetrails_field_linkfontsize},
      {JniMember::kField, "linkFontPath", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_linkfontpath},
      {JniMember::kField, "linkFullText", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_linkfulltext},
      {JniMember::kField, "linkShowText", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_linkshowtext},
      {JniMember::kField, "linkAnti", "I", nullptr, &g_jni_operatetrails_field_linkanti},
      {JniMember::kField, "linkBold", "I", nullptr, &g_jni_operatetrails_field_linkbold},
      {JniMember::kField, "linkItalic", "I", nullptr, &g_jni_operatetrails_field_linkitalic},
      {JniMember::kField, "linkFileid", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_linkfileid},
      {JniMember::kField, "linkPageid", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_linkpageid},
      {JniMember::kField, "fontSize", "F", nullptr, &g_jni_operatetrails_field_fontsize},
      {JniMember::kField, "sFontPath", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_fontpath},
      {JniMember::kField, "sFullText", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_fulltext},
      {JniMember::kField, "sShowText", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_showtext},
      {JniMember::kField, "text_digest_data", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_text_digest_data},
      {JniMember::kField, "bitmap_value", "Landroid/graphics/Bitmap;", nullptr, &g_jni_operatetrails_field_bitmap_value},
      {JniMember::kField, "bitmap_rect", "Landroid/graphics/Rect;", nullptr, &g_jni_operatetrails_field_bitmap_rect},
      {JniMember::kField, "bitmap_angle", "F", nullptr, &g_jni_operatetrails_field_bitmap_angle},
      {JniMember::kField, "text_type", "I", nullptr, &g_jni_operatetrails_field_text_type},
      {JniMember::kField, "text_color", "I", nullptr, &g_jni_operatetrails_field_text_color},
      {JniMember::kField, "text_typeface", "I", nullptr, &g_jni_operatetrails_field_text_typeface},
      {JniMember::kField, "letter_spacing", "F", nullptr, &g_jni_operatetrails_field_letter_spacing},
      {JniMember::kField, "line_spacing_extra", "F", nullptr, &g_jni_operatetrails_field_line_spacing_extra},
      {JniMember::kField, "line_spacing_multiplier", "F", nullptr, &g_jni_operatetrails_field_line_spacing_multiplier},
      {JniMember::kField, "text_align", "I", nullptr, &g_jni_operatetrails_field_text_align},
      {JniMember::kField, "text_anti_alias", "I", nullptr, &g_jni_operatetrails_field_text_anti_alias},
      {JniMember::kField, "text_bold", "I", nullptr, &g_jni_operatetrails_field_text_bold},
      {JniMember::kField, "text_shadow_layer", "I", nullptr, &g_jni_operatetrails_field_text_shadow_layer},
      {JniMember::kField, "text_vertical", "I", nullptr, &g_jni_operatetrails_field_text_vertical},
      {JniMember::kField, "text_italics", "I", nullptr, &g_jni_operatetrails_field_text_italics},
      {JniMember::kField, "text_frame_width_type", "I", nullptr, &g_jni_operatetrails_field_text_frame_width_type},
      {JniMember::kField, "text_frame_width", "I", nullptr, &g_jni_operatetrails_field_text_frame_width},
      {JniMember::kField, "text_frame_style", "I", nullptr, &g_jni_operatetrails_field_text_frame_style},
      {JniMember::kField, "text_frame_stroke_color", "I", nullptr, &g_jni_operatetrails_field_text_frame_stroke_color},
      {JniMember::kField, "text_frame_fill_color", "I", nullptr, &g_jni_operatetrails_field_text_frame_fill_color},
      {JniMember::kField, "text_editable", "I", nullptr, &g_jni_operatetrails_field_text_editable},
      {JniMember::kField, "geometry_pentype", "I", nullptr, &g_jni_operatetrails_field_geometry_pentype},
      {JniMember::kField, "geometry_pencolor", "I", nullptr, &g_jni_operatetrails_field_geometry_pencolor},
      {JniMember::kField, "geometry_penwidth", "I", nullptr, &g_jni_operatetrails_field_geometry_penwidth},
      {JniMember::kField, "geometry_type", "Ljava/lang/String;", nullptr, &g_jni_operatetrails_field_geometry_type},
      {JniMember::kField, "geometry_points", "Ljava/util/List;", nullptr, &g_jni_operatetrails_field_geometry_points},
      {JniMember::kField, "geometry_ellipse_center_point", "Landroid/graphics/Point;", nullptr, &g_jni_operatetrails_field_geometry_ellipse_center_point},
      {JniMember::kField, "geometry_ellipse_major_axis_radius", "I", nullptr, &g_jni_operatetrails_field_geometry_ellipse_major_axis_radius},
      {JniMember::kField, "geometry_ellipse_minor_axis_radius", "I", nullptr, &g_jni_operatetrails_field_geometry_ellipse_minor_axis_radius},
      {JniMember::kField, "geometry_ellipse_angle", "D", nullptr, &g_jni_operatetrails_field_geometry_ellipse_angle},
  };
  return fill_class(env, "com/example/libpennibrix/JniOperateTrails", g_jni_operatetrails_class, operatetrails_members);
}

void jni_free_operatetrails(JNIEnv* env) {
  freeRef(env, g_jni_operatetrails_class, true);
}

// Starts with a boolean and ends with a list, with only ints between them. The list must exist
// before the object, though it may be an empty one as far as the signature goes.
bool jni_init_lassoinfo(JNIEnv* env) {
  static const JniMember lassoinfo_members[] = {
      {JniMember::kMethod, "<init>", "(ZIIIIIIIIIIIIIIIIILjava/util/List;)V", &g_jni_lassoinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniLassoInfo", g_jni_lassoinfo_class, lassoinfo_members);
}

void jni_free_lassoinfo(JNIEnv* env) {
  freeRef(env, g_jni_lassoinfo_class, true);
}

// Ints only. The signature records how many there are but not what they mean, so the constructor
// in Java is the place to check their order.
bool jni_init_titleinfo(JNIEnv* env) {
  static const JniMember titleinfo_members[] = {
      {JniMember::kMethod, "<init>", "(IIIIIIIII)V", &g_jni_titleinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniTitleInfo", g_jni_titleinfo_class, titleinfo_members);
}

void jni_free_titleinfo(JNIEnv* env) {
  freeRef(env, g_jni_titleinfo_class, true);
}

// A class of the library, with the same constructor signature as android.graphics.Rect but a
// different type. An object of one cannot be passed where the other is named in a signature.
bool jni_init_jnirect(JNIEnv* env) {
  static const JniMember jnirect_members[] = {
      {JniMember::kMethod, "<init>", "(IIII)V", &g_jni_jnirect_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniRect", g_jni_jnirect_class, jnirect_members);
}

void jni_free_jnirect(JNIEnv* env) {
  freeRef(env, g_jni_jnirect_class, true);
}

// Carries two ints back to Java in one object, as a native method can return only a single value.
bool jni_init_twointegers(JNIEnv* env) {
  static const JniMember twointegers_members[] = {
      {JniMember::kMethod, "<init>", "(II)V", &g_jni_twointegers_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniTwoIntegers", g_jni_twointegers_class, twointegers_members);
}

void jni_free_twointegers(JNIEnv* env) {
  freeRef(env, g_jni_twointegers_class, true);
}

// The three ints are x, y and action, and the long is the time, as the recognition point functions
// of qv_trail_convert.h describe them. The time must be passed as a jlong.
bool jni_init_recogndata(JNIEnv* env) {
  static const JniMember recogndata_members[] = {
      {JniMember::kMethod, "<init>", "(IIIJ)V", &g_jni_recogndata_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniRecognData", g_jni_recogndata_class, recogndata_members);
}

void jni_free_recogndata(JNIEnv* env) {
  freeRef(env, g_jni_recogndata_class, true);
}

// The string comes first and the two ints after it. The string is a local reference of its own,
// which can be deleted once the object has been made.
bool jni_init_keywordinfo(JNIEnv* env) {
  static const JniMember keywordinfo_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;II)V", &g_jni_keywordinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniKeywordInfo", g_jni_keywordinfo_class, keywordinfo_members);
}

void jni_free_keywordinfo(JNIEnv* env) {
  freeRef(env, g_jni_keywordinfo_class, true);
}

// Both the constructor and the fields are resolved, so objects of this class can be made by native
// code and also read when they come from Java. The constructor's types, three strings and an int,
// follow the same sequence as the field rows.
bool jni_init_pdfstyle(JNIEnv* env) {
  static const JniMember pdfstyle_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V", &g_jni_pdfstyle_method_init, nullptr},
      {JniMember::kField, "styleName", "Ljava/lang/String;", nullptr, &g_jni_pdfstyle_field_stylename},
      {JniMember::kField, "styleMd5", "Ljava/lang/String;", nullptr, &g_jni_pdfstyle_field_stylemd5},
      {JniMember::kField, "stylePath", "Ljava/lang/String;", nullptr, &g_jni_pdfstyle_field_stylepath},
      {JniMember::kField, "stylePage", "I", nullptr, &g_jni_pdfstyle_field_stylepage},
  };
  return fill_class(env, "com/example/libpennibrix/JniPdfStyle", g_jni_pdfstyle_class, pdfstyle_members);
}

void jni_free_pdfstyle(JNIEnv* env) {
  freeRef(env, g_jni_pdfstyle_class, true);
}

// Two lists stand side by side in the constructor, and after erasure they look the same. Swapping
// them would still resolve and still run, so their order needs care.
bool jni_init_refundrestoreresult(JNIEnv* env) {
  static const JniMember refundrestoreresult_members[] = {
      {JniMember::kMethod, "<init>", "(ZILjava/util/List;Ljava/util/List;ZZZ)V", &g_jni_refundrestoreresult_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniRefundRestoreResult", g_jni_refundrestoreresult_class, refundrestoreresult_members);
}

void jni_free_refundrestoreresult(JNIEnv* env) {
  freeRef(env, g_jni_refundrestoreresult_class, true);
}

// Boxes through valueOf and not through a constructor. Java shares the objects for small values,
// -128 to 127, so boxing those need not make a new object each time.
bool jni_init_integer(JNIEnv* env) {
  static const JniMember integer_members[] = {
      {JniMember::kStaticMethod, "valueOf", "(I)Ljava/lang/Integer;", &g_jni_integer_method_valueof, nullptr},
      {JniMember::kMethod, "intValue", "()I", &g_jni_integer_method_intvalue, nullptr},
  };
  return fill_class(env, "java/lang/Integer", g_jni_integer_class, integer_members);
}

void jni_free_integer(JNIEnv* env) {
  freeRef(env, g_jni_integer_class, true);
}

// A flag with a string beside it. The boolean is passed as a jboolean, that is JNI_TRUE or
// JNI_FALSE.
bool jni_init_boolresult(JNIEnv* env) {
  static const JniMember boolresult_members[] = {
      {JniMember::kMethod, "<init>", "(ZLjava/lang/String;)V", &g_jni_boolresult_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniBoolResult", g_jni_boolresult_class, boolresult_members);
}

void jni_free_boolresult(JNIEnv* env) {
  freeRef(env, g_jni_boolresult_class, true);
}

// Boxes through the constructor, unlike Integer above. Each call therefore makes a new object that
// equals Boolean.TRUE or Boolean.FALSE without being the same object, so Java code has to compare
// it with equals.
bool jni_init_boolean(JNIEnv* env) {
  static const JniMember boolean_members[] = {
      {JniMember::kMethod, "<init>", "(Z)V", &g_jni_boolean_method_init, nullptr},
      {JniMember::kMethod, "booleanValue", "()Z", &g_jni_boolean_method_booleanvalue, nullptr},
  };
  return fill_class(env, "java/lang/Boolean", g_jni_boolean_class, boolean_members);
}

void jni_free_boolean(JNIEnv* env) {
  freeRef(env, g_jni_boolean_class, true);
}

// Two ints, the same signature as JniTwoIntegers, but a class of its own with its own constructor
// id.
bool jni_init_pagecontainfivestar(JNIEnv* env) {
  static const JniMember pagecontainfivestar_members[] = {
      {JniMember::kMethod, "<init>", "(II)V", &g_jni_pagecontainfivestar_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniPageContainFivestar", g_jni_pagecontainfivestar_class, pagecontainfivestar_members);
}

void jni_free_pagecontainfivestar(JNIEnv* env) {
  freeRef(env, g_jni_pagecontainfivestar_class, true);
}

// The string precedes the int. The reverse order would be another signature and would fail the
// load.
bool jni_init_updateinfo(JNIEnv* env) {
  static const JniMember updateinfo_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;I)V", &g_jni_updateinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniUpdateInfo", g_jni_updateinfo_class, updateinfo_members);
}

void jni_free_updateinfo(JNIEnv* env) {
  freeRef(env, g_jni_updateinfo_class, true);
}

// The two strings are alike to the lookup, so exchanging them in Java would go unnoticed here;
// only the place and type of the int are checked.
bool jni_init_pageinfoforrecogn(JNIEnv* env) {
  static const JniMember pageinfoforrecogn_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;Ljava/lang/String;I)V", &g_jni_pageinfoforrecogn_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniPageInfoForRecogn", g_jni_pageinfoforrecogn_class, pageinfoforrecogn_members);
}

void jni_free_pageinfoforrecogn(JNIEnv* env) {
  freeRef(env, g_jni_pageinfoforrecogn_class, true);
}

// The longest run of mixed types among the link classes. It has one float between an int and a
// string; C varargs widen it to double, which is what NewObject expects for a float parameter, so
// no cast is needed for it.
bool jni_init_linkinfo(JNIEnv* env) {
  static const JniMember linkinfo_members[] = {
      {JniMember::kMethod, "<init>", "(IIIIIIIIIIILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IFLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIII)V", &g_jni_linkinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniLinkInfo", g_jni_linkinfo_class, linkinfo_members);
}

void jni_free_linkinfo(JNIEnv* env) {
  freeRef(env, g_jni_linkinfo_class, true);
}

// The object can be made, read through getters or read through fields. The constructor takes its
// eleven values in the same sequence of types as the field rows. The last two fields, link_index
// and link_objpage, have no getter in the table and are reached as fields only. The getter names
// keep the underscores of the field after a capital first letter, as in getNote_rect_x.
bool jni_init_externallinkinfo(JNIEnv* env) {
  static const JniMember externallinkinfo_members[] = {
      {JniMember::kMethod, "<init>", "(ILjava/lang/String;IIIIIILjava/lang/String;II)V", &g_jni_externallinkinfo_method_init, nullptr},
      {JniMember::kMethod, "getLink_pagenum", "()I", &g_jni_externallinkinfo_method_get_link_pagenum, nullptr},
      {JniMember::kMethod, "getNote_pageid", "()Ljava/lang/String;", &g_jni_externallinkinfo_method_get_note_pageid, nullptr},
      {JniMember::kMethod, "getNote_pagenum", "()I", &g_jni_externallinkinfo_method_get_note_pagenum, nullptr},
      {JniMember::kMethod, "getNote_rect_x", "()I", &g_jni_externallinkinfo_method_get_note_rect_x, nullptr},
      {JniMember::kMethod, "getNote_rect_y", "()I", &g_jni_externallinkinfo_method_get_note_rect_y, nullptr},
      {JniMember::kMethod, "getNote_rect_width", "()I", &g_jni_externallinkinfo_method_get_note_rect_width, nullptr},
      {JniMember::kMethod, "getNote_rect_height", "()I", &g_jni_externallinkinfo_method_get_note_rect_height, nullptr},
      {JniMember::kMethod, "getExternal_link_type", "()I", &g_jni_externallinkinfo_method_get_external_link_type, nullptr},
      {JniMember::kMethod, "getExternal_link_url", "()Ljava/lang/String;", &g_jni_externallinkinfo_method_get_external_link_url, nullptr},
      {JniMember::kField, "link_pagenum", "I", nullptr, &g_jni_externallinkinfo_field_link_pagenum},
      {JniMember::kField, "note_pageid", "Ljava/lang/String;", nullptr, &g_jni_externallinkinfo_field_note_pageid},
      {JniMember::kField, "note_pagenum", "I", nullptr, &g_jni_externallinkinfo_field_note_pagenum},
      {JniMember::kField, "note_rect_x", "I", nullptr, &g_jni_externallinkinfo_field_note_rect_x},
      {JniMember::kField, "note_rect_y", "I", nullptr, &g_jni_externallinkinfo_field_note_rect_y},
      {JniMember::kField, "note_rect_width", "I", nullptr, &g_jni_externallinkinfo_field_note_rect_width},
      {JniMember::kField, "note_rect_height", "I", nullptr, &g_jni_externallinkinfo_field_note_rect_height},
      {JniMember::kField, "external_link_type", "I", nullptr, &g_jni_externallinkinfo_field_external_link_type},
      {JniMember::kField, "external_link_url", "Ljava/lang/String;", nullptr, &g_jni_externallinkinfo_field_external_link_url},
      {JniMember::kField, "link_index", "I", nullptr, &g_jni_externallinkinfo_field_link_index},
      {JniMember::kField, "link_objpage", "I", nullptr, &g_jni_externallinkinfo_field_link_objpage},
  };
  return fill_class(env, "com/example/libpennibrix/JniExternalLinkInfo", g_jni_externallinkinfo_class, externallinkinfo_members);
}

void jni_free_externallinkinfo(JNIEnv* env) {
  freeRef(env, g_jni_externallinkinfo_class, true);
}

// To go through a map, keySet gives a Set, its iterator method an Iterator, and each key is then
// handed to get. The ids for the two middle steps come from jni_init_set and jni_init_iterator. A
// call of put returns the former value, or null, as an object, so it can leave a local reference
// behind even when the result is not wanted.
bool jni_init_hashmap(JNIEnv* env) {
  static const JniMember hashmap_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_hashmap_method_init, nullptr},
      {JniMember::kMethod, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;", &g_jni_hashmap_method_put, nullptr},
      {JniMember::kMethod, "keySet", "()Ljava/util/Set;", &g_jni_hashmap_method_keyset, nullptr},
      {JniMember::kMethod, "get", "(Ljava/lang/Object;)Ljava/lang/Object;", &g_jni_hashmap_method_get_int_string, nullptr},
  };
  return fill_class(env, "java/util/HashMap", g_jni_hashmap_class, hashmap_members);
}

void jni_free_hashmap(JNIEnv* env) {
  freeRef(env, g_jni_hashmap_class, true);
}

// Made empty and then filled field by field. The list field is declared as List, so the ArrayList
// built through the cached ids can be stored in it.
bool jni_init_preloadpageinfo(JNIEnv* env) {
  static const JniMember preloadpageinfo_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_preloadpageinfo_method_init, nullptr},
      {JniMember::kField, "return_code", "I", nullptr, &g_jni_preloadpageinfo_field_return_code},
      {JniMember::kField, "layerInfoList", "Ljava/util/List;", nullptr, &g_jni_preloadpageinfo_field_layerinfolist},
  };
  return fill_class(env, "com/example/libpennibrix/JniPreLoadPageInfo", g_jni_preloadpageinfo_class, preloadpageinfo_members);
}

void jni_free_preloadpageinfo(JNIEnv* env) {
  freeRef(env, g_jni_preloadpageinfo_class, true);
}

// Pairs a layer's name with its bitmap. Both fields are references, so storing them does not end
// the life of the local references used, and a loop over layers has to delete those itself.
bool jni_init_preloadlayerinfo(JNIEnv* env) {
  static const JniMember preloadlayerinfo_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_preloadlayerinfo_method_init, nullptr},
      {JniMember::kField, "layer_name", "Ljava/lang/String;", nullptr, &g_jni_preloadlayerinfo_field_layer_name},
      {JniMember::kField, "layer_bitmap", "Landroid/graphics/Bitmap;", nullptr, &g_jni_preloadlayerinfo_field_layer_bitmap},
  };
  return fill_class(env, "com/example/libpennibrix/JniPreLoadLayerInfo", g_jni_preloadlayerinfo_class, preloadlayerinfo_members);
}

void jni_free_preloadlayerinfo(JNIEnv* env) {
  freeRef(env, g_jni_preloadlayerinfo_class, true);
}

// Holds two bitmaps, a Rect and a float angle. The Rect is the Android class, not JniRect, so the
// cached ids of jni_init_rect apply to it.
bool jni_init_bitmaptrailinfo(JNIEnv* env) {
  static const JniMember bitmaptrailinfo_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_bitmaptrailinfo_method_init, nullptr},
      {JniMember::kField, "origin_bitmap", "Landroid/graphics/Bitmap;", nullptr, &g_jni_bitmaptrailinfo_field_origin_bitmap},
      {JniMember::kField, "resize_bitmap", "Landroid/graphics/Bitmap;", nullptr, &g_jni_bitmaptrailinfo_field_resize_bitmap},
      {JniMember::kField, "rect", "Landroid/graphics/Rect;", nullptr, &g_jni_bitmaptrailinfo_field_rect},
      {JniMember::kField, "angle", "F", nullptr, &g_jni_bitmaptrailinfo_field_angle},
  };
  return fill_class(env, "com/example/libpennibrix/JniBitmapTrailInfo", g_jni_bitmaptrailinfo_class, bitmaptrailinfo_members);
}

void jni_free_bitmaptrailinfo(JNIEnv* env) {
  freeRef(env, g_jni_bitmaptrailinfo_class, true);
}

// The first field is typed as JniTrailContainer, the second is a plain List with no element type.
// The lookup needs only the name of that class in the signature, so it does not matter that
// jni_init_trailcontainer runs later.
bool jni_init_lasttrailinfo(JNIEnv* env) {
  static const JniMember lasttrailinfo_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_lasttrailinfo_method_init, nullptr},
      {JniMember::kField, "control_trail", "Lcom/example/libpennibrix/JniTrailContainer;", nullptr, &g_jni_lasttrailinfo_field_control_trail},
      {JniMember::kField, "controlled_trails", "Ljava/util/List;", nullptr, &g_jni_lasttrailinfo_field_controlled_trails},
  };
  return fill_class(env, "com/example/libpennibrix/JniLastTrailInfo", g_jni_lasttrailinfo_class, lasttrailinfo_members);
}

void jni_free_lasttrailinfo(JNIEnv* env) {
  freeRef(env, g_jni_lasttrailinfo_class, true);
}

// Fills two slots, the class and its nested Config. The dollar sign is how the JVM names a nested
// class. If Config fails after Bitmap has succeeded, the Bitmap slot is already held, which is why
// the release below covers both. The form of createBitmap with a fourth, boolean argument must
// exist on the running Android, otherwise the library does not load.
bool jni_init_bitmap(JNIEnv* env) {
  static const JniMember bitmap_members[] = {
      {JniMember::kStaticMethod, "createBitmap", "(IILandroid/graphics/Bitmap$Config;Z)Landroid/graphics/Bitmap;", &g_jni_bitmap_staticmethod_createbitmap, nullptr},
  };
  static const JniMember bitmap_config_members[] = {
      {JniMember::kStaticField, "ARGB_8888", "Landroid/graphics/Bitmap$Config;", nullptr, &g_jni_bitmap_config_staticfield_argb_8888},
  };
  return fill_class(env, "android/graphics/Bitmap", g_jni_bitmap_class, bitmap_members) &&
         fill_class(env, "android/graphics/Bitmap$Config", g_jni_bitmap_config_class, bitmap_config_members);
}

// The counterpart of the double fill: both class references have to go, and either may still be
// null if the fill stopped early.
void jni_free_bitmap(JNIEnv* env) {
  freeRef(env, g_jni_bitmap_class, true);
  freeRef(env, g_jni_bitmap_config_class, true);
}

// The constructor that decodes a byte array by the name of a charset. It accepts ordinary UTF-8,
// including four-byte characters, which NewStringUTF does not take in that form. The cached
// "UTF-8" string can serve as its second argument.
bool jni_init_string(JNIEnv* env) {
  static const JniMember string_members[] = {
      {JniMember::kMethod, "<init>", "([BLjava/lang/String;)V", &g_jni_string_method_ctor_init, nullptr},
  };
  return fill_class(env, "java/lang/String", g_jni_string_class, string_members);
}

void jni_free_string(JNIEnv* env) {
  freeRef(env, g_jni_string_class, true);
}

// Reached in two steps: the static getInstance gives the client, and getBinder on that object
// gives the IBinder, on which the transact id of jni_init_binder can then be called.
bool jni_init_handwriteclient(JNIEnv* env) {
  static const JniMember handwriteclient_members[] = {
      {JniMember::kStaticMethod, "getInstance", "()Lcom/example/libpennibrix/JniHandWriteClient;", &g_jni_handwriteclient_staticmethod_getinstance, nullptr},
      {JniMember::kMethod, "getBinder", "()Landroid/os/IBinder;", &g_jni_handwriteclient_method_getbinder, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniHandWriteClient", g_jni_handwriteclient_class, handwriteclient_members);
}

void jni_free_handwriteclient(JNIEnv* env) {
  freeRef(env, g_jni_handwriteclient_class, true);
}

// Cache entries of the stroke properties, expanded from their one table.
#define QV_TRAIL_SETTER_MEMBER(property, field, Kind, member)                                  \
  {JniMember::kMethod, "set_" #property, "(" QV_TRAIL_ACCESSOR_SIG_##Kind ")V",                \
   &g_jni_trailcontainer_method_set_##property, nullptr},
// For the row flag_penup this gives the name "get_flag_penup", the signature "()I" and the address
// of its global. The closing comma is part of the expansion, so the rows and the handwritten
// entries join into one initialiser list.
#define QV_TRAIL_GETTER_MEMBER(property, field, Kind, member)                                  \
  {JniMember::kMethod, "get_" #property, "()" QV_TRAIL_ACCESSOR_SIG_##Kind,                    \
   &g_jni_trailcontainer_method_get_##property, nullptr},
// Uses the field column and the field signature. For the row disable_area_list the entry is named
// "disable_area" with type "[I", while the accessors of the same row are named after the property
// and carry a List.
#define QV_TRAIL_FIELD_MEMBER(property, field, Kind, member) \
  {JniMember::kField, #field, QV_TRAIL_FIELD_SIG_##Kind, nullptr, &g_jni_traildata_field_##field},

// Resolves a setter and a getter for each table row and adds the derived properties by hand. A
// property added to the table is looked up at once, so its accessors have to exist in Java before
// the new library can load.
bool jni_init_trailcontainer(JNIEnv* env) {
  // The table macro is expanded twice here, first for the setters and then for the getters, with
  // the constructor and the derived entries around them. The order has no effect on the result, as
  // each entry names its own target.
  static const JniMember trailcontainer_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_trailcontainer_method_init, nullptr},
      QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_SETTER_MEMBER, QV_TRAIL_NO_DERIVED)
      {JniMember::kMethod, "set_process_mod", "(I)V", &g_jni_trailcontainer_method_set_process_mod, nullptr},
      {JniMember::kMethod, "set_recogn_trail_type", "(I)V", &g_jni_trailcontainer_method_set_recogn_trail_type, nullptr},
      {JniMember::kMethod, "set_refresh_rect", "(Landroid/graphics/Rect;)V", &g_jni_trailcontainer_method_set_refresh_rect, nullptr},
      {JniMember::kMethod, "set_recogn_data", "(Ljava/util/List;)V", &g_jni_trailcontainer_method_set_recogn_data, nullptr},
      {JniMember::kMethod, "set_geometry_info", "(Lcom/example/libpennibrix/JniGeometryInfo;)V", &g_jni_trailcontainer_method_set_geometry_info, nullptr},
      QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_GETTER_MEMBER, QV_TRAIL_NO_DERIVED)
      {JniMember::kMethod, "get_process_mod", "()I", &g_jni_trailcontainer_method_get_process_mod, nullptr},
      {JniMember::kMethod, "get_recogn_trail_type", "()I", &g_jni_trailcontainer_method_get_recogn_trail_type, nullptr},
      {JniMember::kMethod, "get_refresh_rect", "()Landroid/graphics/Rect;", &g_jni_trailcontainer_method_get_refresh_rect, nullptr},
      {JniMember::kMethod, "get_recogn_data", "()Ljava/util/List;", &g_jni_trailcontainer_method_get_recogn_data, nullptr},
      {JniMember::kMethod, "get_geometry_info", "()Lcom/example/libpennibrix/JniGeometryInfo;", &g_jni_trailcontainer_method_get_geometry_info, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniTrailContainer", g_jni_trailcontainer_class, trailcontainer_members);
}

void jni_free_trailcontainer(JNIEnv* env) {
  freeRef(env, g_jni_trailcontainer_class, true);
}

// The same properties as for JniTrailContainer, resolved as fields. No setter or getter is called
// for these, so a stroke crosses with fewer Java calls. The three recogn arrays stand for the list
// of JniRecognData in the other mirror, one array per type of value.
bool jni_init_traildata(JNIEnv* env) {
  static const JniMember traildata_members[] = {
      {JniMember::kMethod, "<init>", "()V", &g_jni_traildata_method_init, nullptr},
      QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_FIELD_MEMBER, QV_TRAIL_NO_DERIVED)
      {JniMember::kField, "recogn_trail_type", "I", nullptr, &g_jni_traildata_field_recogn_trail_type},
      {JniMember::kField, "process_mod", "I", nullptr, &g_jni_traildata_field_process_mod},
      {JniMember::kField, "refresh_rect", "Landroid/graphics/Rect;", nullptr, &g_jni_traildata_field_refresh_rect},
      {JniMember::kField, "recogn_xy", "[I", nullptr, &g_jni_traildata_field_recogn_xy},
      {JniMember::kField, "recogn_flags", "[I", nullptr, &g_jni_traildata_field_recogn_flags},
      {JniMember::kField, "recogn_timestamps", "[J", nullptr, &g_jni_traildata_field_recogn_timestamps},
      {JniMember::kField, "geometry_info", "Lcom/example/libpennibrix/JniGeometryInfo;", nullptr, &g_jni_traildata_field_geometry_info},
  };
  return fill_class(env, "com/example/libpennibrix/JniTrailData", g_jni_traildata_class, traildata_members);
}

void jni_free_traildata(JNIEnv* env) {
  freeRef(env, g_jni_traildata_class, true);
}

// Boxes and unboxes the elements of lists of shorts, since a java.util.List holds objects only.
// The array kinds of JniTrailData do without this.
bool jni_init_short(JNIEnv* env) {
  static const JniMember short_members[] = {
      {JniMember::kMethod, "<init>", "(S)V", &g_jni_short_method_init, nullptr},
      {JniMember::kMethod, "shortValue", "()S", &g_jni_short_method_shortvalue, nullptr},
  };
  return fill_class(env, "java/lang/Short", g_jni_short_class, short_members);
}

void jni_free_short(JNIEnv* env) {
  freeRef(env, g_jni_short_class, true);
}

// The long counterpart. The argument must be a jlong, because NewObject does not widen an int by
// itself.
bool jni_init_long(JNIEnv* env) {
  static const JniMember long_members[] = {
      {JniMember::kMethod, "<init>", "(J)V", &g_jni_long_method_init, nullptr},
      {JniMember::kMethod, "longValue", "()J", &g_jni_long_method_longvalue, nullptr},
  };
  return fill_class(env, "java/lang/Long", g_jni_long_class, long_members);
}

void jni_free_long(JNIEnv* env) {
  freeRef(env, g_jni_long_class, true);
}

// Four ints with a getter for each. A getter call is a Java call, so reading one object costs four
// of them, and each may leave an exception to be checked.
bool jni_init_vec4i(JNIEnv* env) {
  static const JniMember vec4i_members[] = {
      {JniMember::kMethod, "<init>", "(IIII)V", &g_jni_vec4i_method_init, nullptr},
      {JniMember::kMethod, "getX", "()I", &g_jni_vec4i_method_get_x, nullptr},
      {JniMember::kMethod, "getY", "()I", &g_jni_vec4i_method_get_y, nullptr},
      {JniMember::kMethod, "getZ", "()I", &g_jni_vec4i_method_get_z, nullptr},
      {JniMember::kMethod, "getW", "()I", &g_jni_vec4i_method_get_w, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniVec4i", g_jni_vec4i_class, vec4i_members);
}

void jni_free_vec4i(JNIEnv* env) {
  freeRef(env, g_jni_vec4i_class, true);
}

// The coordinates are floats and are fields, read with GetFloatField. The class is separate from
// android.graphics.Point, whose fields have the same names but hold ints.
bool jni_init_pointf(JNIEnv* env) {
  static const JniMember pointf_members[] = {
      {JniMember::kMethod, "<init>", "(FF)V", &g_jni_pointf_method_init, nullptr},
      {JniMember::kField, "x", "F", nullptr, &g_jni_pointf_field_x},
      {JniMember::kField, "y", "F", nullptr, &g_jni_pointf_field_y},
  };
  return fill_class(env, "android/graphics/PointF", g_jni_pointf_class, pointf_members);
}

void jni_free_pointf(JNIEnv* env) {
  freeRef(env, g_jni_pointf_class, true);
}

// The coordinates are shorts, so they must lie between -32768 and 32767. A value of 40000 cast to
// jshort comes out as -25536.
bool jni_init_kelvopoint(JNIEnv* env) {
  static const JniMember kelvopoint_members[] = {
      {JniMember::kMethod, "<init>", "(SS)V", &g_jni_kelvopoint_method_init, nullptr},
      {JniMember::kMethod, "getX", "()S", &g_jni_kelvopoint_method_get_x, nullptr},
      {JniMember::kMethod, "getY", "()S", &g_jni_kelvopoint_method_get_y, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniKelvoPoint", g_jni_kelvopoint_class, kelvopoint_members);
}

void jni_free_kelvopoint(JNIEnv* env) {
  freeRef(env, g_jni_kelvopoint_class, true);
}

// Six ints in the constructor and six int getters. The getter for the last is getCoorOrigin,
// written in capitals style, while its slot is spelled coor_origin.
bool jni_init_flagrect(JNIEnv* env) {
  static const JniMember flagrect_members[] = {
      {JniMember::kMethod, "<init>", "(IIIIII)V", &g_jni_flagrect_method_init, nullptr},
      {JniMember::kMethod, "getX", "()I", &g_jni_flagrect_method_get_x, nullptr},
      {JniMember::kMethod, "getY", "()I", &g_jni_flagrect_method_get_y, nullptr},
      {JniMember::kMethod, "getWidth", "()I", &g_jni_flagrect_method_get_width, nullptr},
      {JniMember::kMethod, "getHeight", "()I", &g_jni_flagrect_method_get_height, nullptr},
      {JniMember::kMethod, "getFlag", "()I", &g_jni_flagrect_method_get_flag, nullptr},
      {JniMember::kMethod, "getCoorOrigin", "()I", &g_jni_flagrect_method_get_coor_origin, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniFlagRect", g_jni_flagrect_class, flagrect_members);
}

void jni_free_flagrect(JNIEnv* env) {
  freeRef(env, g_jni_flagrect_class, true);
}

// The Java getters have the word point in their names, as in get_up_left_point_x, where the slots
// for the two corners leave it out. The six ints of the constructor are alike in type, so only
// their number is checked.
bool jni_init_recogresultdata(JNIEnv* env) {
  static const JniMember recogresultdata_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;IIIIII)V", &g_jni_recogresultdata_method_init, nullptr},
      {JniMember::kMethod, "get_predict_name", "()Ljava/lang/String;", &g_jni_recogresultdata_method_get_predict_name, nullptr},
      {JniMember::kMethod, "get_up_left_point_x", "()I", &g_jni_recogresultdata_method_get_up_left_x, nullptr},
      {JniMember::kMethod, "get_up_left_point_y", "()I", &g_jni_recogresultdata_method_get_up_left_y, nullptr},
      {JniMember::kMethod, "get_key_point_x", "()I", &g_jni_recogresultdata_method_get_key_point_x, nullptr},
      {JniMember::kMethod, "get_key_point_y", "()I", &g_jni_recogresultdata_method_get_key_point_y, nullptr},
      {JniMember::kMethod, "get_down_right_point_x", "()I", &g_jni_recogresultdata_method_get_down_right_x, nullptr},
      {JniMember::kMethod, "get_down_right_point_y", "()I", &g_jni_recogresultdata_method_get_down_right_y, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniRecogResultData", g_jni_recogresultdata_class, recogresultdata_members);
}

void jni_free_recogresultdata(JNIEnv* env) {
  freeRef(env, g_jni_recogresultdata_class, true);
}

// The constructor takes nine values whose types follow the getter rows one by one: three ints, the
// type string, the list of points, the centre as a Point, two int radii and a double angle. The
// list and the Point have to be made before the object.
bool jni_init_geometryinfo(JNIEnv* env) {
  static const JniMember geometryinfo_members[] = {
      {JniMember::kMethod, "<init>", "(IIILjava/lang/String;Ljava/util/List;Landroid/graphics/Point;IID)V", &g_jni_geometryinfo_method_init, nullptr},
      {JniMember::kMethod, "get_geometry_pentype", "()I", &g_jni_geometryinfo_method_get_geometry_pentype, nullptr},
      {JniMember::kMethod, "get_geometry_pencolor", "()I", &g_jni_geometryinfo_method_get_geometry_pencolor, nullptr},
      {JniMember::kMethod, "get_geometry_penwidth", "()I", &g_jni_geometryinfo_method_get_geometry_penwidth, nullptr},
      {JniMember::kMethod, "get_geometry_type", "()Ljava/lang/String;", &g_jni_geometryinfo_method_get_geometry_type, nullptr},
      {JniMember::kMethod, "get_geometry_points", "()Ljava/util/List;", &g_jni_geometryinfo_method_get_geometry_points, nullptr},
      {JniMember::kMethod, "get_geometry_ellipse_center_point", "()Landroid/graphics/Point;", &g_jni_geometryinfo_method_get_geometry_ellipse_center_point, nullptr},
      {JniMember::kMethod, "get_geometry_ellipse_major_axis_radius", "()I", &g_jni_geometryinfo_method_get_geometry_ellipse_major_axis_radius, nullptr},
      {JniMember::kMethod, "get_geometry_ellipse_minor_axis_radius", "()I", &g_jni_geometryinfo_method_get_geometry_ellipse_minor_axis_radius, nullptr},
      {JniMember::kMethod, "get_geometry_ellipse_angle", "()D", &g_jni_geometryinfo_method_get_geometry_ellipse_angle, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniGeometryInfo", g_jni_geometryinfo_class, geometryinfo_members);
}

void jni_free_geometryinfo(JNIEnv* env) {
  freeRef(env, g_jni_geometryinfo_class, true);
}

// The four parameters of transact are a code, the parcel sent, the parcel for the reply and the
// flags. The boolean result comes through CallBooleanMethod, and a remote failure shows as a
// pending exception, which has to be checked before the reply is read.
bool jni_init_binder(JNIEnv* env) {
  static const JniMember binder_members[] = {
      {JniMember::kMethod, "transact", "(ILandroid/os/Parcel;Landroid/os/Parcel;I)Z", &g_jni_binder_method_transact, nullptr},
  };
  return fill_class(env, "android/os/IBinder", g_jni_binder_class, binder_members);
}

void jni_free_binder(JNIEnv* env) {
  freeRef(env, g_jni_binder_class, true);
}

// The ids for writing and reading a message to another process. A parcel comes from the static
// obtain and goes back through recycle, after which it must not be touched. Values carry no names,
// so the reader has to take them in the order and with the types in which they were written. As
// these are platform methods, one that the running Android does not offer makes the load fail.
bool jni_init_parcel(JNIEnv* env) {
  static const JniMember parcel_members[] = {
      {JniMember::kStaticMethod, "obtain", "()Landroid/os/Parcel;", &g_jni_parcel_staticmethod_obtain, nullptr},
      {JniMember::kMethod, "writeString", "(Ljava/lang/String;)V", &g_jni_parcel_method_writestring, nullptr},
      {JniMember::kMethod, "writeInt", "(I)V", &g_jni_parcel_method_writeint, nullptr},
      {JniMember::kMethod, "readString", "()Ljava/lang/String;", &g_jni_parcel_method_readstring, nullptr},
      {JniMember::kMethod, "readInt", "()I", &g_jni_parcel_method_readint, nullptr},
      {JniMember::kMethod, "readLong", "()J", &g_jni_parcel_method_readlong, nullptr},
      {JniMember::kMethod, "readBoolean", "()Z", &g_jni_parcel_method_readboolean, nullptr},
      {JniMember::kMethod, "readFloat", "()F", &g_jni_parcel_method_readfloat, nullptr},
      {JniMember::kMethod, "recycle", "()V", &g_jni_parcel_method_recycle, nullptr},
      {JniMember::kMethod, "writeInterfaceToken", "(Ljava/lang/String;)V", &g_jni_parcel_method_writeinterfacetoken, nullptr},
      {JniMember::kMethod, "writeFloat", "(F)V", &g_jni_parcel_method_writefloat, nullptr},
  };
  return fill_class(env, "android/os/Parcel", g_jni_parcel_class, parcel_members);
}

void jni_free_parcel(JNIEnv* env) {
  freeRef(env, g_jni_parcel_class, true);
}

// The three strings of the constructor look the same to the lookup. The getter names mix a capital
// with an underscore, as in getStyle_path, and have to be copied as they are.
bool jni_init_sourcestyleinfo(JNIEnv* env) {
  static const JniMember sourcestyleinfo_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V", &g_jni_sourcestyleinfo_method_init, nullptr},
      {JniMember::kMethod, "getStyle_path", "()Ljava/lang/String;", &g_jni_sourcestyleinfo_method_get_style_path, nullptr},
      {JniMember::kMethod, "getStyle_name", "()Ljava/lang/String;", &g_jni_sourcestyleinfo_method_get_style_name, nullptr},
      {JniMember::kMethod, "getStyle_md5", "()Ljava/lang/String;", &g_jni_sourcestyleinfo_method_get_style_md5, nullptr},
      {JniMember::kMethod, "getStyle_type", "()I", &g_jni_sourcestyleinfo_method_get_style_type, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniSourceStyleInfo", g_jni_sourcestyleinfo_class, sourcestyleinfo_members);
}

void jni_free_sourcestyleinfo(JNIEnv* env) {
  freeRef(env, g_jni_sourcestyleinfo_class, true);
}

// Only iterator is needed, since the keys are walked and not searched. The id works for any class
// that implements Set.
bool jni_init_set(JNIEnv* env) {
  static const JniMember set_members[] = {
      {JniMember::kMethod, "iterator", "()Ljava/util/Iterator;", &g_jni_set_method_iterator, nullptr},
  };
  return fill_class(env, "java/util/Set", g_jni_set_class, set_members);
}

void jni_free_set(JNIEnv* env) {
  freeRef(env, g_jni_set_class, true);
}

// The next method must be called only after hasNext has given true, otherwise it throws. Each
// element it returns is a new local reference, so a long walk has to delete them as it goes.
bool jni_init_iterator(JNIEnv* env) {
  static const JniMember iterator_members[] = {
      {JniMember::kMethod, "hasNext", "()Z", &g_jni_iterator_method_hasnext, nullptr},
      {JniMember::kMethod, "next", "()Ljava/lang/Object;", &g_jni_iterator_method_next, nullptr},
  };
  return fill_class(env, "java/util/Iterator", g_jni_iterator_class, iterator_members);
}

void jni_free_iterator(JNIEnv* env) {
  freeRef(env, g_jni_iterator_class, true);
}

// Both parts are plain Objects, so an int has to be boxed before it goes in, and the Java side
// casts what it takes out.
bool jni_init_pair_1(JNIEnv* env) {
  static const JniMember pair_1_members[] = {
      {JniMember::kMethod, "<init>", "(Ljava/lang/Object;Ljava/lang/Object;)V", &g_jni_pair_1_method_init, nullptr},
  };
  return fill_class(env, "android/util/Pair", g_jni_pair_1_class, pair_1_members);
}

void jni_free_pair_1(JNIEnv* env) {
  freeRef(env, g_jni_pair_1_class, true);
}

// The string stands between two ints, so the two ints can be confused with each other but not with
// the string.
bool jni_init_pageidinfo(JNIEnv* env) {
  static const JniMember pageidinfo_members[] = {
      {JniMember::kMethod, "<init>", "(ILjava/lang/String;I)V", &g_jni_pageidinfo_method_init, nullptr},
  };
  return fill_class(env, "com/example/libpennibrix/JniPageIdInfo", g_jni_pageidinfo_class, pageidinfo_members);
}

void jni_free_pageidinfo(JNIEnv* env) {
  freeRef(env, g_jni_pageidinfo_class, true);
}

// Runs the groups one after the other and stops at the first that fails, leaving later slots null
// and earlier ones filled. It does not clean up after itself: on false the caller has to run
// free_jni_cache. No group reads what another has stored, so the order decides only which missing
// class is reported first. A new class needs a line here and one in free_jni_cache.
bool init_jni_cache(JNIEnv* env) {
  if (env == nullptr) return false;
  return jni_init_jstring(env) &&
      jni_init_pennibrixnote(env) &&
      jni_init_rect(env) &&
      jni_init_point(env) &&
      jni_init_arraylist(env) &&
      jni_init_comparesummary(env) &&
      jni_init_pageidcompareitem(env) &&
      jni_init_pageidcompareresult(env) &&
      jni_init_pagenocompareitem(env) &&
      jni_init_pagenocompareresult(env) &&
      jni_init_operationprogress(env) &&
      jni_init_measuretext(env) &&
      jni_init_textimage(env) &&
      jni_init_textboxinfo(env) &&
      jni_init_operatetrails(env) &&
      jni_init_lassoinfo(env) &&
      jni_init_titleinfo(env) &&
      jni_init_jnirect(env) &&
      jni_init_twointegers(env) &&
      jni_init_recogndata(env) &&
      jni_init_keywordinfo(env) &&
      jni_init_pdfstyle(env) &&
      jni_init_refundrestoreresult(env) &&
      jni_init_integer(env) &&
      jni_init_boolresult(env) &&
      jni_init_boolean(env) &&
      jni_init_pagecontainfivestar(env) &&
      jni_init_updateinfo(env) &&
      jni_init_pageinfoforrecogn(env) &&
      jni_init_linkinfo(env) &&
      jni_init_externallinkinfo(env) &&
      jni_init_hashmap(env) &&
      jni_init_preloadpageinfo(env) &&
      jni_init_preloadlayerinfo(env) &&
      jni_init_bitmaptrailinfo(env) &&
      jni_init_lasttrailinfo(env) &&
      jni_init_bitmap(env) &&
      jni_init_string(env) &&
      jni_init_handwriteclient(env) &&
      jni_init_trailcontainer(env) &&
      jni_init_traildata(env) &&
      jni_init_short(env) &&
      jni_init_long(env) &&
      jni_init_vec4i(env) &&
      jni_init_pointf(env) &&
      jni_init_kelvopoint(env) &&
      jni_init_flagrect(env) &&
      jni_init_recogresultdata(env) &&
      jni_init_geometryinfo(env) &&
      jni_init_binder(env) &&
      jni_init_parcel(env) &&
      jni_init_sourcestyleinfo(env) &&
      jni_init_set(env) &&
      jni_init_iterator(env) &&
      jni_init_pair_1(env) &&
      jni_init_pageidinfo(env);
}

// Releases the slots of a full cache and also of one whose fill broke off, where those not reached
// are still null. It is called from the load hook after a failed fill and from the unload hook. No
// native may use the cached classes from here on.
void free_jni_cache(JNIEnv* env) {
  if (env == nullptr) return;
  // The once flag is never reset, so a released cache stays empty: a later
  // load hook must not report success over it.
  g_jni_cache_ok = false;
  // The calls match the groups of init_jni_cache one for one. A group missing here would keep its
  // global references, and with them its Java classes, until the process ends.
  jni_free_jstring(env);
  jni_free_pennibrixnote(env);
  jni_free_rect(env);
  jni_free_point(env);
  jni_free_arraylist(env);
  jni_free_comparesummary(env);
  jni_free_pageidcompareitem(env);
  jni_free_pageidcompareresult(env);
  jni_free_pagenocompareitem(env);
  jni_free_pagenocompareresult(env);
  jni_free_operationprogress(env);
  jni_free_measuretext(env);
  jni_free_textimage(env);
  jni_free_textboxinfo(env);
  jni_free_operatetrails(env);
  jni_free_lassoinfo(env);
  jni_free_titleinfo(env);
  jni_free_jnirect(env);
  jni_free_twointegers(env);
  jni_free_recogndata(env);
  jni_free_keywordinfo(env);
  jni_free_pdfstyle(env);
  jni_free_refundrestoreresult(env);
  jni_free_integer(env);
  jni_free_boolresult(env);
  jni_free_boolean(env);
  jni_free_pagecontainfivestar(env);
  jni_free_updateinfo(env);
  jni_free_pageinfoforrecogn(env);
  jni_free_linkinfo(env);
  jni_free_externallinkinfo(env);
  jni_free_hashmap(env);
  jni_free_preloadpageinfo(env);
  jni_free_preloadlayerinfo(env);
  jni_free_bitmaptrailinfo(env);
  jni_free_lasttrailinfo(env);
  jni_free_bitmap(env);
  jni_free_string(env);
  jni_free_handwriteclient(env);
  jni_free_trailcontainer(env);
  jni_free_traildata(env);
  jni_free_short(env);
  jni_free_long(env);
  jni_free_vec4i(env);
  jni_free_pointf(env);
  jni_free_kelvopoint(env);
  jni_free_flagrect(env);
  jni_free_recogresultdata(env);
  jni_free_geometryinfo(env);
  jni_free_binder(env);
  jni_free_parcel(env);
  jni_free_sourcestyleinfo(env);
  jni_free_set(env);
  jni_free_iterator(env);
  jni_free_pair_1(env);
  jni_free_pageidinfo(env);}

// True only after a complete fill and until the release. The flag is atomic, so this can be asked
// from any thread without a lock.
bool jni_cache_ready() { return g_jni_cache_ok; }

// Called by the VM on the thread that loads the library, where FindClass sees the application's
// classes. On a thread started by native code and attached later it would find only the system's,
// which is why the lookups are all done here and kept. Returning anything but a known JNI version
// makes loadLibrary fail in Java.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  // Stored before the checks, so the pointer is set even when the load is refused further down.
  jvm = vm;
  JNIEnv* env = nullptr;
  // The tests run left to right, so a null VM is never dereferenced. GetEnv succeeds only on a
  // thread attached to the VM, which the loading thread is.
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || env == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "JNI_OnLoad: the VM refuses JNI 1.6");
    // The value -1 is the same as JNI_ERR, used below. The cache has not been touched yet, so
    // there is nothing to release.
    return -1;
  }
  // A second thread arriving during the fill waits here until it has ended, so it cannot see a
  // half filled cache. The lambda returns normally after a failed fill too, which counts as done:
  // the fill is not tried again.
  std::call_once(g_jni_init_flag, [env] {
    const bool filled = init_jni_cache(env);
    // A partly filled cache is released, so nothing refers to a class half set up.
    if (!filled) free_jni_cache(env);
    // Set last, after any release. The release clears the flag itself, and on success this is the
    // line that first makes the cache count as ready.
    g_jni_cache_ok = filled;
  });
  // Tested outside the once block, so a later load in the same process is also refused when the
  // first fill failed or when the cache has been released since.
  if (!g_jni_cache_ok) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "JNI_OnLoad: the Java class catalogue is incomplete");
    return JNI_ERR;
  }
  // The version named here is the one asked for in GetEnv above, and it tells the VM which set of
  // JNI functions the library relies on.
  return JNI_VERSION_1_6;
}

// Global references can be given back only through a JNIEnv of the current thread, so one is
// fetched first. The jvm global keeps its value.
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  // Without an environment nothing can be released, so the hook leaves the cache as it is. No
  // message is logged in this case.
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || env == nullptr) {
    return;
  }
  free_jni_cache(env);
}

// Turns a Java note object into the native object it stands for, by way of its long field
// "pointer". The result is null for a null argument, for an object without such a field and for a
// field that holds 0, so callers have to test it. The pointer is only lent: the caller does not
// own the object, which must stay alive while the pointer is in use.
QvCommon* get_common_pointer(JNIEnv* env, jobject note) {
  if (env == nullptr || note == nullptr) return nullptr;
  // The class is taken from the object itself and not from the cache, so this works without the
  // catalogue. A subclass works as well, because GetFieldID also finds inherited fields.
  jclass cls = env->GetObjectClass(note);
  jfieldID field = env->GetFieldID(cls, "pointer", "J");
  // Deleted before the result is tested, so both ways out are covered. DeleteLocalRef is one of
  // the few calls allowed with an exception pending, and the field id stays valid because the note
  // object keeps its class loaded.
  env->DeleteLocalRef(cls);
  if (field == nullptr || env->ExceptionCheck()) {
    // The NoSuchFieldError is cleared, so the caller learns of the failure from the null result
    // alone and Java sees no exception from here.
    env->ExceptionClear();
    LOG(ERROR) << "get_common_pointer: no long field \"pointer\"";
    return nullptr;
  }
  const jlong value = env->GetLongField(note, field);
  // A Java long has 64 bits on every device, while a pointer may have 32. Going through intptr_t
  // first narrows the value to the size of a pointer, which avoids a cast between types of
  // different width.
  return reinterpret_cast<QvCommon*>(static_cast<intptr_t>(value));
}
