package com.example.libpennibrix;

import java.util.List;

/** Test fixture of the engine's Java record JniLassoInfo: exactly the members the engine looks up. */
public class JniLassoInfo {
    public boolean arg0;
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
    public int arg11;
    public int arg12;
    public int arg13;
    public int arg14;
    public int arg15;
    public int arg16;
    public int arg17;
    public List arg18;

    public JniLassoInfo(boolean arg0, int arg1, int arg2, int arg3, int arg4, int arg5, int arg6, int arg7, int arg8, int arg9, int arg10, int arg11, int arg12, int arg13, int arg14, int arg15, int arg16, int arg17, List arg18) {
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
    }
}
