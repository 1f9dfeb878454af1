package com.example.libpennibrix;

import android.graphics.Rect;

/** Test fixture of the engine's Java record JniTrailData: exactly the members the engine looks up. */
public class JniTrailData {
    public int flag_penup;
    public int flag_special;
    public int pre_num;
    public int font_height;
    public int font_width;
    public int page_num;
    public int layer_num;
    public int pen_color;
    public int pen_type;
    public int rec_mod;
    public int m_thickness;
    public int trail_num;
    public int walcom_emr_type;
    public JniRecogResultData rrd;
    public int max_x;
    public int max_y;
    public int m_emr_point_axis;
    public int m_mupdf_chapter;
    public int m_mupdf_position;
    public int m_mupdf_offset_x;
    public int m_mupdf_offset_y;
    public String write_app_name;
    public int[] disable_area;
    public int[] points;
    public short[] pressures;
    public short[] angles;
    public boolean[] flag_draw;
    public int m_trail_status;
    public int m_copy;
    public int m_trail_num_in_page;
    public int m_before_shift_angle;
    public int m_after_shift_angle;
    public Rect m_before_shift_rect;
    public Rect m_after_shift_rect;
    public int[] control_nums;
    public int m_group_num;
    public int m_group_nest;
    public boolean m_group_end;
    public boolean m_render_flag;
    public float[][] contours;
    public int[] hierarchy;
    public int m_trail_father;
    public double m_factor_resize;
    public boolean m_filter_flag;
    public boolean m_flag_draw_use_cont;
    public int m_rotate_angle;
    public int[] erase_line_trail_num;
    public int m_redraw_width;
    public int m_redraw_height;
    public int m_trail_type;
    public boolean m_recogn_flag;
    public String m_link_info;
    public String m_link_image_string;
    public String m_custom_string;
    public int m_draw_version;
    public float[] mark_pen_d_fill_dir;
    public long[] timestamp;
    public int recogn_trail_type;
    public int process_mod;
    public Rect refresh_rect;
    public int[] recogn_xy;
    public int[] recogn_flags;
    public long[] recogn_timestamps;
    public JniGeometryInfo geometry_info;
    public String m_userData;

    public JniTrailData() {
    }
}
