// The load hooks and the Java class cache against a real JVM.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <cstdint>
#include <string>

#include "native-lib.h"
#include "qv_basic/qv_jni.h"
#include "support/jvm_support.h"

namespace {

// Holds the addresses of the cache globals, not their values: the globals are filled only when the
// engine loads, so each loop over the table reads what they hold at that moment. The same table
// serves to prove that the load fills the classes and that a release nulls them. A newly cached
// class belongs here, together with the count of 56 in LoadFillsEveryClassAndMember.
jclass* const kAllClasses[] = {
    &g_jni_pennibrix_class, &g_jni_rect_class, &g_jni_point_class, &g_jni_list_class,
    &g_jni_comparesummary_class, &g_jni_pageidcompareitem_class, &g_jni_pageidcompareresult_class,
    &g_jni_pagenocompareitem_class, &g_jni_pagenocompareresult_class, &g_jni_operationprogress_class,
    &g_jni_measuretext_class, &g_jni_textimage_class, &g_jni_textboxinfo_class, &g_jni_operatetrails_class,
    &g_jni_lassoinfo_class, &g_jni_titleinfo_class, &g_jni_jnirect_class, &g_jni_twointegers_class,
    &g_jni_recogndata_class, &g_jni_keywordinfo_class, &g_jni_pdfstyle_class,
    &g_jni_refundrestoreresult_class, &g_jni_integer_class, &g_jni_boolresult_class, &g_jni_boolean_class,
    &g_jni_pagecontainfivestar_class, &g_jni_updateinfo_class, &g_jni_pageinfoforrecogn_class,
    &g_jni_linkinfo_class, &g_jni_externallinkinfo_class, &g_jni_hashmap_class, &g_jni_preloadpageinfo_class,
    &g_jni_preloadlayerinfo_class, &g_jni_bitmaptrailinfo_class, &g_jni_lasttrailinfo_class,
    &g_jni_bitmap_class, &g_jni_bitmap_config_class, &g_jni_string_class, &g_jni_handwriteclient_class,
    &g_jni_trailcontainer_class, &g_jni_traildata_class, &g_jni_short_class, &g_jni_long_class,
    &g_jni_vec4i_class, &g_jni_pointf_class, &g_jni_kelvopoint_class, &g_jni_flagrect_class,
    &g_jni_recogresultdata_class, &g_jni_geometryinfo_class, &g_jni_binder_class, &g_jni_parcel_class,
    &g_jni_sourcestyleinfo_class, &g_jni_set_class, &g_jni_iterator_class, &g_jni_pair_1_class,
    &g_jni_pageidinfo_class,
};
// Instance and static methods stand side by side, since both kinds of id have the type jmethodID.
// No test checks the length of this table, so a newly cached method is covered only once it is
// added by hand. The ids are not references: the release tests expect the classes to become null
// but do not expect that of these.
jmethodID* const kAllMethods[] = {
    &g_jni_pennibrix_method_init, &g_jni_pennibrix_method_drawtextboxonbitmap,
    &g_jni_pennibrix_method_drawmarkdownonbitmap, &g_jni_pennibrix_method_drawtextonbitmap,
    &g_jni_pennibrix_method_gettextboxdimensions, &g_jni_pennibrix_method_measuretext,
    &g_jni_rect_method_init, &g_jni_point_method_init, &g_jni_list_method_init,
    &g_jni_list_method_init_capacity, &g_jni_list_method_add, &g_jni_list_method_size, &g_jni_list_method_get,
    &g_jni_comparesummary_method_init, &g_jni_pageidcompareitem_method_init,
    &g_jni_pageidcompareresult_method_init, &g_jni_pagenocompareitem_method_init,
    &g_jni_pagenocompareresult_method_init, &g_jni_operationprogress_method_init,
    &g_jni_textboxinfo_method_init, &g_jni_operatetrails_method_init, &g_jni_lassoinfo_method_init,
    &g_jni_titleinfo_method_init, &g_jni_jnirect_method_init, &g_jni_twointegers_method_init,
    &g_jni_recogndata_method_init, &g_jni_keywordinfo_method_init, &g_jni_pdfstyle_method_init,
    &g_jni_refundrestoreresult_method_init, &g_jni_integer_method_valueof, &g_jni_integer_method_intvalue,
    &g_jni_boolresult_method_init, &g_jni_boolean_method_init, &g_jni_boolean_method_booleanvalue,
    &g_jni_pagecontainfivestar_method_init, &g_jni_updateinfo_method_init,
    &g_jni_pageinfoforrecogn_method_init, &g_jni_linkinfo_method_init, &g_jni_externallinkinfo_method_init,
    &g_jni_externallinkinfo_method_get_link_pagenum, &g_jni_externallinkinfo_method_get_note_pageid,
    &g_jni_externallinkinfo_method_get_note_pagenum, &g_jni_externallinkinfo_method_get_note_rect_x,
    &g_jni_externallinkinfo_method_get_note_rect_y, &g_jni_externallinkinfo_method_get_note_rect_width,
    &g_jni_externallinkinfo_method_get_note_rect_height,
    &g_jni_externallinkinfo_method_get_external_link_type,
    &g_jni_externallinkinfo_method_get_external_link_url, &g_jni_hashmap_method_init,
    &g_jni_hashmap_method_put, &g_jni_hashmap_method_keyset, &g_jni_hashmap_method_get_int_string,
    &g_jni_preloadpageinfo_method_init, &g_jni_preloadlayerinfo_method_init,
    &g_jni_bitmaptrailinfo_method_init, &g_jni_lasttrailinfo_method_init,
    &g_jni_bitmap_staticmethod_createbitmap, &g_jni_string_method_ctor_init,
    &g_jni_handwriteclient_staticmethod_getinstance, &g_jni_handwriteclient_method_getbinder,
    &g_jni_trailcontainer_method_init, &g_jni_trailcontainer_method_set_flag_penup,
    &g_jni_trailcontainer_method_set_flag_special, &g_jni_trailcontainer_method_set_pre_num,
    &g_jni_trailcontainer_method_set_font_height, &g_jni_trailcontainer_method_set_font_width,
    &g_jni_trailcontainer_method_set_page_num, &g_jni_trailcontainer_method_set_layer_num,
    &g_jni_trailcontainer_method_set_pen_color, &g_jni_trailcontainer_method_set_pen_type,
    &g_jni_trailcontainer_method_set_rec_mod, &g_jni_trailcontainer_method_set_m_thickness,
    &g_jni_trailcontainer_method_set_trail_num, &g_jni_trailcontainer_method_set_walcom_emr_type,
    &g_jni_trailcontainer_method_set_rrd, &g_jni_trailcontainer_method_set_max_x,
    &g_jni_trailcontainer_method_set_max_y, &g_jni_trailcontainer_method_set_m_emr_point_axis,
    &g_jni_trailcontainer_method_set_m_mupdf_chapter, &g_jni_trailcontainer_method_set_m_mupdf_position,
    &g_jni_trailcontainer_method_set_m_mupdf_offset_x, &g_jni_trailcontainer_method_set_m_mupdf_offset_y,
    &g_jni_trailcontainer_method_set_write_app_name, &g_jni_trailcontainer_method_set_disable_area_list,
    &g_jni_trailcontainer_method_set_m_points, &g_jni_trailcontainer_method_set_pressures,
    &g_jni_trailcontainer_method_set_angles, &g_jni_trailcontainer_method_set_flag_draw,
    &g_jni_trailcontainer_method_set_m_trail_status, &g_jni_trailcontainer_method_set_m_copy,
    &g_jni_trailcontainer_method_set_m_trail_num_in_page,
    &g_jni_trailcontainer_method_set_m_before_shift_angle,
    &g_jni_trailcontainer_method_set_m_after_shift_angle,
    &g_jni_trailcontainer_method_set_m_before_shift_rect, &g_jni_trailcontainer_method_set_m_after_shift_rect,
    &g_jni_trailcontainer_method_set_m_control_nums, &g_jni_trailcontainer_method_set_m_group_num,
    &g_jni_trailcontainer_method_set_m_group_nest, &g_jni_trailcontainer_method_set_m_group_end,
    &g_jni_trailcontainer_method_set_m_render_flag, &g_jni_trailcontainer_method_set_m_contours_src,
    &g_jni_trailcontainer_method_set_m_hierarchy, &g_jni_trailcontainer_method_set_m_trail_father,
    &g_jni_trailcontainer_method_set_m_factor_resize, &g_jni_trailcontainer_method_set_m_filter_flag,
    &g_jni_trailcontainer_method_set_m_flag_draw_use_cont, &g_jni_trailcontainer_method_set_m_rotate_angle,
    &g_jni_trailcontainer_method_set_erase_line_trail_num, &g_jni_trailcontainer_method_set_m_redraw_width,
    &g_jni_trailcontainer_method_set_m_redraw_height, &g_jni_trailcontainer_method_set_m_trail_type,
    &g_jni_trailcontainer_method_set_m_recogn_flag, &g_jni_trailcontainer_method_set_m_link_info,
    &g_jni_trailcontainer_method_set_m_link_image_string, &g_jni_trailcontainer_method_set_m_custom_string,
    &g_jni_trailcontainer_method_set_m_draw_version, &g_jni_trailcontainer_method_set_m_mark_pen_d_fill_dir,
    &g_jni_trailcontainer_method_set_timestamp, &g_jni_trailcontainer_method_set_process_mod,
    &g_jni_trailcontainer_method_set_recogn_trail_type, &g_jni_trailcontainer_method_set_refresh_rect,
    &g_jni_trailcontainer_method_set_recogn_data, &g_jni_trailcontainer_method_set_geometry_info,
    &g_jni_trailcontainer_method_set_m_userData, &g_jni_trailcontainer_method_get_flag_penup,
    &g_jni_trailcontainer_method_get_flag_special, &g_jni_trailcontainer_method_get_pre_num,
    &g_jni_trailcontainer_method_get_font_height, &g_jni_trailcontainer_method_get_font_width,
    &g_jni_trailcontainer_method_get_page_num, &g_jni_trailcontainer_method_get_layer_num,
    &g_jni_trailcontainer_method_get_pen_color, &g_jni_trailcontainer_method_get_pen_type,
    &g_jni_trailcontainer_method_get_rec_mod, &g_jni_trailcontainer_method_get_m_thickness,
    &g_jni_trailcontainer_method_get_trail_num, &g_jni_trailcontainer_method_get_walcom_emr_type,
    &g_jni_trailcontainer_method_get_rrd, &g_jni_trailcontainer_method_get_max_x,
    &g_jni_trailcontainer_method_get_max_y, &g_jni_trailcontainer_method_get_m_emr_point_axis,
    &g_jni_trailcontainer_method_get_m_mupdf_chapter, &g_jni_trailcontainer_method_get_m_mupdf_position,
    &g_jni_trailcontainer_method_get_m_mupdf_offset_x, &g_jni_trailcontainer_method_get_m_mupdf_offset_y,
    &g_jni_trailcontainer_method_get_write_app_name, &g_jni_trailcontainer_method_get_disable_area_list,
    &g_jni_trailcontainer_method_get_m_points, &g_jni_trailcontainer_method_get_pressures,
    &g_jni_trailcontainer_method_get_angles, &g_jni_trailcontainer_method_get_flag_draw,
    &g_jni_trailcontainer_method_get_m_trail_status, &g_jni_trailcontainer_method_get_m_copy,
    &g_jni_trailcontainer_method_get_m_trail_num_in_page,
    &g_jni_trailcontainer_method_get_m_before_shift_angle,
    &g_jni_trailcontainer_method_get_m_after_shift_angle,
    &g_jni_trailcontainer_method_get_m_before_shift_rect, &g_jni_trailcontainer_method_get_m_after_shift_rect,
    &g_jni_trailcontainer_method_get_m_control_nums, &g_jni_trailcontainer_method_get_m_group_num,
    &g_jni_trailcontainer_method_get_m_group_nest, &g_jni_trailcontainer_method_get_m_group_end,
    &g_jni_trailcontainer_method_get_m_render_flag, &g_jni_trailcontainer_method_get_m_contours_src,
    &g_jni_trailcontainer_method_get_m_hierarchy, &g_jni_trailcontainer_method_get_m_trail_father,
    &g_jni_trailcontainer_method_get_m_factor_resize, &g_jni_trailcontainer_method_get_m_filter_flag,
    &g_jni_trailcontainer_method_get_m_flag_draw_use_cont, &g_jni_trailcontainer_method_get_m_rotate_angle,
    &g_jni_trailcontainer_method_get_erase_line_trail_num, &g_jni_trailcontainer_method_get_m_redraw_width,
    &g_jni_trailcontainer_method_get_m_redraw_height, &g_jni_trailcontainer_method_get_m_trail_type,
    &g_jni_trailcontainer_method_get_m_recogn_flag, &g_jni_trailcontainer_method_get_m_link_info,
    &g_jni_trailcontainer_method_get_m_link_image_string, &g_jni_trailcontainer_method_get_m_custom_string,
    &g_jni_trailcontainer_method_get_m_draw_version, &g_jni_trailcontainer_method_get_m_mark_pen_d_fill_dir,
    &g_jni_trailcontainer_method_get_timestamp, &g_jni_trailcontainer_method_get_process_mod,
    &g_jni_trailcontainer_method_get_recogn_trail_type, &g_jni_trailcontainer_method_get_refresh_rect,
    &g_jni_trailcontainer_method_get_recogn_data, &g_jni_trailcontainer_method_get_geometry_info,
    &g_jni_trailcontainer_method_get_m_userData, &g_jni_traildata_method_init, &g_jni_short_method_init,
    &g_jni_short_method_shortvalue, &g_jni_long_method_init, &g_jni_long_method_longvalue,
    &g_jni_vec4i_method_init, &g_jni_vec4i_method_get_x, &g_jni_vec4i_method_get_y, &g_jni_vec4i_method_get_z,
    &g_jni_vec4i_method_get_w, &g_jni_pointf_method_init, &g_jni_kelvopoint_method_init,
    &g_jni_kelvopoint_method_get_x, &g_jni_kelvopoint_method_get_y, &g_jni_flagrect_method_init,
    &g_jni_flagrect_method_get_x, &g_jni_flagrect_method_get_y, &g_jni_flagrect_method_get_width,
    &g_jni_flagrect_method_get_height, &g_jni_flagrect_method_get_flag,
    &g_jni_flagrect_method_get_coor_origin, &g_jni_recogresultdata_method_init,
    &g_jni_recogresultdata_method_get_predict_name, &g_jni_recogresultdata_method_get_up_left_x,
    &g_jni_recogresultdata_method_get_up_left_y, &g_jni_recogresultdata_method_get_key_point_x,
    &g_jni_recogresultdata_method_get_key_point_y, &g_jni_recogresultdata_method_get_down_right_x,
    &g_jni_recogresultdata_method_get_down_right_y, &g_jni_geometryinfo_method_init,
    &g_jni_geometryinfo_method_get_geometry_pentype, &g_jni_geometryinfo_method_get_geometry_pencolor,
    &g_jni_geometryinfo_method_get_geometry_penwidth, &g_jni_geometryinfo_method_get_geometry_type,
    &g_jni_geometryinfo_method_get_geometry_points,
    &g_jni_geometryinfo_method_get_geometry_ellipse_center_point,
    &g_jni_geometryinfo_method_get_geometry_ellipse_major_axis_radius,
    &g_jni_geometryinfo_method_get_geometry_ellipse_minor_axis_radius,
    &g_jni_geometryinfo_method_get_geometry_ellipse_angle, &g_jni_binder_method_transact,
    &g_jni_parcel_staticmethod_obtain, &g_jni_parcel_method_writestring, &g_jni_parcel_method_writeint,
    &g_jni_parcel_method_readstring, &g_jni_parcel_method_readint, &g_jni_parcel_method_readlong,
    &g_jni_parcel_method_readboolean, &g_jni_parcel_method_readfloat, &g_jni_parcel_method_recycle,
    &g_jni_parcel_method_writeinterfacetoken, &g_jni_parcel_method_writefloat,
    &g_jni_sourcestyleinfo_method_init, &g_jni_sourcestyleinfo_method_get_style_path,
    &g_jni_sourcestyleinfo_method_get_style_name, &g_jni_sourcestyleinfo_method_get_style_md5,
    &g_jni_sourcestyleinfo_method_get_style_type, &g_jni_set_method_iterator, &g_jni_iterator_method_hasnext,
    &g_jni_iterator_method_next, &g_jni_pair_1_method_init, &g_jni_pageidinfo_method_init,
};
// The one static field, ARGB_8888 of Bitmap.Config, sits among the instance fields because both
// share the type jfieldID. The traildata class is reached through its fields here, whereas
// trailcontainer has no entry and goes through the setters and getters in kAllMethods. As with the
// methods, the length is not checked.
jfieldID* const kAllFields[] = {
    &g_jni_rect_field_left, &g_jni_rect_field_top, &g_jni_rect_field_right, &g_jni_rect_field_bottom,
    &g_jni_point_field_x, &g_jni_point_field_y, &g_jni_measuretext_field_textwidth,
    &g_jni_measuretext_field_textheight, &g_jni_measuretext_field_text_line_height,
    &g_jni_textimage_field_bitmap, &g_jni_textimage_field_left, &g_jni_textimage_field_top,
    &g_jni_textimage_field_right, &g_jni_textimage_field_bottom, &g_jni_operatetrails_field_sfilepath,
    &g_jni_operatetrails_field_angle, &g_jni_operatetrails_field_fliptype, &g_jni_operatetrails_field_rectx,
    &g_jni_operatetrails_field_recty, &g_jni_operatetrails_field_rectwidth,
    &g_jni_operatetrails_field_rectheight, &g_jni_operatetrails_field_ipage,
    &g_jni_operatetrails_field_slayer, &g_jni_operatetrails_field_operation,
    &g_jni_operatetrails_field_titlechange, &g_jni_operatetrails_field_titlestyle,
    &g_jni_operatetrails_field_linkchange, &g_jni_operatetrails_field_linkstyle,
    &g_jni_operatetrails_field_linkdstpath, &g_jni_operatetrails_field_linkdstpage,
    &g_jni_operatetrails_field_linktype, &g_jni_operatetrails_field_linkthickness,
    &g_jni_operatetrails_field_linkrect, &g_jni_operatetrails_field_linkfontsize,
    &g_jni_operatetrails_field_linkfontpath, &g_jni_operatetrails_field_linkfulltext,
    &g_jni_operatetrails_field_linkshowtext, &g_jni_operatetrails_field_linkanti,
    &g_jni_operatetrails_field_linkbold, &g_jni_operatetrails_field_linkitalic,
    &g_jni_operatetrails_field_linkfileid, &g_jni_operatetrails_field_linkpageid,
    &g_jni_operatetrails_field_fontsize, &g_jni_operatetrails_field_fontpath,
    &g_jni_operatetrails_field_fulltext, &g_jni_operatetrails_field_showtext,
    &g_jni_operatetrails_field_text_digest_data, &g_jni_operatetrails_field_bitmap_value,
    &g_jni_operatetrails_field_bitmap_rect, &g_jni_operatetrails_field_bitmap_angle,
    &g_jni_operatetrails_field_text_type, &g_jni_operatetrails_field_text_color,
    &g_jni_operatetrails_field_text_typeface, &g_jni_operatetrails_field_letter_spacing,
    &g_jni_operatetrails_field_line_spacing_extra, &g_jni_operatetrails_field_line_spacing_multiplier,
    &g_jni_operatetrails_field_text_align, &g_jni_operatetrails_field_text_anti_alias,
    &g_jni_operatetrails_field_text_bold, &g_jni_operatetrails_field_text_shadow_layer,
    &g_jni_operatetrails_field_text_vertical, &g_jni_operatetrails_field_text_italics,
    &g_jni_operatetrails_field_text_frame_width_type, &g_jni_operatetrails_field_text_frame_width,
    &g_jni_operatetrails_field_text_frame_style, &g_jni_operatetrails_field_text_frame_stroke_color,
    &g_jni_operatetrails_field_text_frame_fill_color, &g_jni_operatetrails_field_text_editable,
    &g_jni_operatetrails_field_geometry_pentype, &g_jni_operatetrails_field_geometry_pencolor,
    &g_jni_operatetrails_field_geometry_penwidth, &g_jni_operatetrails_field_geometry_type,
    &g_jni_operatetrails_field_geometry_points, &g_jni_operatetrails_field_geometry_ellipse_center_point,
    &g_jni_operatetrails_field_geometry_ellipse_major_axis_radius,
    &g_jni_operatetrails_field_geometry_ellipse_minor_axis_radius,
    &g_jni_operatetrails_field_geometry_ellipse_angle, &g_jni_pdfstyle_field_stylename,
    &g_jni_pdfstyle_field_stylemd5, &g_jni_pdfstyle_field_stylepath, &g_jni_pdfstyle_field_stylepage,
    &g_jni_externallinkinfo_field_link_pagenum, &g_jni_externallinkinfo_field_note_pageid,
    &g_jni_externallinkinfo_field_note_pagenum, &g_jni_externallinkinfo_field_note_rect_x,
    &g_jni_externallinkinfo_field_note_rect_y, &g_jni_externallinkinfo_field_note_rect_width,
    &g_jni_externallinkinfo_field_note_rect_height, &g_jni_externallinkinfo_field_external_link_type,
    &g_jni_externallinkinfo_field_external_link_url, &g_jni_externallinkinfo_field_link_index,
    &g_jni_externallinkinfo_field_link_objpage, &g_jni_preloadpageinfo_field_return_code,
    &g_jni_preloadpageinfo_field_layerinfolist, &g_jni_preloadlayerinfo_field_layer_name,
    &g_jni_preloadlayerinfo_field_layer_bitmap, &g_jni_bitmaptrailinfo_field_origin_bitmap,
    &g_jni_bitmaptrailinfo_field_resize_bitmap, &g_jni_bitmaptrailinfo_field_rect,
    &g_jni_bitmaptrailinfo_field_angle, &g_jni_lasttrailinfo_field_control_trail,
    &g_jni_lasttrailinfo_field_controlled_trails, &g_jni_bitmap_config_staticfield_argb_8888,
    &g_jni_traildata_field_flag_penup, &g_jni_traildata_field_flag_special, &g_jni_traildata_field_pre_num,
    &g_jni_traildata_field_font_height, &g_jni_traildata_field_font_width, &g_jni_traildata_field_page_num,
    &g_jni_traildata_field_layer_num, &g_jni_traildata_field_pen_color, &g_jni_traildata_field_pen_type,
    &g_jni_traildata_field_rec_mod, &g_jni_traildata_field_m_thickness, &g_jni_traildata_field_trail_num,
    &g_jni_traildata_field_walcom_emr_type, &g_jni_traildata_field_rrd, &g_jni_traildata_field_max_x,
    &g_jni_traildata_field_max_y, &g_jni_traildata_field_m_emr_point_axis,
    &g_jni_traildata_field_m_mupdf_chapter, &g_jni_traildata_field_m_mupdf_position,
    &g_jni_traildata_field_m_mupdf_offset_x, &g_jni_traildata_field_m_mupdf_offset_y,
    &g_jni_traildata_field_write_app_name, &g_jni_traildata_field_disable_area, &g_jni_traildata_field_points,
    &g_jni_traildata_field_pressures, &g_jni_traildata_field_angles, &g_jni_traildata_field_flag_draw,
    &g_jni_traildata_field_m_trail_status, &g_jni_traildata_field_m_copy,
    &g_jni_traildata_field_m_trail_num_in_page, &g_jni_traildata_field_m_before_shift_angle,
    &g_jni_traildata_field_m_after_shift_angle, &g_jni_traildata_field_m_before_shift_rect,
    &g_jni_traildata_field_m_after_shift_rect, &g_jni_traildata_field_control_nums,
    &g_jni_traildata_field_m_group_num, &g_jni_traildata_field_m_group_nest,
    &g_jni_traildata_field_m_group_end, &g_jni_traildata_field_m_render_flag, &g_jni_traildata_field_contours,
    &g_jni_traildata_field_hierarchy, &g_jni_traildata_field_m_trail_father,
    &g_jni_traildata_field_m_factor_resize, &g_jni_traildata_field_m_filter_flag,
    &g_jni_traildata_field_m_flag_draw_use_cont, &g_jni_traildata_field_m_rotate_angle,
    &g_jni_traildata_field_erase_line_trail_num, &g_jni_traildata_field_m_redraw_width,
    &g_jni_traildata_field_m_redraw_height, &g_jni_traildata_field_m_trail_type,
    &g_jni_traildata_field_m_recogn_flag, &g_jni_traildata_field_m_link_info,
    &g_jni_traildata_field_m_link_image_string, &g_jni_traildata_field_m_custom_string,
    &g_jni_traildata_field_m_draw_version, &g_jni_traildata_field_mark_pen_d_fill_dir,
    &g_jni_traildata_field_timestamp, &g_jni_traildata_field_recogn_trail_type,
    &g_jni_traildata_field_process_mod, &g_jni_traildata_field_refresh_rect, &g_jni_traildata_field_recogn_xy,
    &g_jni_traildata_field_recogn_flags, &g_jni_traildata_field_recogn_timestamps,
    &g_jni_traildata_field_geometry_info, &g_jni_traildata_field_m_userData, &g_jni_pointf_field_x,
    &g_jni_pointf_field_y,
};

// FindClass takes this slash-separated form, not the dotted Java name. The context test looks the
// class up by name because it calls a static method that has no cached id in the tables above.
constexpr const char* kNote = "com/example/libpennibrix/PenniBrixNote";

// Loads the engine before each body, so that the bodies can use the cached globals directly. Those
// globals belong to the process and not to the fixture object: what one test changes or releases
// stays changed for a later test in the same process, unless the body puts it back.
class JniCacheTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no body calls JNI with classes that
  // a failed load left null. The error text from the loader goes into the failure message.
  void SetUp() override {
    env_ = jvmtest::mainEnv();
    std::string error;
    ASSERT_TRUE(jvmtest::loadEngine(env_, &error)) << error;
  }
  // GoogleTest runs this even when the body stopped early at an ASSERT, so JNI misuse on the way
  // to a failure is still reported. The VM output is fetched only if the check fails. Pending Java
  // exceptions are not checked here, so the bodies do that themselves.
  void TearDown() override { EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput(); }

