package com.zqvane.eink.pw.core;

import android.graphics.Bitmap;
import android.graphics.Rect;

/** Stand-in of the pen-write component's controller: the natives of libepdpwcorejni. */
public final class EinkPWCoreController {
    private EinkPWCoreController() {}

    public static void load(String library) { System.loadLibrary(library); }

    public static native long nativePWInit();
    public static native void nativePWDeinit();
    public static native boolean nativeAddPWRect(Rect rect, int bmpType, int a, int b, int c);
    public static native void nativeUpdateSFSettings();
    public static native void nativeSetPWViewOffset(Bitmap bitmap, int x, int y);
    public static native void nativeSetHostBmpOffset(Bitmap bitmap, int x, int y);
    public static native void nativeSetRotaion(int rotation, int w, int h);
    public static native void nativeSetAction(int action);
}
