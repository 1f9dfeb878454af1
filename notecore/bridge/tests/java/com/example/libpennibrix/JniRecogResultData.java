package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniRecogResultData: exactly the members the engine looks up. */
public class JniRecogResultData {
    public String arg0;
    public int arg1;
    public int arg2;
    public int arg3;
    public int arg4;
    public int arg5;
    public int arg6;

    public JniRecogResultData(String arg0, int arg1, int arg2, int arg3, int arg4, int arg5, int arg6) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
        this.arg6 = arg6;
    }
    public String get_predict_name() { return arg0; }
    public int get_up_left_point_x() { return arg1; }
    public int get_up_left_point_y() { return arg2; }
    public int get_key_point_x() { return arg3; }
    public int get_key_point_y() { return arg4; }
    public int get_down_right_point_x() { return arg5; }
    public int get_down_right_point_y() { return arg6; }
}
