package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniSourceStyleInfo: exactly the members the engine looks up. */
public class JniSourceStyleInfo {
    public String arg0;
    public String arg1;
    public String arg2;
    public int arg3;

    public JniSourceStyleInfo(String arg0, String arg1, String arg2, int arg3) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
    }
    public String getStyle_path() { return arg0; }
    public String getStyle_name() { return arg1; }
    public String getStyle_md5() { return arg2; }
    public int getStyle_type() { return arg3; }
}
