// The one table of the stroke properties that cross the Java boundary. Each
// row names the JniTrailContainer property (its accessors are set_<property>
// and get_<property>), the JniTrailData field, the kind of value and the
// TrailContainer member. The JNI id cache (its globals and lookups), both
// writers and both readers of qv_trail_convert are expanded from it, so a
// property is added here and nowhere else.
//
// X(property, field, Kind, member) is called once per row, in the order the
// mirrors are written and read; DERIVED() is called where the values that
// only the engine sends (process mode to geometry) fall between the rows.
//
// Kinds: Int, Bool, Double, Str, Rrd (JniRecogResultData), ShiftRect
// (android.graphics.Rect carrying the four stored ints unchanged), and the
// list kinds FlagRects, Points, Pressures, Angles, DrawFlags, Numbers,
// Contours, Hierarchy, FillDirs, Stamps. QV_TRAIL_ACCESSOR_SIG_<Kind> is the
// accessor's value signature, QV_TRAIL_FIELD_SIG_<Kind> the field's.
#pragma once

// Expands into one X call per row, with DERIVED() dropped in just before the last row, so the
// macro passed as X decides what a stroke property becomes: a global, a lookup entry or a
// statement. The tokens of a row are pasted into names: the row with property m_points and field
// points yields g_jni_trailcontainer_method_set_m_points, its get_ twin and
// g_jni_traildata_field_points. Property names and field names must therefore each stay unique
// down their column. The Kind token is pasted onto the two signature prefixes below, so a new kind
// needs a macro in both groups before a row can use it.
#define QV_TRAIL_MIRROR_PROPERTIES(X, DERIVED)                                          \
  X(flag_penup, flag_penup, Int, flagPenUp)                                             \
  X(flag_special, flag_special, Int, flagSpecial)                                       \
  X(pre_num, pre_num, Int, preNum)                                                      \
  X(font_height, font_height, Int, fontHeight)                                          \
  X(font_width, font_width, Int, fontWidth)                                             \
  X(page_num, page_num, Int, pageNum)                                                   \
  X(layer_num, layer_num, Int, layer)                                                   \
  X(pen_color, pen_color, Int, penColor)                                                \
  X(pen_type, pen_type, Int, penType)                                                   \
  X(rec_mod, rec_mod, Int, recMod)                                                      \
  X(m_thickness, m_thickness, Int, m_thickness)                                         \
  X(trail_num, trail_num, Int, trailNum)                                                \
  X(walcom_emr_type, walcom_emr_type, Int, walcomEmrType)                               \
  X(rrd, rrd, Rrd, rrd)                                                                 \
  X(max_x, max_x, Int, maxX)                                                            \
  X(max_y, max_y, Int, maxY)                                                            \
  X(m_emr_point_axis, m_emr_point_axis, Int, m_emrPointAxis)                            \
  X(m_mupdf_chapter, m_mupdf_chapter, Int, m_mupdfChapter)                              \
  X(m_mupdf_position, m_mupdf_position, Int, m_mupdfPosition)                           \
  X(m_mupdf_offset_x, m_mupdf_offset_x, Int, m_mupdfOffsetX)                            \
  X(m_mupdf_offset_y, m_mupdf_offset_y, Int, m_mupdfOffsetY)                            \
  X(write_app_name, write_app_name, Str, writeAppName)                                  \
  X(disable_area_list, disable_area, FlagRects, disableAreaList)                        \
  X(m_points, points, Points, m_points)                                                 \
  X(pressures, pressures, Pressures, pressures)                                         \
  X(angles, angles, Angles, angles)                                                     \
  X(flag_draw, flag_draw, DrawFlags, flagDraw)                                          \
  X(m_trail_status, m_trail_status, Int, m_trailStatus)                                 \
  X(m_copy, m_copy, Int, m_copy)                                                        \
  X(m_trail_num_in_page, m_trail_num_in_page, Int, m_trailNumInPage)                    \
  X(m_before_shift_angle, m_before_shift_angle, Int, m_beforeShiftAngle)                \
  X(m_after_shift_angle, m_after_shift_angle, Int, m_afterShiftAngle)                   \
  X(m_before_shift_rect, m_before_shift_rect, ShiftRect, m_beforeShiftRect)             \
  X(m_after_shift_rect, m_after_shift_rect, ShiftRect, m_afterShiftRect)                \
  X(m_control_nums, control_nums, Numbers, m_controlNums)                               \
  X(m_group_num, m_group_num, Int, m_groupNum)                                          \
  X(m_group_nest, m_group_nest, Int, m_groupNest)                                       \
  X(m_group_end, m_group_end, Bool, m_groupEnd)                                         \
  X(m_render_flag, m_render_flag, Bool, m_renderFlag)                                   \
  X(m_contours_src, contours, Contours, m_contoursSrc)                                  \
  X(m_hierarchy, hierarchy, Hierarchy, m_hierarchy)                                     \
  X(m_trail_father, m_trail_father, Int, m_trailFather)                                 \
  X(m_factor_resize, m_factor_resize, Double, m_factorResize)                           \
  X(m_filter_flag, m_filter_flag, Bool, m_filterFlag)                                   \
  X(m_flag_draw_use_cont, m_flag_draw_use_cont, Bool, m_flagDrawUseCont)                \
  X(m_rotate_angle, m_rotate_angle, Int, m_rotateAngle)                                 \
  X(erase_line_trail_num, erase_line_trail_num, Numbers, eraseLineTrailNum)             \
  X(m_redraw_width, m_redraw_width, Int, m_redrawWidth)                                 \
  X(m_redraw_height, m_redraw_height, Int, m_redrawHeight)                              \
  X(m_trail_type, m_trail_type, Int, m_trailType)                                       \
  X(m_recogn_flag, m_recogn_flag, Bool, m_recognFlag)                                   \
  X(m_link_info, m_link_info, Str, m_linkInfo)                                          \
  X(m_link_image_string, m_link_image_string, Str, m_linkImageString)                   \
  X(m_custom_string, m_custom_string, Str, m_customString)                              \
  X(m_draw_version, m_draw_version, Int, m_drawVersion)                                 \
  X(m_mark_pen_d_fill_dir, mark_pen_d_fill_dir, FillDirs, m_MarkPenDFillDir)            \
  X(timestamp, timestamp, Stamps, timestamp)                                            \
  DERIVED()                                                                             \
  X(m_userData, m_userData, Str, m_userData)