  // Expects a live, non-null string. The characters come in the modified UTF-8 of JNI, which
  // equals plain ASCII for the texts compared in these tests.
  std::string javaString(jstring s) {
    const char* chars = env_->GetStringUTFChars(s, nullptr);
    // The copy must be made before the release below, after which the character buffer may no
    // longer be read.
    std::string out = chars;
    env_->ReleaseStringUTFChars(s, chars);
    return out;
  }

  // A JNIEnv is bound to its thread, so this one serves only the thread that runs the tests. It is
  // null until SetUp has run.
  JNIEnv* env_ = nullptr;
};

TEST_F(JniCacheTest, LoadFillsEveryClassAndMember) {
  EXPECT_TRUE(jni_cache_ready());
  // The load hook keeps the VM it was given in this global, and later tests hand it back when they
  // call the hooks directly.
  EXPECT_EQ(jvm != nullptr, true);
  // Guards the table itself: without the count, an entry dropped from kAllClasses would silently
  // go unchecked by the loops.
  EXPECT_EQ(sizeof kAllClasses / sizeof kAllClasses[0], 56u);
  for (jclass* c : kAllClasses) {
    // A null entry ends the test here, before the reference is examined and before the members,
    // which are looked up through their classes.
    ASSERT_NE(*c, nullptr);
    // A class found during the load is first a local reference, which dies when the hook returns
    // to the VM. Only a global reference stays usable in later native calls and on other threads.
    EXPECT_EQ(env_->GetObjectRefType(*c), JNIGlobalRefType);
  }
  // Method and field ids have no reference type to query, so non-null is all that can be checked
  // here. Whether they lead to the right member is tried by CachedIdsReachTheRightJavaMembers.
  for (jmethodID* m : kAllMethods) EXPECT_NE(*m, nullptr);
  for (jfieldID* f : kAllFields) EXPECT_NE(*f, nullptr);
  // These two globals hold Java string objects, not C text, so they have to be converted before
  // they can be compared.
  EXPECT_EQ(javaString(g_jni_jstring_imyservice), "android.demo.IMyService");
  EXPECT_EQ(javaString(g_jni_jstring_utf8), "UTF-8");
}

