package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniPageContainFivestar: exactly the members the engine looks up. */
public class JniPageContainFivestar {
    public int arg0;
    public int arg1;

    public JniPageContainFivestar(int arg0, int arg1) {
        this.arg0 = arg0;
        this.arg1 = arg1;
    }
}
