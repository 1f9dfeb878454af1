package com.example.libpennibrix;

import java.util.List;

/** Test fixture of the engine's Java record JniRefundRestoreResult: exactly the members the engine looks up. */
public class JniRefundRestoreResult {
    public boolean arg0;
    public int arg1;
    public List arg2;
    public List arg3;
    public boolean arg4;
    public boolean arg5;
    public boolean arg6;

    public JniRefundRestoreResult(boolean arg0, int arg1, List arg2, List arg3, boolean arg4, boolean arg5, boolean arg6) {
        this.arg0 = arg0;
        this.arg1 = arg1;
        this.arg2 = arg2;
        this.arg3 = arg3;
        this.arg4 = arg4;
        this.arg5 = arg5;
        this.arg6 = arg6;
    }
}
