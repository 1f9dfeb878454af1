package com.example.libpennibrix;

import java.util.List;

/** Test fixture of the engine's Java record JniPreLoadPageInfo: exactly the members the engine looks up. */
public class JniPreLoadPageInfo {
    public int return_code;
    public List layerInfoList;

    public JniPreLoadPageInfo() {
    }
}
