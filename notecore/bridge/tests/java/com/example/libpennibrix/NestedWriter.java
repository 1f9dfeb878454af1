package com.example.libpennibrix;

/**
 * Test fixture: a writer native of a note called from inside an up-call, as
 * an application's callback may do while a native that writes the same note
 * waits for it. Set as PenniBrixNote.nestedWriter, it calls the writer each
 * time the named up-call runs and records the writer's answers.
 */
public class NestedWriter {
    private final PenniBrixNote note;
    private final String writer;
    private final String upcall;
    private final String path;
    private final int page;
    /** The writer's answers in call order, joined by ",". */
    public volatile String answers = "";

    /** writer is "saveCurrentLayers" or "setAsKeyword", run on page `page` of the note at `path`. */
    public NestedWriter(PenniBrixNote note, String writer, String upcall, String path, int page) {
        this.note = note;
        this.writer = writer;
        this.upcall = upcall;
        this.path = path;
        this.page = page;
    }

    void upcallRuns(String method) {
        if (!method.equals(upcall)) return;
        final boolean answer;
        switch (writer) {
            case "saveCurrentLayers":
                answer = note.saveCurrentLayers(path, page, "MAINLAYER", path + ".tmp", false);
                break;
            case "setAsKeyword":
                answer = note.setAsKeyword(path, page, "nested", 0);
                break;
            default:
                throw new IllegalArgumentException("no such writer: " + writer);
        }
        answers = answers.isEmpty() ? String.valueOf(answer) : answers + "," + answer;
    }
}
