package com.example.libpennibrix;

import android.os.IBinder;
import android.os.Parcel;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.concurrent.CountDownLatch;

/**
 * Test fixture playing the handwriting client: answers transaction code 4
 * with the parts of a queued stroke and code 16 with queued eraser parts,
 * and records every request. Replies are queued as scripts of values
 * ("i:5 b:1 l:7 f:1.5 s:some+text n" for int, boolean, long, float, string
 * with '+' for blanks, and a null string), so tests can also send malformed replies. It calls no native.
 */
public class TestHandwritingService implements IBinder {
    public static final TestHandwritingService service = new TestHandwritingService();

    private final ArrayDeque<String> strokeReplies = new ArrayDeque<>();
    private final ArrayDeque<String> eraserReplies = new ArrayDeque<>();
    /** One line per transaction: the code, then the request's eraser command and outline. */
    public final ArrayList<String> requests = new ArrayList<>();
    public volatile boolean failTransactions;
    /** Answers every code-4 transaction with the first queued stroke reply, never taking it off. */
    public volatile boolean repeatStrokeReply;
    public volatile CountDownLatch eraserEntered;
    public volatile CountDownLatch eraserRelease;

    public static void install() {
        service.strokeReplies.clear();
        service.eraserReplies.clear();
        service.requests.clear();
        service.failTransactions = false;
        service.repeatStrokeReply = false;
        service.eraserEntered = null;
        service.eraserRelease = null;
        JniHandWriteClient.getInstance().binder = service;
    }

    public static void queueStrokeReply(String script) { service.strokeReplies.add(script); }

    public static void queueEraserReply(String script) { service.eraserReplies.add(script); }

    public static int requestCount() { return service.requests.size(); }

    public static String request(int i) { return service.requests.get(i); }

    public static void setFailTransactions(boolean fail) { service.failTransactions = fail; }

    public static void setRepeatStrokeReply(boolean repeat) { service.repeatStrokeReply = repeat; }

    /** Makes the next code-16 transactions wait for release() after announcing themselves. */
    public static void holdEraser() {
        service.eraserEntered = new CountDownLatch(1);
        service.eraserRelease = new CountDownLatch(1);
    }

    public static void awaitEraserEntered() throws InterruptedException { service.eraserEntered.await(); }

    public static void release() { service.eraserRelease.countDown(); }

    /**
     * Queues a stroke of count points in parts of partSize points: point i is at
     * (x0 + i, y0 + 2i) with pressure 100 + i, tilts (i, -i), drawn, stamp 1000 + 4i.
     */
    public static void queueStroke(int count, int partSize, int x0, int y0, int penType, int penColor,
                                   float factor, String writer) {
        int sent = 0;
        do {
            int n = Math.min(partSize, count - sent);
            boolean last = sent + n >= count;
            StringBuilder b = new StringBuilder("s:part i:").append(count - sent).append(" b:").append(last ? 1 : 0)
                    .append(" i:").append(n);
            for (int i = sent; i < sent + n; i++) {
                b.append(" i:").append(x0 + i).append(" i:").append(y0 + 2 * i).append(" i:").append(100 + i)
                        .append(" i:").append(i % 100).append(" i:").append(-(i % 100)).append(" i:1 l:")
                        .append(1000L + 4L * i);
            }
            if (last) b.append(trailer(penType, penColor, factor, writer));
            service.strokeReplies.add(b.toString());
            sent += n;
        } while (sent < count);
    }

    private static String trailer(int penType, int penColor, float factor, String writer) {
        return " i:1 i:10 i:20 i:30 i:40 i:0 s:circle i:1 i:2 i:3 i:4 i:5 i:6 i:7 i:" + penType + " i:" + penColor
                + " i:3 i:0 i:32 i:32 i:1 i:2 i:0 i:5000 " + (writer == null ? "n" : "s:" + writer.replace(' ', '+'))
                + " i:0 i:1404 i:1872 i:1 i:0 i:0 i:0 i:0 i:1404 i:1872 f:" + factor + " f:0.5 f:0.25 f:-0.5 f:1";
    }


    private static void fill(Parcel reply, String script) {
        for (String token : script.trim().split("\\s+")) {
            if (token.isEmpty()) continue;
            if (token.equals("n")) { reply.writeString(null); continue; }
            String v = token.substring(2);
            switch (token.charAt(0)) {
                case 'i': reply.writeInt(Integer.parseInt(v)); break;
                case 'b': reply.writeBoolean(!v.equals("0")); break;
                case 'l': reply.writeLong(Long.parseLong(v)); break;
                case 'f': reply.writeFloat(Float.parseFloat(v)); break;
                default: reply.writeString(v.replace('+', ' ')); break;
            }
        }
    }

    private static String describeRequest(int code, Parcel data) {
        data.rewind();
        StringBuilder b = new StringBuilder().append(code);
        if (code == 16) {
            b.append(' ').append(data.readString()).append(' ').append(data.readString());
            int command = data.readInt();
            b.append(' ').append(command);
            if (command == 1) {
                int contours = data.readInt();
                b.append(" c").append(contours);
                for (int c = 0; c < contours; c++) {
                    int m = data.readInt();
                    b.append(" m").append(m);
                    for (int k = 0; k < 2 * m; k++) data.readFloat();
                }
                b.append(" h").append(data.readInt());
            }
        } else {
            b.append(" values:").append(data.dataSize()).append(' ').append(data.readString()).append(' ')
                    .append(data.readString());
        }
        return b.toString();
    }

    @Override
    public boolean transact(int code, Parcel data, Parcel reply, int flags) {
        synchronized (this) {
            requests.add(describeRequest(code, data));
        }
        if (failTransactions) return false;
        if (code == 16) {
            CountDownLatch entered = eraserEntered, release = eraserRelease;
            if (entered != null) {
                entered.countDown();
                try { release.await(); } catch (InterruptedException e) { return false; }
            }
        }
        ArrayDeque<String> q = code == 4 ? strokeReplies : code == 16 ? eraserReplies : null;
        if (q == null) return false;
        String script = code == 4 && repeatStrokeReply ? q.peek() : q.poll();
        fill(reply, script == null ? "s:none i:0" : script);
        return true;
    }
}
