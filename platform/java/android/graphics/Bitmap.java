package android.graphics;

import java.nio.ByteBuffer;

/**
 * Stand-in for Android's bitmap: a direct buffer of pixels with its width,
 * height, row stride and native format code. The native bitmap interface
 * (platform/bitmap) reads these fields; lockCount counts the pixel locks
 * it holds.
 */
public final class Bitmap {
    /** Pixel configurations with the native format codes of the bitmap interface. */
    public enum Config {
        ALPHA_8(8, 1),
        RGB_565(4, 2),
        ARGB_4444(7, 2),
        ARGB_8888(1, 4);

        final int nativeFormat;
        final int bytesPerPixel;

        Config(int nativeFormat, int bytesPerPixel) {
            this.nativeFormat = nativeFormat;
            this.bytesPerPixel = bytesPerPixel;
        }
    }

    final ByteBuffer pixels;
    final int width;
    final int height;
    final int stride;
    final int format;
    final Config config;
    int lockCount;

    private Bitmap(int width, int height, int stride, Config config) {
        if (width <= 0 || height <= 0) throw new IllegalArgumentException("width and height must be > 0");
        if (stride < width * config.bytesPerPixel) throw new IllegalArgumentException("stride too small");
        this.width = width;
        this.height = height;
        this.stride = stride;
        this.config = config;
        this.format = config.nativeFormat;
        this.pixels = ByteBuffer.allocateDirect(stride * height);
    }

    public static Bitmap createBitmap(int width, int height, Config config, boolean hasAlpha) {
        return new Bitmap(width, height, width * config.bytesPerPixel, config);
    }

    public static Bitmap createBitmap(int width, int height, Config config) {
        return createBitmap(width, height, config, true);
    }

    /** A bitmap whose rows are padded to the given number of bytes. */
    public static Bitmap createBitmapWithStride(int width, int height, int stride, Config config) {
        return new Bitmap(width, height, stride, config);
    }

    public int getWidth() { return width; }

    public int getHeight() { return height; }

    public int getRowBytes() { return stride; }

    public Config getConfig() { return config; }

    /** Pixel locks currently held through the native interface. */
    public int getLockCount() { return lockCount; }

    /** Byte x of row y. */
    public int getByte(int x, int y) { return pixels.get(y * stride + x) & 0xFF; }

    public void setByte(int x, int y, int value) { pixels.put(y * stride + x, (byte) value); }

    /** The four bytes of an ARGB_8888 pixel in memory order (R, G, B, A) packed as 0xAARRGGBB. */
    public int getPixel(int x, int y) {
        int at = y * stride + x * 4;
        int r = pixels.get(at) & 0xFF, g = pixels.get(at + 1) & 0xFF;
        int b = pixels.get(at + 2) & 0xFF, a = pixels.get(at + 3) & 0xFF;
        return (a << 24) | (r << 16) | (g << 8) | b;
    }

    /** Stores 0xAARRGGBB as the bytes R, G, B, A of an ARGB_8888 pixel. */
    public void setPixel(int x, int y, int argb) {
        int at = y * stride + x * 4;
        pixels.put(at, (byte) (argb >> 16));
        pixels.put(at + 1, (byte) (argb >> 8));
        pixels.put(at + 2, (byte) argb);
        pixels.put(at + 3, (byte) (argb >>> 24));
    }

    /** Sets every byte of the pixel memory. */
    public void fillBytes(int value) {
        for (int i = 0; i < pixels.capacity(); i++) pixels.put(i, (byte) value);
    }
}
