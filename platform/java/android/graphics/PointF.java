package android.graphics;

/** Stand-in for Android's float point. */
public final class PointF {
    public float x;
    public float y;

    public PointF() {}

    public PointF(float x, float y) {
        this.x = x;
        this.y = y;
    }
}
