package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniFlagRect: exactly the members the engine looks up. */
public class JniFlagRect {
    public int arg0;
    public int arg1;
    public int arg2;
    public int arg3;
    public int arg4;
    public int arg5;

    public JniFlagRect(int arg0, int arg1, int arg2, int arg3, int arg4, int arg5) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
    }
    public int getX() { return arg0; }
    public int getY() { return arg1; }
    public int getWidth() { return arg2; }
    public int getHeight() { return arg3; }
    public int getFlag() { return arg4; }
    public int getCoorOrigin() { return arg5; }
}
