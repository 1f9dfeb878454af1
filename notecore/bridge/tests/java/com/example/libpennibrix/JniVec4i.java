package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniVec4i: exactly the members the engine looks up. */
public class JniVec4i {
    public int arg0;
    public int arg1;
    public int arg2;
    public int arg3;

    public JniVec4i(int arg0, int arg1, int arg2, int arg3) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
    }
    public int getX() { return arg0; }
    public int getY() { return arg1; }
    public int getZ() { return arg2; }
    public int getW() { return arg3; }
}
