package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniTitleInfo: exactly the members the engine looks up. */
public class JniTitleInfo {
    public int arg0;
    public int arg1;
    public int arg2;
    public int arg3;
    public int arg4;
    public int arg5;
    public int arg6;
    public int arg7;
    public int arg8;

    public JniTitleInfo(int arg0, int arg1, int arg2, int arg3, int arg4, int arg5, int arg6, int arg7, int arg8) {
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
}
