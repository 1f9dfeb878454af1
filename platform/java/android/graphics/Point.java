package android.graphics;

/** Stand-in for Android's integer point. */
public final class Point {
    public int x;
    public int y;

    public Point() {}

    public Point(int x, int y) {
        this.x = x;
        this.y = y;
    }
}
