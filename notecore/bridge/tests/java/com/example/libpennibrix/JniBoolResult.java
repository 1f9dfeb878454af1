package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniBoolResult: exactly the members the engine looks up. */
public class JniBoolResult {
    public boolean arg0;
    public String arg1;

    public JniBoolResult(boolean arg0, String arg1) {
        this.arg0 = arg0;
        this.arg1 = arg1;
    }
}