// A non-null id can still belong to the wrong member or carry the wrong signature. This test
// therefore calls through a sample of the ids and checks the values that come back. Each Java call
// is followed by an exception check, because most JNI functions must not be called while an
// exception is pending.
TEST_F(JniCacheTest, CachedIdsReachTheRightJavaMembers) {
  jvmtest::LocalFrame frame(env_);
  // Rect's constructor and fields.
  jobject rect = env_->NewObject(g_jni_rect_class, g_jni_rect_method_init, 1, 2, 30, 40);
  ASSERT_NE(rect, nullptr);
  // The four constructor arguments differ, so a mix-up of edges shows: an id for top would read 2
  // here and one for right would read 30 below.
  EXPECT_EQ(env_->GetIntField(rect, g_jni_rect_field_left), 1);
  EXPECT_EQ(env_->GetIntField(rect, g_jni_rect_field_bottom), 40);
  // The id of ARGB_8888 is cached, its value is read where it is used.
  jobject config = env_->GetStaticObjectField(g_jni_bitmap_config_class, g_jni_bitmap_config_staticfield_argb_8888);
  // Stops before a null configuration could be passed on to the bitmap factory.
  ASSERT_NE(config, nullptr);
  // The arguments travel through a C variadic call, where the compiler cannot compare them with
  // the Java signature. They have to match the cached overload in order and type: width 3, height
  // 2, configuration, alpha flag.
  jobject bitmap = env_->CallStaticObjectMethod(g_jni_bitmap_class, g_jni_bitmap_staticmethod_createbitmap, 3, 2,
                                                config, JNI_TRUE);
  // The exception check comes before the null check so that a throwing factory is reported as such
  // and the result is not trusted.
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_NE(bitmap, nullptr);
  // A JniTrailContainer setter and getter pair.
  jobject trail = env_->NewObject(g_jni_trailcontainer_class, g_jni_trailcontainer_method_init);
  // 13 differs from 0, the value a Java int field has by default, so reading it back shows that
  // something was really stored.
  env_->CallVoidMethod(trail, g_jni_trailcontainer_method_set_pen_type, 13);
  ASSERT_FALSE(env_->ExceptionCheck());
  // The value is kept first and compared only after the exception check, since the return value of
  // a call that threw has no meaning.
  const jint penType = env_->CallIntMethod(trail, g_jni_trailcontainer_method_get_pen_type);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(penType, 13);
  jstring data = env_->NewStringUTF("payload");
  env_->CallVoidMethod(trail, g_jni_trailcontainer_method_set_m_userData, data);
  ASSERT_FALSE(env_->ExceptionCheck());
  // CallObjectMethod yields a plain jobject. The cast to jstring is not checked at run time and
  // holds because the object stored above is a string.
  auto back = static_cast<jstring>(env_->CallObjectMethod(trail, g_jni_trailcontainer_method_get_m_userData));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(javaString(back), "payload");
  // A list through the cached ArrayList members.
  jobject list = generate_empty_jni_list(env_);
  // The list comes from an engine helper instead of a direct constructor call, so that helper is
  // tried along with the cached list members.
  ASSERT_NE(list, nullptr);
  // The add method of a Java list reports true when the element was appended. The rectangle made
  // at the start serves as the element.
  const jboolean added = env_->CallBooleanMethod(list, g_jni_list_method_add, rect);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_TRUE(added);
  const jint size = env_->CallIntMethod(list, g_jni_list_method_size);
  ASSERT_FALSE(env_->ExceptionCheck());
  // A size of 1 after one add also shows that the helper returned an empty list.
  EXPECT_EQ(size, 1);
  ASSERT_FALSE(env_->ExceptionCheck());
}

