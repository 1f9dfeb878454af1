package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniPdfStyle: exactly the members the engine looks up. */
public class JniPdfStyle {
    public String styleName;
    public String styleMd5;
    public String stylePath;
    public int stylePage;

    public JniPdfStyle(String styleName, String styleMd5, String stylePath, int stylePage) {
        this.styleName = styleName;
        this.styleMd5 = styleMd5;
        this.stylePath = stylePath;
        this.stylePage = stylePage;
    }
}
