package com.example.libpennibrix;

import android.graphics.Bitmap;
import android.graphics.Point;
import android.graphics.Rect;
import java.util.List;

/** Test fixture of the engine's Java record JniOperateTrails: exactly the members the engine looks up. */
public class JniOperateTrails {
    public String sFilePath;
    public int angle;
    public int flipType;
    public int rectx;
    public int recty;
    public int rectwidth;
    public int rectheight;
    public int ipage;
    public String slayer;
    public int operation;
    public int titlechange;
    public int titleStyle;
    public int linkchange;
    public int linkStyle;
    public String linkDstPath;
    public int linkDstPage;
    public int linkType;
    public int linkThickness;
    public Rect linkRect;
    public float linkFontSize;
    public String linkFontPath;
    public String linkFullText;
    public String linkShowText;
    public int linkAnti;
    public int linkBold;
    public int linkItalic;
    public String linkFileid;
    public String linkPageid;
    public float fontSize;
    public String sFontPath;
    public String sFullText;
    public String sShowText;
    public String text_digest_data;
    public Bitmap bitmap_value;
    public Rect bitmap_rect;
    public float bitmap_angle;
    public int text_type;
    public int text_color;
    public int text_typeface;
    public float letter_spacing;
    public float line_spacing_extra;
    public float line_spacing_multiplier;
    public int text_align;
    public int text_anti_alias;
    public int text_bold;
    public int text_shadow_layer;
    public int text_vertical;
    public int text_italics;
    public int text_frame_width_type;
    public int text_frame_width;
    public int text_frame_style;
    public int text_frame_stroke_color;
    public int text_frame_fill_color;
    public int text_editable;
    public int geometry_pentype;
    public int geometry_pencolor;
    public int geometry_penwidth;
    public String geometry_type;
    public List geometry_points;
    public Point geometry_ellipse_center_point;
    public int geometry_ellipse_major_axis_radius;
    public int geometry_ellipse_minor_axis_radius;
    public double geometry_ellipse_angle;

    public JniOperateTrails() {
    }
}