// Plants a marker in one cached id, runs the load hook again and looks whether the marker
// survived. The engine is already loaded at this point, so the hook meets a full cache.
TEST_F(JniCacheTest, SecondLoadHookDoesNotRefill) {
  jclass rectBefore = g_jni_rect_class;
  // Kept so that the real id can be put back at the end.
  jmethodID saved = g_jni_rect_method_init;
  // A value no lookup could produce: a refill would overwrite it.
  auto* sentinel = reinterpret_cast<jmethodID>(static_cast<uintptr_t>(0x5a5a5a5a));
  g_jni_rect_method_init = sentinel;
  // The hook still answers with the JNI version, 1.6: major 1 in the upper 16 bits and minor 6 in
  // the lower. A full cache therefore counts as a successful load, unlike a released one, for
  // which UnloadHookReleasesTheCache expects JNI_ERR.
  EXPECT_EQ(JNI_OnLoad(jvm, nullptr), 0x00010006);
  EXPECT_EQ(g_jni_rect_method_init, sentinel);
  // The handles themselves are compared, not the class they refer to, because the question is
  // whether the stored reference was replaced.
  EXPECT_EQ(g_jni_rect_class, rectBefore);
  // The checks above are EXPECTs and do not leave the function, so this line is reached even when
  // one fails. Without it a later constructor call in this process would hand the marker to the VM
  // as a method id.
  g_jni_rect_method_init = saved;
}

