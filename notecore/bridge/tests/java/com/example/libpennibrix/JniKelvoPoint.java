package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniKelvoPoint: exactly the members the engine looks up. */
public class JniKelvoPoint {
    public short arg0;
    public short arg1;

    public JniKelvoPoint(short arg0, short arg1) {
        this.arg0 = arg0;
        this.arg1 = arg1;
    }
    public short getX() { return arg0; }
    public short getY() { return arg1; }
}
