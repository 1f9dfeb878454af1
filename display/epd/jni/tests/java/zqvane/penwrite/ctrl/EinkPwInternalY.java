package zqvane.penwrite.ctrl;

import android.graphics.Bitmap;
import android.graphics.Rect;

/** Stand-in of the view component: the natives of libepdviewjni. */
public final class EinkPwInternalY {
    private EinkPwInternalY() {}

    public static void load(String library) { System.loadLibrary(library); }

    public static native long nativePWInit();
    public static native void nativePWDeinit();
    public static native boolean nativeAddPWRect(Rect rect, int a, int dataMode, int c);
    public static native void nativeUpdateSFSettings();
    public static native void nativeSetPWViewOffset(Bitmap bitmap, int x, int y);
    public static native void nativeSetHostBmpOffset(Bitmap bitmap, int x, int y);
    public static native void nativeSetFloatBmpOffset(Bitmap bitmap, int x, int y);
    public static native void nativeSetRotaion(int rotation, int w, int h);
    public static native int nativeSetOrCheckSyncStatus(int state);
}
