package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniKeywordInfo: exactly the members the engine looks up. */
public class JniKeywordInfo {
    public String arg0;
    public int arg1;
    public int arg2;

    public JniKeywordInfo(String arg0, int arg1, int arg2) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
    }
}
