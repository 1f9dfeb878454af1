package android.os;

import java.util.ArrayList;

/**
 * Stand-in for Android's Parcel: values are read back in the order they were
 * written; a read past the end gives the type's zero value (null for strings).
 */
public final class Parcel {
    private final ArrayList<Object> values = new ArrayList<>();
    private int readPosition;
    private boolean recycled;

    private Parcel() {}

    public static Parcel obtain() { return new Parcel(); }

    public void writeInterfaceToken(String token) { values.add(token); }

    public void writeString(String value) { values.add(value); }

    public void writeInt(int value) { values.add(value); }

    public void writeLong(long value) { values.add(value); }

    public void writeFloat(float value) { values.add(value); }

    public void writeBoolean(boolean value) { values.add(value); }

    private Object next() { return readPosition < values.size() ? values.get(readPosition++) : null; }

    public String readString() {
        Object v = next();
        return v instanceof String ? (String) v : null;
    }

    public int readInt() {
        Object v = next();
        return v instanceof Number ? ((Number) v).intValue() : 0;
    }

    public long readLong() {
        Object v = next();
        return v instanceof Number ? ((Number) v).longValue() : 0L;
    }

    public float readFloat() {
        Object v = next();
        return v instanceof Number ? ((Number) v).floatValue() : 0f;
    }

    public boolean readBoolean() {
        Object v = next();
        return v instanceof Boolean ? (Boolean) v : (v instanceof Number && ((Number) v).intValue() != 0);
    }

    /** Number of values written. */
    public int dataSize() { return values.size(); }

    /** Number of values not yet read. */
    public int dataAvail() { return values.size() - readPosition; }

    /** Moves the read position back to the first value. */
    public void rewind() { readPosition = 0; }

    public void recycle() { recycled = true; }

    public boolean isRecycled() { return recycled; }
}
