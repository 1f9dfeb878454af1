package com.example.libpennibrix;

/** Test fixture of the engine's Java record PageIdCompareItem: exactly the members the engine looks up. */
public class PageIdCompareItem {
    public String arg0;
    public int arg1;
    public int arg2;
    public int arg3;
    public int arg4;
    public long arg5;

    public PageIdCompareItem(String arg0, int arg1, int arg2, int arg3, int arg4, long arg5) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
    }
}
