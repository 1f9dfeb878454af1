package com.example.libpennibrix;

import android.os.IBinder;

/** Test fixture: the handwriting client's singleton and its Binder, which tests replace. */
public class JniHandWriteClient {
    private static volatile JniHandWriteClient instance = new JniHandWriteClient();
    public static volatile int getInstanceCalls;

    public volatile IBinder binder = (code, data, reply, flags) -> false;

    public static JniHandWriteClient getInstance() {
        getInstanceCalls++;
        return instance;
    }

    public static void setInstance(JniHandWriteClient client) { instance = client; }

    public IBinder getBinder() { return binder; }
}
