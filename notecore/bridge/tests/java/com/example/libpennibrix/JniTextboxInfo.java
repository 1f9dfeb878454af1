package com.example.libpennibrix;

import android.graphics.Rect;

/** Test fixture of the engine's Java record JniTextboxInfo: exactly the members the engine looks up. */
public class JniTextboxInfo {
    public float arg0;
    public String arg1;
    public String arg2;
    public String arg3;
    public int arg4;
    public int arg5;
    public int arg6;
    public float arg7;
    public float arg8;
    public float arg9;
    public int arg10;
    public int arg11;
    public int arg12;
    public int arg13;
    public int arg14;
    public int arg15;
    public int arg16;
    public int arg17;
    public int arg18;
    public int arg19;
    public int arg20;
    public int arg21;
    public Rect arg22;
    public int arg23;
    public int arg24;

    public JniTextboxInfo(float arg0, String arg1, String arg2, String arg3, int arg4, int arg5, int arg6, float arg7, float arg8, float arg9, int arg10, int arg11, int arg12, int arg13, int arg14, int arg15, int arg16, int arg17, int arg18, int arg19, int arg20, int arg21, Rect arg22, int arg23, int arg24) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
        this.arg6 = arg6;
        this.arg7 = arg7;
        this.arg8 = arg8;
        this.arg9 = arg9;
        this.arg10 = arg10;
        this.arg11 = arg11;
        this.arg12 = arg12;
        this.arg13 = arg13;
        this.arg14 = arg14;
        this.arg15 = arg15;
        this.arg16 = arg16;
        this.arg17 = arg17;
        this.arg18 = arg18;
        this.arg19 = arg19;
        this.arg20 = arg20;
        this.arg21 = arg21;
        this.arg22 = arg22;
        this.arg23 = arg23;
        this.arg24 = arg24;
    }
}