// Releases the cache directly, without the unload hook. The class globals are null when the test
// ends, so code that follows in the same process cannot rely on them.
TEST_F(JniCacheTest, FreeCacheNullsClassesAndStringsAndMayRunTwice) {
  // Copied before the release to have something to compare with afterwards.
  jmethodID init = g_jni_rect_method_init;
  free_jni_cache(env_);
  // Nulling matters as much as deleting: a global that kept its old value would look usable
  // although its reference is gone.
  for (jclass* c : kAllClasses) EXPECT_EQ(*c, nullptr);
  EXPECT_EQ(g_jni_jstring_imyservice, nullptr);
  EXPECT_EQ(g_jni_jstring_utf8, nullptr);
  // Since ids outlive the release, a non-null id does not show that the cache can be used. The
  // class globals or jni_cache_ready() tell that.
  EXPECT_EQ(g_jni_rect_method_init, init);  // member ids are left as they are
  // The second call finds null in the globals and has nothing left to delete. Deleting the old
  // references twice would be JNI misuse, which TearDown looks for.
  free_jni_cache(env_);
  for (jclass* c : kAllClasses) EXPECT_EQ(*c, nullptr);
}

// Calls the hook as a plain function, so the library stays loaded and its globals can still be
// read afterwards. The release is final for the process: a test that needs the cached classes
// cannot come after this one in the same run.
TEST_F(JniCacheTest, UnloadHookReleasesTheCache) {
  JNI_OnUnload(jvm, nullptr);
  for (jclass* c : kAllClasses) EXPECT_EQ(*c, nullptr);
  EXPECT_EQ(g_jni_jstring_utf8, nullptr);
  // The ready flag has to follow the release, so that it does not vouch for classes that are now
  // null.
  EXPECT_FALSE(jni_cache_ready());
  // A released cache is not filled again, and the load hook says so.
  EXPECT_EQ(JNI_OnLoad(jvm, nullptr), JNI_ERR);
  // The refused load must leave the globals null and not half filled.
  EXPECT_EQ(g_jni_rect_class, nullptr);
}

