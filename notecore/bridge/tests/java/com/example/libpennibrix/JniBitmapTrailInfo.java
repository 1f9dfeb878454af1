package com.example.libpennibrix;

import android.graphics.Bitmap;
import android.graphics.Rect;

/** Test fixture of the engine's Java record JniBitmapTrailInfo: exactly the members the engine looks up. */
public class JniBitmapTrailInfo {
    public Bitmap origin_bitmap;
    public Bitmap resize_bitmap;
    public Rect rect;
    public float angle;

    public JniBitmapTrailInfo() {
    }
}
