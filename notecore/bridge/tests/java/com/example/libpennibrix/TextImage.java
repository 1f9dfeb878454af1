package com.example.libpennibrix;

import android.graphics.Bitmap;

/** Test fixture: the result record of the text-drawing up-calls. */
public class TextImage {
    public Bitmap bitmap;
    public int left;
    public int top;
    public int right;
    public int bottom;

    public TextImage(Bitmap bitmap, int left, int top, int right, int bottom) {
        this.bitmap = bitmap;
        this.left = left;
        this.top = top;
        this.right = right;
        this.bottom = bottom;
    }
}
