package com.example.libpennibrix;

import android.graphics.Point;
import android.graphics.PointF;
import android.graphics.Rect;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedList;
import java.util.List;

/** Test fixture: Java stroke lists of JniTrailContainer as the application hands them to the engine. */
public class TrailContainerLists {
    /** A getter that throws, as a broken application record might. */
    public static class Throwing extends JniTrailContainer {
        @Override
        public List get_m_points() { throw new IllegalStateException("no points"); }
    }

    public static ArrayList<Object> list(Object[] items) { return new ArrayList<>(Arrays.asList(items)); }

    public static List<Object> linkedList(Object[] items) { return new LinkedList<>(Arrays.asList(items)); }

    public static JniTrailContainer throwing() { return new Throwing(); }

    /**
     * A stroke through the points xy (x, y pairs) of a maxX by maxY digitiser: pressure 2000, no tilt,
     * every sample drawn, stamps 4 ms apart from 1000.
     */
    public static JniTrailContainer stroke(int[] xy, int penType, int penColor, int thickness, int maxX, int maxY,
                                           int page, int layer, int drawVersion, String writer) {
        JniTrailContainer t = new JniTrailContainer();
        ArrayList<Object> points = new ArrayList<>();
        ArrayList<Object> pressures = new ArrayList<>();
        ArrayList<Object> angles = new ArrayList<>();
        ArrayList<Object> drawn = new ArrayList<>();
        ArrayList<Object> stamps = new ArrayList<>();
        for (int i = 0; i + 1 < xy.length; i += 2) {
            points.add(new Point(xy[i], xy[i + 1]));
            pressures.add(Short.valueOf((short) 2000));
            angles.add(new JniKelvoPoint((short) 0, (short) 0));
            drawn.add(Boolean.TRUE);
            stamps.add(Long.valueOf(1000L + 2L * i));
        }
        t.set_m_points(points);
        t.set_pressures(pressures);
        t.set_angles(angles);
        t.set_flag_draw(drawn);
        t.set_timestamp(stamps);
        t.set_pen_type(penType);
        t.set_pen_color(penColor);
        t.set_m_thickness(thickness);
        t.set_max_x(maxX);
        t.set_max_y(maxY);
        t.set_page_num(page);
        t.set_layer_num(layer);
        t.set_m_draw_version(drawVersion);
        t.set_walcom_emr_type(26);
        t.set_m_factor_resize(1.0);
        t.set_write_app_name(writer);
        return t;
    }

    /** Every property read by the engine set to a value of its own; lists of two elements. */
    public static JniTrailContainer full() {
        JniTrailContainer t = new JniTrailContainer();
        t.set_flag_penup(1);
        t.set_flag_special(2);
        t.set_pre_num(3);
        t.set_font_height(4);
        t.set_font_width(5);
        t.set_page_num(6);
        t.set_layer_num(2);
        t.set_pen_color(8);
        t.set_pen_type(7);
        t.set_rec_mod(10);
        t.set_m_thickness(11);
        t.set_trail_num(12);
        t.set_walcom_emr_type(13);
        t.set_rrd(new JniRecogResultData("circle", 14, 15, 16, 17, 18, 19));
        t.set_max_x(1404);
        t.set_max_y(1872);
        t.set_m_emr_point_axis(20);
        t.set_m_mupdf_chapter(21);
        t.set_m_mupdf_position(22);
        t.set_m_mupdf_offset_x(23);
        t.set_m_mupdf_offset_y(24);
        t.set_write_app_name("penniBrixNote");
        t.set_disable_area_list(list(new Object[] {new JniFlagRect(1, 2, 3, 4, 5, 6), new JniFlagRect(7, 8, 9, 10, -1, 0)}));
        t.set_m_points(list(new Object[] {new Point(100, 200), new Point(-5, 70000)}));
        t.set_pressures(list(new Object[] {Short.valueOf((short) 1), Short.valueOf((short) -2)}));
        t.set_angles(list(new Object[] {new JniKelvoPoint((short) 3, (short) -4), new JniKelvoPoint((short) -5, (short) 6)}));
        t.set_flag_draw(list(new Object[] {Boolean.TRUE, Boolean.FALSE}));
        t.set_m_trail_status(-2);
        t.set_m_copy(601);
        t.set_m_trail_num_in_page(25);
        t.set_m_before_shift_angle(26);
        t.set_m_after_shift_angle(27);
        t.set_m_before_shift_rect(new Rect(28, 29, 30, 31));
        t.set_m_after_shift_rect(new Rect(32, 33, 34, 35));
        t.set_m_control_nums(list(new Object[] {Integer.valueOf(36), Integer.valueOf(37)}));
        t.set_m_group_num(38);
        t.set_m_group_nest(39);
        t.set_m_group_end(true);
        t.set_m_render_flag(false);
        t.set_m_contours_src(list(new Object[] {
            list(new Object[] {new PointF(1.5f, 2.5f), new PointF(3.5f, 4.5f)}), list(new Object[] {})}));
        t.set_m_hierarchy(list(new Object[] {new JniVec4i(-1, 1, 2, 3), new JniVec4i(4, 5, 6, 7)}));
        t.set_m_trail_father(40);
        t.set_m_factor_resize(1.25);
        t.set_m_filter_flag(true);
        t.set_m_flag_draw_use_cont(true);
        t.set_m_rotate_angle(41);
        t.set_erase_line_trail_num(list(new Object[] {Integer.valueOf(42), Integer.valueOf(43)}));
        t.set_m_redraw_width(44);
        t.set_m_redraw_height(45);
        t.set_m_trail_type(46);
        t.set_m_recogn_flag(true);
        t.set_m_link_info("link");
        t.set_m_link_image_string(null);
        t.set_m_custom_string("custom");
        t.set_m_draw_version(4);
        t.set_m_mark_pen_d_fill_dir(list(new Object[] {new PointF(0.5f, -0.5f), new PointF(0.25f, 1.0f)}));
        t.set_timestamp(list(new Object[] {Long.valueOf(1L << 40), Long.valueOf(-3L)}));
        t.set_m_userData("user");
        return t;
    }
}
