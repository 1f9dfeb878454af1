package com.example.libpennibrix;

import java.util.List;

/** Test fixture of the engine's Java record PageIdCompareResult: exactly the members the engine looks up. */
public class PageIdCompareResult {
    public int arg0;
    public String arg1;
    public String arg2;
    public String arg3;
    public CompareSummary arg4;
    public List arg5;
    public long arg6;

    public PageIdCompareResult(int arg0, String arg1, String arg2, String arg3, CompareSummary arg4, List arg5, long arg6) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
        this.arg6 = arg6;
    }
}