// The Java object carries a native address in a long field, and get_common_pointer turns that into
// a pointer. The test compares addresses only and never follows one, so an invented address will
// do.
TEST_F(JniCacheTest, GetCommonPointerReadsThePointerField) {
  jvmtest::LocalFrame frame(env_);
  // The cast is needed because NewObject is variadic: a bare 0 would be passed as an int while the
  // constructor expects a 64-bit long.
  jobject zero = env_->NewObject(g_jni_pennibrix_class, g_jni_pennibrix_method_init, static_cast<jlong>(0));
  // A stored zero comes back as a null pointer, the same answer as for an object that lacks the
  // field, so callers cannot tell the two apart by the result.
  EXPECT_EQ(get_common_pointer(env_, zero), nullptr);
  // The value needs 47 bits, so a detour through a 32-bit integer would show: only 0x12345678
  // would be left of it.
  const jlong address = 0x7f0012345678;
  jobject note = env_->NewObject(g_jni_pennibrix_class, g_jni_pennibrix_method_init, address);
  EXPECT_EQ(reinterpret_cast<intptr_t>(get_common_pointer(env_, note)), address);
  // An object without the field is refused instead of read.
  jobject rect = env_->NewObject(g_jni_rect_class, g_jni_rect_method_init, 0, 0, 1, 1);
  EXPECT_EQ(get_common_pointer(env_, rect), nullptr);
  // Looking up a field that does not exist raises NoSuchFieldError in JNI. The refusal must not
  // leave it pending, or the caller's next JNI call would run with an exception set.
  EXPECT_FALSE(env_->ExceptionCheck());
}

