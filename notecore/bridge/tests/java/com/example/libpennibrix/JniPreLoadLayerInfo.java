package com.example.libpennibrix;

import android.graphics.Bitmap;

/** Test fixture of the engine's Java record JniPreLoadLayerInfo: exactly the members the engine looks up. */
public class JniPreLoadLayerInfo {
    public String layer_name;
    public Bitmap layer_bitmap;

    public JniPreLoadLayerInfo() {
    }
}
