package com.example.libpennibrix;

import android.graphics.Rect;
import java.util.List;

/** Test fixture of the engine's Java record JniTrailContainer: exactly the members the engine looks up. */
public class JniTrailContainer {
    private int flag_penup;
    private int flag_special;
    private int pre_num;
    private int font_height;
    private int font_width;
    private int page_num;
    private int layer_num;
    private int pen_color;
    private int pen_type;
    private int rec_mod;
    private int m_thickness;
    private int trail_num;
    private int walcom_emr_type;
    private JniRecogResultData rrd;
    private int max_x;
    private int max_y;
    private int m_emr_point_axis;
    private int m_mupdf_chapter;
    private int m_mupdf_position;
    private int m_mupdf_offset_x;
    private int m_mupdf_offset_y;
    private String write_app_name;
    private List disable_area_list;
    private List m_points;
    private List pressures;
    private List angles;
    private List flag_draw;
    private int m_trail_status;
    private int m_copy;
    private int m_trail_num_in_page;
    private int m_before_shift_angle;
    private int m_after_shift_angle;
    private Rect m_before_shift_rect;
    private Rect m_after_shift_rect;
    private List m_control_nums;
    private int m_group_num;
    private int m_group_nest;
    private boolean m_group_end;
    private boolean m_render_flag;
    private List m_contours_src;
    private List m_hierarchy;
    private int m_trail_father;
    private double m_factor_resize;
    private boolean m_filter_flag;
    private boolean m_flag_draw_use_cont;
    private int m_rotate_angle;
    private List erase_line_trail_num;
    private int m_redraw_width;
    private int m_redraw_height;
    private int m_trail_type;
    private boolean m_recogn_flag;
    private String m_link_info;
    private String m_link_image_string;
    private String m_custom_string;
    private int m_draw_version;
    private List m_mark_pen_d_fill_dir;
    private List timestamp;
    private int process_mod;
    private int recogn_trail_type;
    private Rect refresh_rect;
    private List recogn_data;
    private JniGeometryInfo geometry_info;
    private String m_userData;