// Goes through the Java method, which despite its name returns nothing and takes the context to
// keep. Three calls in a row show the rule: a context is stored, null leaves the stored one in
// place, and another context replaces it.
TEST_F(JniCacheTest, ApplicationContextIsKeptAndNullIsRefused) {
  jvmtest::LocalFrame frame(env_);
  jclass note = env_->FindClass(kNote);
  // The V at the end of the signature stands for a void result, and the method is static, hence
  // the static lookup and calls.
  jmethodID set = env_->GetStaticMethodID(note, "getApplicationContext", "(Landroid/content/Context;)V");
  ASSERT_NE(set, nullptr);
  jobject first = jvmtest::newWithString(env_, "android/content/Context", "first");
  env_->CallStaticVoidMethod(note, set, first);
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_NE(globalAppContext, nullptr);
  // The argument of a native call is a local reference that ends with the call, so the engine has
  // to hold a global reference of its own.
  EXPECT_EQ(env_->GetObjectRefType(globalAppContext), JNIGlobalRefType);
  // IsSameObject is needed because a local and a global reference to one object are different
  // handles, and comparing them with == would fail.
  EXPECT_TRUE(env_->IsSameObject(globalAppContext, first));
  env_->CallStaticVoidMethod(note, set, static_cast<jobject>(nullptr));
  ASSERT_FALSE(env_->ExceptionCheck());
  // Compared with the first context again, since a mere non-null check would not show that the
  // null call left it alone.
  EXPECT_TRUE(env_->IsSameObject(globalAppContext, first));
  jobject second = jvmtest::newWithString(env_, "android/content/Context", "second");
  env_->CallStaticVoidMethod(note, set, second);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_TRUE(env_->IsSameObject(globalAppContext, second));
}

