package com.example.libpennibrix;

/** Test fixture: the result record of the text-measuring up-calls. */
public class MeasureText {
    public int textWidth;
    public int textHeight;
    public int text_line_height;

    public MeasureText(int textWidth, int textHeight, int textLineHeight) {
        this.textWidth = textWidth;
        this.textHeight = textHeight;
        this.text_line_height = textLineHeight;
    }
}
