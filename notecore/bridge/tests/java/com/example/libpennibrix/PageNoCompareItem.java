package com.example.libpennibrix;

/** Test fixture of the engine's Java record PageNoCompareItem: exactly the members the engine looks up. */
public class PageNoCompareItem {
    public int arg0;
    public int arg1;
    public int arg2;
    public long arg3;
    public String arg4;
    public String arg5;

    public PageNoCompareItem(int arg0, int arg1, int arg2, long arg3, String arg4, String arg5) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
    }
}
