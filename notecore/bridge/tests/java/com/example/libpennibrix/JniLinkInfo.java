package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniLinkInfo: exactly the members the engine looks up. */
public class JniLinkInfo {
    public int arg0;
    public int arg1;
    public int arg2;
    public int arg3;
    public int arg4;
    public int arg5;
    public int arg6;
    public int arg7;
    public int arg8;
    public int arg9;
    public int arg10;
    public String arg11;
    public String arg12;
    public String arg13;
    public String arg14;
    public int arg15;
    public float arg16;
    public String arg17;
    public String arg18;
    public String arg19;
    public int arg20;
    public int arg21;
    public int arg22;
    public int arg23;

    public JniLinkInfo(int arg0, int arg1, int arg2, int arg3, int arg4, int arg5, int arg6, int arg7, int arg8, int arg9, int arg10, String arg11, String arg12, String arg13, String arg14, int arg15, float arg16, String arg17, String arg18, String arg19, int arg20, int arg21, int arg22, int arg23) {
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
    }
}
