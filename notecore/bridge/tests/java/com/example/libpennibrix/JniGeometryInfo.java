package com.example.libpennibrix;

import android.graphics.Point;
import java.util.List;

/** Test fixture of the engine's Java record JniGeometryInfo: exactly the members the engine looks up. */
public class JniGeometryInfo {
    public int arg0;
    public int arg1;
    public int arg2;
    public String arg3;
    public List arg4;
    public Point arg5;
    public int arg6;
    public int arg7;
    public double arg8;

    public JniGeometryInfo(int arg0, int arg1, int arg2, String arg3, List arg4, Point arg5, int arg6, int arg7, double arg8) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
        this.arg6 = arg6;
        this.arg7 = arg7;
        this.arg8 = arg8;
    }
    public int get_geometry_pentype() { return arg0; }
    public int get_geometry_pencolor() { return arg1; }
    public int get_geometry_penwidth() { return arg2; }
    public String get_geometry_type() { return arg3; }
    public List get_geometry_points() { return arg4; }
    public Point get_geometry_ellipse_center_point() { return arg5; }
    public int get_geometry_ellipse_major_axis_radius() { return arg6; }
    public int get_geometry_ellipse_minor_axis_radius() { return arg7; }
    public double get_geometry_ellipse_angle() { return arg8; }
}
