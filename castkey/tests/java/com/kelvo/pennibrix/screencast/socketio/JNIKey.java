package com.kelvo.pennibrix.screencast.socketio;

// The screencast application's key holder, as far as the library needs it.
public class JNIKey {
    static {
        System.loadLibrary("castkey");
    }

    public native String get_socket_key();

    public static String key() {
        return new JNIKey().get_socket_key();
    }
}
