package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniPageIdInfo: exactly the members the engine looks up. */
public class JniPageIdInfo {
    public int arg0;
    public String arg1;
    public int arg2;

    public JniPageIdInfo(int arg0, String arg1, int arg2) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
    }
}