    public JniTrailContainer() {
    }
    public void set_flag_penup(int value) { this.flag_penup = value; }
    public void set_flag_special(int value) { this.flag_special = value; }
    public void set_pre_num(int value) { this.pre_num = value; }
    public void set_font_height(int value) { this.font_height = value; }
    public void set_font_width(int value) { this.font_width = value; }
    public void set_page_num(int value) { this.page_num = value; }
    public void set_layer_num(int value) { this.layer_num = value; }
    public void set_pen_color(int value) { this.pen_color = value; }
    public void set_pen_type(int value) { this.pen_type = value; }
    public void set_rec_mod(int value) { this.rec_mod = value; }
    public void set_m_thickness(int value) { this.m_thickness = value; }
    public void set_trail_num(int value) { this.trail_num = value; }
    public void set_walcom_emr_type(int value) { this.walcom_emr_type = value; }
    public void set_rrd(JniRecogResultData value) { this.rrd = value; }
    public void set_max_x(int value) { this.max_x = value; }
    public void set_max_y(int value) { this.max_y = value; }
    public void set_m_emr_point_axis(int value) { this.m_emr_point_axis = value; }
    public void set_m_mupdf_chapter(int value) { this.m_mupdf_chapter = value; }
    public void set_m_mupdf_position(int value) { this.m_mupdf_position = value; }
    public void set_m_mupdf_offset_x(int value) { this.m_mupdf_offset_x = value; }
    public void set_m_mupdf_offset_y(int value) { this.m_mupdf_offset_y = value; }
    public void set_write_app_name(String value) { this.write_app_name = value; }
    public void set_disable_area_list(List value) { this.disable_area_list = value; }
    public void set_m_points(List value) { this.m_points = value; }
    public void set_pressures(List value) { this.pressures = value; }
    public void set_angles(List value) { this.angles = value; }
    public void set_flag_draw(List value) { this.flag_draw = value; }
    public void set_m_trail_status(int value) { this.m_trail_status = value; }
    public void set_m_copy(int value) { this.m_copy = value; }
    public void set_m_trail_num_in_page(int value) { this.m_trail_num_in_page = value; }
    public void set_m_before_shift_angle(int value) { this.m_before_shift_angle = value; }
    public void set_m_after_shift_angle(int value) { this.m_after_shift_angle = value; }
    public void set_m_before_shift_rect(Rect value) { this.m_before_shift_rect = value; }
    public void set_m_after_shift_rect(Rect value) { this.m_after_shift_rect = value; }
    public void set_m_control_nums(List value) { this.m_control_nums = value; }
    public void set_m_group_num(int value) { this.m_group_num = value; }
    public void set_m_group_nest(int value) { this.m_group_nest = value; }
    public void set_m_group_end(boolean value) { this.m_group_end = value; }
    public void set_m_render_flag(boolean value) { this.m_render_flag = value; }
    public void set_m_contours_src(List value) { this.m_contours_src = value; }
    public void set_m_hierarchy(List value) { this.m_hierarchy = value; }
    public void set_m_trail_father(int value) { this.m_trail_father = value; }
    public void set_m_factor_resize(double value) { this.m_factor_resize = value; }
    public void set_m_filter_flag(boolean value) { this.m_filter_flag = value; }
    public void set_m_flag_draw_use_cont(boolean value) { this.m_flag_draw_use_cont = value; }
    public void set_m_rotate_angle(int value) { this.m_rotate_angle = value; }
    public void set_erase_line_trail_num(List value) { this.erase_line_trail_num = value; }
    public void set_m_redraw_width(int value) { this.m_redraw_width = value; }
    public void set_m_redraw_height(int value) { this.m_redraw_height = value; }
    public void set_m_trail_type(int value) { this.m_trail_type = value; }
    public void set_m_recogn_flag(boolean value) { this.m_recogn_flag = value; }
    public void set_m_link_info(String value) { this.m_link_info = value; }
    public void set_m_link_image_string(String value) { this.m_link_image_string = value; }
    public void set_m_custom_string(String value) { this.m_custom_string = value; }
    public void set_m_draw_version(int value) { this.m_draw_version = value; }
    public void set_m_mark_pen_d_fill_dir(List value) { this.m_mark_pen_d_fill_dir = value; }
    public void set_timestamp(List value) { this.timestamp = value; }
    public void set_process_mod(int value) { this.process_mod = value; }
    public void set_recogn_trail_type(int value) { this.recogn_trail_type = value; }
    public void set_refresh_rect(Rect value) { this.refresh_rect = value; }
    public void set_recogn_data(List value) { this.recogn_data = value; }
    public void set_geometry_info(JniGeometryInfo value) { this.geometry_info = value; }
    public void set_m_userData(String value) { this.m_userData = value; }
    public int get_flag_penup() { return flag_penup; }
    public int get_flag_special() { return flag_special; }
    public int get_pre_num() { return pre_num; }
    public int get_font_height() { return font_height; }
    public int get_font_width() { return font_width; }
    public int get_page_num() { return page_num; }
    public int get_layer_num() { return layer_num; }
    public int get_pen_color() { return pen_color; }
    public int get_pen_type() { return pen_type; }
    public int get_rec_mod() { return rec_mod; }
    public int get_m_thickness() { return m_thickness; }
    public int get_trail_num() { return trail_num; }
    public int get_walcom_emr_type() { return walcom_emr_type; }
    public JniRecogResultData get_rrd() { return rrd; }
    public int get_max_x() { return max_x; }
    public int get_max_y() { return max_y; }
    public int get_m_emr_point_axis() { return m_emr_point_axis; }
    public int get_m_mupdf_chapter() { return m_mupdf_chapter; }
    public int get_m_mupdf_position() { return m_mupdf_position; }
    public int get_m_mupdf_offset_x() { return m_mupdf_offset_x; }
    public int get_m_mupdf_offset_y() { return m_mupdf_offset_y; }
    public String get_write_app_name() { return write_app_name; }
    public List get_disable_area_list() { return disable_area_list; }
    public List get_m_points() { return m_points; }
    public List get_pressures() { return pressures; }
    public List get_angles() { return angles; }
    public List get_flag_draw() { return flag_draw; }
    public int get_m_trail_status() { return m_trail_status; }
    public int get_m_copy() { return m_copy; }
    public int get_m_trail_num_in_page() { return m_trail_num_in_page; }
    public int get_m_before_shift_angle() { return m_before_shift_angle; }
    public int get_m_after_shift_angle() { return m_after_shift_angle; }
    public Rect get_m_before_shift_rect() { return m_before_shift_rect; }
    public Rect get_m_after_shift_rect() { return m_after_shift_rect; }
    public List get_m_control_nums() { return m_control_nums; }
    public int get_m_group_num() { return m_group_num; }
    public int get_m_group_nest() { return m_group_nest; }
    public boolean get_m_group_end() { return m_group_end; }
    public boolean get_m_render_flag() { return m_render_flag; }
    public List get_m_contours_src() { return m_contours_src; }
    public List get_m_hierarchy() { return m_hierarchy; }
    public int get_m_trail_father() { return m_trail_father; }
    public double get_m_factor_resize() { return m_factor_resize; }
    public boolean get_m_filter_flag() { return m_filter_flag; }
    public boolean get_m_flag_draw_use_cont() { return m_flag_draw_use_cont; }
    public int get_m_rotate_angle() { return m_rotate_angle; }
    public List get_erase_line_trail_num() { return erase_line_trail_num; }
    public int get_m_redraw_width() { return m_redraw_width; }
    public int get_m_redraw_height() { return m_redraw_height; }
    public int get_m_trail_type() { return m_trail_type; }
    public boolean get_m_recogn_flag() { return m_recogn_flag; }
    public String get_m_link_info() { return m_link_info; }
    public String get_m_link_image_string() { return m_link_image_string; }
    public String get_m_custom_string() { return m_custom_string; }
    public int get_m_draw_version() { return m_draw_version; }
    public List get_m_mark_pen_d_fill_dir() { return m_mark_pen_d_fill_dir; }
    public List get_timestamp() { return timestamp; }
    public int get_process_mod() { return process_mod; }
    public int get_recogn_trail_type() { return recogn_trail_type; }
    public Rect get_refresh_rect() { return refresh_rect; }
    public List get_recogn_data() { return recogn_data; }
    public JniGeometryInfo get_geometry_info() { return geometry_info; }
    public String get_m_userData() { return m_userData; }
}
