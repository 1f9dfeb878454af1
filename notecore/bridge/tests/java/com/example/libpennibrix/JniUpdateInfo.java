package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniUpdateInfo: exactly the members the engine looks up. */
public class JniUpdateInfo {
    public String arg0;
    public int arg1;

    public JniUpdateInfo(String arg0, int arg1) {
        this.arg0 = arg0;
        this.arg1 = arg1;
    }
}