// A VM whose GetEnv refuses every version.
jint JNICALL refuseGetEnv(JavaVM*, void** env, jint) {
  *env = nullptr;
  // This is the answer JNI defines for an unsupported version, along with the null environment set
  // above. The version argument is ignored, so asking for another one would not help the hook.
  return JNI_EVERSION;
}

// Runs the hook against a hand-made VM, without the fixture and without loading the engine through
// Java. It expects an unfilled cache, so it cannot follow a test in the same process that left the
// cache filled.
TEST(JniLoadHook, VmRefusingJni16GivesMinusOneAndNoFill) {
  // Zero-initialised, so GetEnv is the only entry that can be called. A hook that went on to use
  // another VM function after the refusal would jump through a null pointer.
  JNIInvokeInterface_ functions{};
  functions.GetEnv = &refuseGetEnv;
  // In C++ a JavaVM is a small struct whose member functions forward to this function table, so
  // setting the pointer is enough to redirect GetEnv.
  JavaVM fake{};
  fake.functions = &functions;
  EXPECT_EQ(JNI_OnLoad(&fake, nullptr), -1);
  // The hook stores the VM even when it then refuses the load, so a non-null jvm alone does not
  // mean that the cache is usable.
  EXPECT_EQ(jvm, &fake);
  EXPECT_FALSE(jni_cache_ready());
  EXPECT_EQ(g_jni_pennibrix_class, nullptr);
  // The fake lives on this function's stack, so the global would dangle once the test returns.
  jvm = nullptr;
}

}  // namespace
