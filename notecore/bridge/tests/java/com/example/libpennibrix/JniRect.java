package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniRect: exactly the members the engine looks up. */
public class JniRect {
    public int arg0;
    public int arg1;
    public int arg2;
    public int arg3;

    public JniRect(int arg0, int arg1, int arg2, int arg3) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
    }
}