// These must stay string literals, not constants, because the lookup entries join them to their
// neighbours by literal concatenation. A setter is built as "(" "I" ")V", which the compiler joins
// to "(I)V", and the getter as "()" "I", which gives "()I".
#define QV_TRAIL_ACCESSOR_SIG_Int "I"
#define QV_TRAIL_ACCESSOR_SIG_Bool "Z"
#define QV_TRAIL_ACCESSOR_SIG_Double "D"
// An object type is written as L, the class path with slashes, and a closing semicolon. Leaving
// out the semicolon still compiles, but the member is then not found when the library loads.
#define QV_TRAIL_ACCESSOR_SIG_Str "Ljava/lang/String;"
// The path must match the class that jni_init_recogresultdata looks up. The same holds for the
// field form below, so moving the Java class to another package means changing the string in each
// of these places.
#define QV_TRAIL_ACCESSOR_SIG_Rrd "Lcom/example/libpennibrix/JniRecogResultData;"
#define QV_TRAIL_ACCESSOR_SIG_ShiftRect "Landroid/graphics/Rect;"
// All list kinds share this signature because Java erases element types. The lookup therefore
// cannot tell a list of points from a list of pressures: a row given the wrong list kind here
// still resolves, and the difference shows only when elements are read or written.
#define QV_TRAIL_ACCESSOR_SIG_FlagRects "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Points "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Pressures "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Angles "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_DrawFlags "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Numbers "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Contours "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Hierarchy "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_FillDirs "Ljava/util/List;"
#define QV_TRAIL_ACCESSOR_SIG_Stamps "Ljava/util/List;"

// The scalar and single object kinds have the same type in both mirrors, so these six repeat the
// accessor strings. The two groups part at the list kinds, where the field side uses arrays.
#define QV_TRAIL_FIELD_SIG_Int "I"
#define QV_TRAIL_FIELD_SIG_Bool "Z"
#define QV_TRAIL_FIELD_SIG_Double "D"
#define QV_TRAIL_FIELD_SIG_Str "Ljava/lang/String;"
#define QV_TRAIL_FIELD_SIG_Rrd "Lcom/example/libpennibrix/JniRecogResultData;"
#define QV_TRAIL_FIELD_SIG_ShiftRect "Landroid/graphics/Rect;"
// An int array has no room for separate objects, so a rectangle or point held here has to be
// spread over several consecutive ints. The signature fixes only the element type, not how many
// ints make one item.
#define QV_TRAIL_FIELD_SIG_FlagRects "[I"
#define QV_TRAIL_FIELD_SIG_Points "[I"
// The S stands for Java short, so the array calls for this kind are the short ones. The same
// values cross as a java.util.List on the accessor side.
#define QV_TRAIL_FIELD_SIG_Pressures "[S"
#define QV_TRAIL_FIELD_SIG_Angles "[S"
// Z is the JNI letter for boolean, since B is taken by byte. The elements are jboolean, one byte
// each, and not packed bits.
#define QV_TRAIL_FIELD_SIG_DrawFlags "[Z"
#define QV_TRAIL_FIELD_SIG_Numbers "[I"
// An array of float arrays: the outer array holds object references, so each inner array has to be
// fetched or stored as an object of its own and gives a local reference each time it is fetched.
#define QV_TRAIL_FIELD_SIG_Contours "[[F"
#define QV_TRAIL_FIELD_SIG_Hierarchy "[I"
#define QV_TRAIL_FIELD_SIG_FillDirs "[F"
// J is the JNI letter for long, because L already opens a class name. The elements are 64 bits
// wide on 32-bit devices too.
#define QV_TRAIL_FIELD_SIG_Stamps "[J"

// Passed as DERIVED where a table needs nothing between the rows. The id definitions and the
// lookup tables use it and spell out the derived properties by hand, since those have no row to
// expand.
#define QV_TRAIL_NO_DERIVED()

// The id globals of one row: extern declarations and definitions.
#define QV_TRAIL_DECLARE_IDS(property, field, Kind, member)        \
  extern jmethodID g_jni_trailcontainer_method_set_##property;     \
  extern jmethodID g_jni_trailcontainer_method_get_##property;     \
  extern jfieldID g_jni_traildata_field_##field;
// This may be expanded at file scope in one source file only, or the linker sees each id defined
// twice. The semicolons are part of the expansion, so the rows follow one another without
// separators. The ids stay null until the class cache has been filled. A row whose property and
// field have the same name, such as flag_penup, still gives three distinct globals because the
// prefixes differ.
#define QV_TRAIL_DEFINE_IDS(property, field, Kind, member)         \
  jmethodID g_jni_trailcontainer_method_set_##property = nullptr;  \
  jmethodID g_jni_trailcontainer_method_get_##property = nullptr;  \
  jfieldID g_jni_traildata_field_##field = nullptr;
