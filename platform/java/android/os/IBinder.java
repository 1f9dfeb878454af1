package android.os;

/** Stand-in for Android's Binder interface: one synchronous transaction. */
public interface IBinder {
    boolean transact(int code, Parcel data, Parcel reply, int flags);
}
