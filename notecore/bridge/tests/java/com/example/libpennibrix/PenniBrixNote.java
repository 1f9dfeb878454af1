package com.example.libpennibrix;

import android.content.Context;
import android.graphics.Bitmap;
import android.graphics.Rect;

import java.util.ArrayList;

/**
 * Test fixture of the engine's Java face: the note context holder, the natives
 * under test and the static text up-calls. The up-calls answer with simple
 * deterministic values and record what they were given, so tests can check
 * both directions; upcallMode makes them return null or throw instead.
 */
public class PenniBrixNote {
    public static final int UPCALL_NORMAL = 0;
    public static final int UPCALL_NULL = 1;
    public static final int UPCALL_THROW = 2;

    public long pointer;

    public PenniBrixNote(long pointer) { this.pointer = pointer; }

    /** Loads the engine as the application does, so that its load hook runs. */
    public static void loadEngine() { System.loadLibrary("kelvo_qv_process"); }

    // ---- natives: note context and settings -------------------------------------
    public static native PenniBrixNote createPenniBrixNote();
    public native void freeCommon();
    public static native void logInit(String logFolder, String logTag);
    public native boolean noteInitProcess(int machineType);
    public native boolean markInitProcess(int machineType);
    public static native void setMachineType(int machineType);
    public native boolean screenRotation(int rotation, int offsetX, int offsetY);
    public native void changeDirtyFlag(boolean on);
    public native void setLayersSaveFlagFalse();
    public native void setTrimmingRect(int x, int y, int width, int height);
    public native boolean changeRecognFiveStarFlag(boolean on);
    public native void changeRecognStatus(boolean on);
    public native void changeSparseTrailFlag(boolean on);
    public native void changeRefreshAreaStatus(boolean on);
    public native void changeDrawVersion(int version);
    public native void stopFileUpdate();
    public native JniUpdateInfo getUpdateInfo();
    public native boolean checkIfUpgrading();
    public static native void setPointsInterval(int interval);
    public static native void DEBUGMODE(boolean on);
    public static native void getApplicationContext(Context context);
    public static native void freeDrawCache();
    public static native void freeZxEraserCimage();
    public static native boolean sleepByJniLib(int seconds);
    public static native boolean usleepByJniLib(int microseconds);
    public static native long getFileContentSize(String path);
    public static native long getFileInode(String path);
    public static native void LOGINFO(String label, String text);
    public static native void LOGWARN(String label, String text);
    public static native void LOGERROR(String label, String text);

    // ---- natives: rendering note pages ------------------------------------------
    public static native boolean getPageBitmap(String filePath, int pageNo, Bitmap bitmap);
    public static native int loadNoteRLEDataAnti(String notePath, int pageNum, int rotationType, Bitmap bitmap);
    public native boolean loadNoteDataByLayer(String notePath, int pageNum, String layerName, Bitmap bitmap);
    public native boolean loadBuffDataByLayer(String path, int page, String layerName, Bitmap bitmap);
    public static native JniPreLoadPageInfo preLoadNotePage(String notePath, int pageNum, int rotationType,
                                                            Rect rect);
    public static native boolean loadNotePageBitmapForPC(String path, int page, Bitmap bitmap);
    public native boolean generateThumbnails(String path, int page, String savePath, int width, int height,
                                             boolean adaptFlag);
    public native boolean generateNoteThumbnailForPC(String path, int page, String savePath, int width,
                                                     int height);
    public native void compareDifferentDrawpathBitmap(String filePath);

    // ---- natives: rendering mark pages ------------------------------------------
    public native boolean loadMarkData(String markPath, int pageNum, Bitmap bitmap, boolean trimmingFlag);
    public native boolean loadMarkDataTrimmingTest(String markPath, int pageNum, Rect rect, Bitmap bitmap);
    public native boolean loadMarkBuffData(String markPath, int pageNum, Bitmap bitmap, boolean trimmingFlag);
    public static native boolean loadMarkDataWithColor(String markPath, int pageNum, Bitmap bitmap, int colorType);
    public static native boolean generateMarkThumbnails(String markPath, int pageNum, String savePath, int width,
                                                        int height, boolean adaptFlag);
    public native boolean loadMarkPageBitmap(String markPath, int pageNum, Bitmap bitmap);
    public static native boolean fetchMarkDataForThread(String markPath, int pageNum, Bitmap bitmap);
    public static native boolean loadMarkPageBitmapForPC(String markPath, int page, Bitmap bitmap);
    public static native boolean loadMarkPagePngForPC(String markPath, int page, int width, int height,
                                                      String pngPath);
    public static native boolean loadMarkPageWithColorPngForPC(String markPath, int page, int colorType, int width,
                                                               int height, String pngPath);

    // ---- natives: bitmap utilities ----------------------------------------------
    public static native JniRect getMatNone0Area(Bitmap bitmap);
    public static native boolean combine2Bitmaps(Bitmap base, Bitmap overlay);
    public static native boolean bitmapSaveAsPng(Bitmap bitmap, String pngPath);
    public native boolean bitmapAntiAliasing(Bitmap bitmap);
    public native boolean antiAliasingWith2Bitmaps(Bitmap first, Bitmap second, int convertType);
    public static native boolean resizeBitmap(Bitmap source, Bitmap destination);
    public static native int removeAntiAliasingFillPoints(Bitmap bitmap, int convertType);

    // ---- natives: keywords ------------------------------------------------------
    public native boolean setAsKeyword(String notePath, int pageNum, String keyword, int keywordSource);
    public native int fetchPageKeywordNum(String notePath, int pageNum);
    public native int fetchNoteKeywordNum(String notePath);
    public native JniKeywordInfo loadPageKeywordData(String notePath, int pageNum, int keywordNum);
    public native JniKeywordInfo loadNoteKeywordData(String notePath, int keywordNum);
    public native JniKeywordInfo loadNoteKeywordAndPage(String notePath, int keywordNum);
    public native ArrayList<JniKeywordInfo> loadNoteKeywordList(String notePath);
    public native ArrayList<JniKeywordInfo> loadNoteKeywordListForExport(String notePath, ArrayList<Integer> pages);
    public native boolean removeKeyword(String notePath, int keywordNum);
    public native boolean removeKeywordByPage(String notePath, int pageNum, int keywordNum);

    // ---- natives: page templates ------------------------------------------------
    public native boolean getStyle(String filePath, int pageNum, Bitmap bitmap);
    public native boolean changeStyle(String notePath, int pageNum, String styleName);
    public native boolean changeUserStyle(String notePath, String stylePath, int pageNum, String styleName,
                                          String styleMd5);
    public native boolean changePdfStyle(String notePath, int pageNum, String stylePath, String styleName,
                                         String styleMd5, boolean styleExists);
    public native boolean changePdfStyles(String notePath, ArrayList<JniPdfStyle> pdfStyles);
    public native int batchChangeStyle(String notePath, ArrayList<Integer> pages, int styleType, String stylePath,
                                       String styleName, String styleMd5);
    public native void stopbatchChangeStyle();
    public native void stopAddStyleDataWithList();
    public native String fetchPageStyle(String notePath, int pageNum);
    public native String fetchPageStyleMD5(String notePath, int pageNum);
    public native boolean generateStyleDataFile(String srcStylePath, String dstStylePath, boolean darken);
    public native boolean generateUserStyleDataFile(String srcStylePath, String dstStylePath);
    public native boolean exportNoteBgStylePng(String notePath, int pageNum, String savePath);
    public native boolean compareStyles(String notePath, int firstPage, int secondPage);

    // ---- natives: page recognition data ----------------------------------------
    public native int fetchPageRecognStatus(String filePath, String pageId, int pageNum, boolean log);
    public native boolean setPageRecognStatus(String filePath, String pageId, int pageNum, int recognStatus);
    public native boolean savePageRecognText(String filePath, String pageId, int pageNum, String text);
    public native String fetchPageRecognText(String filePath, String pageId, int pageNum);
    public native boolean savePageRecognFile(String filePath, String pageId, int pageNum, String recognFilePath,
                                             boolean removeSource);
    public native boolean removePageRecognFile(String filePath, String pageId, int pageNum);
    public native boolean generatePageRecognFile(String filePath, String pageId, int pageNum, String outputPath,
                                                 boolean log);

    // ---- natives: titles --------------------------------------------------------
    public native boolean setAsTitle(String notePath, int pageNum, int titleLevel, int titleStyle);
    public native int fetchPageTitleNum(String notePath, int pageNum);
    public native int fetchNoteTitleNum(String notePath);
    public native boolean generatePageTitlePng(String notePath, int pageNum, int titleNum, String pngPath);
    public native boolean generateNoteTitlePng(String notePath, int titleNum, String pngPath);
    public native JniTitleInfo queryNoteTitleInfo(String notePath, int titleNum);
    public native JniRect fetchPageTitleRect(String notePath, int pageNum, int titleNum, int rotationType);
    public native boolean removeTitle(String notePath, int titleNum, int deletePageNum, int curPageNum);
    public native boolean removeTitlesByPage(String notePath, String titleNums, int curPageNum);
    public native boolean IsNeedDrawTitleShadow(String notePath, int pageNum);
    public native ArrayList<JniTitleInfo> loadNoteTitleList(String notePath);
    public native ArrayList<JniTitleInfo> loadNoteTitleListForExport(String notePath, ArrayList<Integer> pages);
    // ---- natives: lasso -----------------------------------------------------------
    public native boolean operateTrails(JniOperateTrails operation);

    // ---- up-call control and records -------------------------------------------
    public static volatile int upcallMode = UPCALL_NORMAL;
    public static volatile int upcallCount;
    public static volatile String lastMethod;
    public static volatile String lastText;
    public static volatile String lastFontPath;
    public static volatile float lastFontSize;
    public static volatile int[] lastInts;
    public static volatile float[] lastRect;
    public static volatile float[] lastOffset;
    public static volatile Context lastContext;
    public static volatile String lastThreadName;
    /** Added to the width of the bitmap a drawing up-call returns. */
    public static volatile int bitmapWidthDelta;
    /** Replaces the configuration of the bitmap a drawing up-call returns. */
    public static volatile Bitmap.Config bitmapConfigOverride;
    /** Coverage written inside the text box by drawTextOnBitmap. */
    public static volatile int coverage = 255;
    /** drawTextOnBitmap paints this many pixels beyond the box it reports. */
    public static volatile int coverageMargin;
    /** ARGB colour written inside the text box by drawTextBoxOnBitmap and drawMarkdownOnBitmap. */
    public static volatile int boxColor = 0xFF000000;
    /** When set, drawTextOnBitmap covers its whole bitmap and reports this box {left, top, right, bottom}. */
    public static volatile int[] reportedBox;
    /** The bitmap the last drawing up-call returned. */
    public static volatile Bitmap lastBitmap;
    /** When set, told of every up-call before it answers. */
    public static volatile NestedWriter nestedWriter;

    public static void resetUpcalls() {
        upcallMode = UPCALL_NORMAL;
        upcallCount = 0;
        lastMethod = null;
        lastText = null;
        lastFontPath = null;
        lastFontSize = 0f;
        lastInts = null;
        lastRect = null;
        lastOffset = null;
        lastContext = null;
        lastThreadName = null;
        bitmapWidthDelta = 0;
        bitmapConfigOverride = null;
        coverage = 255;
        boxColor = 0xFF000000;
        lastBitmap = null;
        coverageMargin = 0;
        reportedBox = null;
        nestedWriter = null;
    }

    private static boolean begin(String method) {
        upcallCount++;
        lastMethod = method;
        lastThreadName = Thread.currentThread().getName();
        NestedWriter nested = nestedWriter;
        if (nested != null) nested.upcallRuns(method);
        if (upcallMode == UPCALL_THROW) throw new IllegalStateException("fixture up-call failure: " + method);
        return upcallMode == UPCALL_NORMAL;
    }

    private static Bitmap bitmap(int width, int height, Bitmap.Config config) {
        Bitmap.Config c = bitmapConfigOverride != null ? bitmapConfigOverride : config;
        Bitmap b = Bitmap.createBitmap(width + bitmapWidthDelta, height, c, true);
        lastBitmap = b;
        return b;
    }

    // ---- up-calls --------------------------------------------------------------
    /** Width 10 per character, height the font size rounded, line height 7. */
    public static MeasureText measureText(String text, String fontPath, float fontSize, int flag1, int flag2,
                                          int flag3, int value) {
        if (!begin("measureText")) return null;
        lastText = text;
        lastFontPath = fontPath;
        lastFontSize = fontSize;
        lastInts = new int[] {flag1, flag2, flag3, value};
        return new MeasureText(10 * text.length(), Math.round(fontSize), 7);
    }

    /** Width the box width, height round(2/3 of the font size) per character, line height 20. */
    public static MeasureText getTextboxDimensions(Context context, int textType, String text, String fontPath,
                                                   int textColor, int typeface, float fontSize, float letterSpacing,
                                                   float lineSpacingExtra, float lineSpacingMultiplier, int italics,
                                                   int align, int width, int antiAlias, int bold, int frameWidthType,
                                                   int frameWidth) {
        if (!begin("getTextboxDimensions")) return null;
        lastContext = context;
        lastText = text;
        lastFontPath = fontPath;
        lastFontSize = fontSize;
        lastInts = new int[] {textType, textColor, typeface, italics, align, width, antiAlias, bold, frameWidthType,
                              frameWidth};
        return new MeasureText(width, Math.round(fontSize * 2f / 3f) * text.length(), 20);
    }

    /** An ALPHA_8 bitmap of the image size with the coverage inside the offset link box. */
    public static TextImage drawTextOnBitmap(int width, int height, String text, float[] rect, float[] offset,
                                             String fontPath, float fontSize, int antiAlias, int bold, int italic,
                                             int drawTimes) {
        if (!begin("drawTextOnBitmap")) return null;
        lastText = text;
        lastFontPath = fontPath;
        lastFontSize = fontSize;
        lastRect = rect.clone();
        lastOffset = offset.clone();
        lastInts = new int[] {antiAlias, bold, italic, drawTimes};
        Bitmap b = bitmap(width, height, Bitmap.Config.ALPHA_8);
        int[] box = reportedBox;
        if (box != null) {
            for (int y = 0; y < b.getHeight(); y++)
                for (int x = 0; x < b.getWidth(); x++) b.setByte(x, y, coverage);
            return new TextImage(b, box[0], box[1], box[2], box[3]);
        }
        int left = (int) (rect[0] + offset[0]), top = (int) (rect[1] + offset[1]);
        int right = left + (int) rect[2], bottom = top + (int) rect[3];
        int m = coverageMargin;
        for (int y = Math.max(top - m, 0); y < Math.min(bottom + m, b.getHeight()); y++)
            for (int x = Math.max(left - m, 0); x < Math.min(right + m, b.getWidth()); x++) b.setByte(x, y, coverage);
        return new TextImage(b, left, top, right, bottom);
    }

    /** An ARGB_8888 bitmap of the box size (white with boxColor in its inner half), placed at box plus offset. */
    public static TextImage drawTextBoxOnBitmap(Context context, int textType, String fontPath, int width, int height,
                                                String text, float[] rect, float[] offset, float fontSize,
                                                int textColor, int typeface, float letterSpacing,
                                                float lineSpacingExtra, float lineSpacingMultiplier, int align,
                                                int antiAlias, int bold, int shadowLayer, int vertical, int italics,
                                                int frameWidthType, int frameWidth, int frameStyle,
                                                int frameStrokeColor, int frameFillColor) {
        if (!begin("drawTextBoxOnBitmap")) return null;
        lastContext = context;
        lastText = text;
        lastFontPath = fontPath;
        lastFontSize = fontSize;
        lastRect = rect.clone();
        lastOffset = offset.clone();
        lastInts = new int[] {textType, width, height, textColor, typeface, align, antiAlias, bold, shadowLayer,
                              vertical, italics, frameWidthType, frameWidth, frameStyle, frameStrokeColor,
                              frameFillColor};
        int left = (int) (rect[0] + offset[0]), top = (int) (rect[1] + offset[1]);
        return boxImage(left, top, (int) rect[2], (int) rect[3]);
    }

    public static TextImage drawMarkdownOnBitmap(Context context, int width, int height, String markdown, int a,
                                                 int b) {
        if (!begin("drawMarkdownOnBitmap")) return null;
        lastContext = context;
        lastText = markdown;
        lastInts = new int[] {width, height, a, b};
        return boxImage(0, 0, Math.min(width, 40), Math.min(height, 20));
    }

    private static TextImage boxImage(int left, int top, int w, int h) {
        Bitmap b = bitmap(w, h, Bitmap.Config.ARGB_8888);
        if (b.getConfig() != Bitmap.Config.ARGB_8888) return new TextImage(b, left, top, left + w, top + h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < b.getWidth(); x++) {
                boolean inner = x >= w / 4 && x < w - w / 4 && y >= h / 4 && y < h - h / 4;
                b.setPixel(x, y, inner ? boxColor : 0xFFFFFFFF);
            }
        return new TextImage(b, left, top, left + w, top + h);
    }

    // Strokes of the open page: intake, recognition input, lasso selection and shift, undo, redo and clearing.
    public native ArrayList getTrailContainer(String appName, String journalPath, String layerName, String notePath,
                                              int pageNum, int longPress);
    public native ArrayList getJniTrailContainer(java.util.List trails, String journalPath, String layerName, String notePath,
                                                 int pageNum, int longPress);
    public native ArrayList getRecognDataPointerEvent();
    public native ArrayList getRecognDataFromTrails(java.util.List trails, int width, int height);
    public native ArrayList getRecognDataPointerEventWithoutFile(int skipNewest);
    public native ArrayList getRecognDataPointerEventWithFile(String notePath, int pageNum, boolean reduce);
    public native JniRect getRegionTrailRect();
    public native JniRect getLastTrailRect();
    public native boolean checkPageTrailsEmpty();
    public native boolean clearPageTrails();
    public native void cleanScreenForWord();
    public native boolean lassoTrailsByTrail(String layerName, JniTrailContainer lasso);
    public native boolean begin2ShiftTrails(String layerName);
    public native JniRect getShiftBodyPosition();
    public native JniRect getShiftTrailsRealPosition();
    public native boolean endShift();
    public native JniLassoInfo loadShiftData(Bitmap bitmap, int convertType);
    public native JniLassoInfo loadStickerData(Bitmap bitmap, int convertType);
    public native JniLassoInfo loadSelectionData(Bitmap bitmap, String layerName, int convertType);
    public native void redrawOutShiftData();
    public native JniRefundRestoreResult refundNoteData(String notePath, int pageNum, String layerName, int refundStep);
    public native JniRefundRestoreResult restoreNoteData(String notePath, int pageNum, String layerName,
                                                         int restoreStep);
    public native boolean clearUndoRedo();
    public native int cleanScreen(String notePath, String journalPath, int pageNum, String layerName);
    public native boolean deleteFileTrails(String notePath, int firstPage, int secondPage, String layerName,
                                           int firstPageStep, int secondPageStep, String journalPath);
    // ---- natives: five-star marks, PDF styles, recognition metadata, titles and highlights, stickers ----
    public native ArrayList<JniTwoIntegers> searchFiveStars(String notePath);
    public native boolean checkPageShadowRectContainFivestar(String filePath, java.util.List<Integer> pages);
    public native boolean clearPageFiveStars(String filePath, java.util.List<Integer> pages, int reloadPage);
    public native boolean checkIfPagesContainFivestarKeywordTitle(String notePath, java.util.List<Integer> pages,
                                                                  int flagType);
    public native ArrayList<Boolean> checkPagesContainFivestar(String notePath, java.util.List<Integer> pages);
    public native ArrayList<JniPageContainFivestar> loadNoteFivestarListForExport(String notePath,
                                                                                  java.util.List<Integer> pages);
    public static native boolean generatePdfStyleList(String notePath, java.util.List<String> pdfStyles);
    public static native ArrayList<JniPdfStyle> fetchPdfStyleList(String notePath);
    public static native boolean setFinalPdfStyle(String notePath, String styleName, String styleMd5);
    public static native JniPdfStyle fetchFinalPdfStyle(String notePath);
    public static native boolean addStyleData(String notePath, String stylePath, int styleType, String styleName,
                                              String styleMd5);
    public static native boolean changeStyleUsageType(String notePath, int styleUsageType);
    public native int addStyleDataWithList(String notePath, java.util.List<JniSourceStyleInfo> styles);
    public native int fetchSpecifyFileRecognType();
    public native String fetchSpecifyFileRecognLanguage();
    public native int fetchPageRecognType(String filePath, int pageNum);
    public native boolean setPageRecognType(String filePath, int pageNum, int recognType);
    public native int fetchFileRecognType(String filePath);
    public native boolean setFileRecognType(String filePath, int recognType);
    public native int fetchPageRecognFileStatus(String filePath, int pageNum, boolean log);
    public native boolean setPageRecognFileStatus(String filePath, int pageNum, int status);
    public native boolean setPageRecognFileStatusByPageid(String filePath, String pageId, int pageNum, int status);
    public native JniPageInfoForRecogn fetchPageInfoForRecogn(String filePath, int mode);
    public native String fetchPageRecognLanguage(String filePath, String pageId, int pageNum);
    public native boolean setPageRecognLanguage(String filePath, String pageId, int pageNum, String language);
    public native String fetchFileRecognLanguage(String filePath);
    public native boolean setFileRecognLanguage(String filePath, String language);
    public native ArrayList<Integer> getPageRecognitionTrailId(String filePath, int pageNum);
    public native ArrayList<JniTitleInfo> loadRegionTitleInfo();
    public native boolean generateNoteTitlePngForPC(String notePath, int titleNum, String pngPath);
    public native String loadHighlightinfo(String filePath);
    public native boolean changeHighlightinfo(String filePath, String highlightInfo);
    public native JniRect getSelectionPosition();
    public native boolean lassoContainsTextTrails();
    public native JniOperateTrails getSelectionTextboxInfo();
    public native JniBitmapTrailInfo getSelectionBitmapInfo();
    public native JniLassoInfo lassoShadowTrailsByLongPress(String notePath, int pageNum, String layerName,
                                                            android.graphics.Point pressPoint, boolean flag);
    public native ArrayList<JniRecognData> getShadowRecognDataPointFromFile(String notePath, int pageNum,
                                                                            int shadowType, int shadowNum);
    public native boolean generateStickerByBitmap(String bitmapPath, String stickerPath);
    public static native boolean generateStickerByTrails(int machineType, int orientation,
                                                         java.util.List<JniTrailData> trails, String stickerPath);
    public static native boolean generateStickerThumbnail(String stickerPath, String savePath, int width,
                                                          int height);
    public static native Rect getStickerRect(String stickerPath);
    // Page exports: PNG, EPS and InkML files.
    public native boolean exportNotePNG(String notePath, int pageNum, int pngTimes, String pngPath, int noBgPngType);
    public static native boolean exportMarkEpsFile(String markPath, int pageNum, int markpenColorType,
                                                   int annotationColorType, boolean addEpsHeader, String savePath,
                                                   double times, boolean redraw, int angle);
    public static native boolean[] exportMarkEpsFiles(String markPath, int[] pages, String[] savePaths,
                                                      int markpenColorType, int annotationColorType,
                                                      boolean addEpsHeader, double times, boolean redraw, int angle);
    public static native boolean exportMarkEpsFileByTrails(String markPath, int pageNum, int markpenColorType,
                                                           int annotationColorType, boolean addEpsHeader,
                                                           String savePath, double exportTimes);
    public static native boolean exportNoteEpsFile(String notePath, int pageNum, int markpenColorType,
                                                   int annotationColorType, boolean addEpsHeader, String savePath,
                                                   boolean redraw);
    public static native boolean[] exportNoteEpsFiles(String notePath, int[] pages, String[] savePaths,
                                                      int markpenColorType, int annotationColorType,
                                                      boolean addEpsHeader, boolean redraw);
    public static native boolean exportNoteEpsFileByTrails(String notePath, int pageNum, int markpenColorType,
                                                           int annotationColorType, boolean addEpsHeader,
                                                           String savePath);
    public static native boolean exportNoteInkxmlByTrails(String notePath, String savePath);
    // ---- natives: links, external links and link queries -------------------------
    public native int setAsLink(String srcFilePath, int srcPage, String dstFilePath, int dstPage, int linkStyle,
                                int linkType, int thickness, String todoId);
    public native int setAsLinkWithText(String srcFilePath, int srcPage, String dstFilePath, int dstPage,
                                        int linkStyle, int linkType, int rectX, int rectY, int rectW, int rectH,
                                        float fontSize, String fontPath, String fullText, String showText, int anti,
                                        int bold, int italic, String linkFileId, String linkPageId);
    public native boolean changeLinkOInfo(String filePath, int pageNum, int linkNum, int linkType, int linkStyle,
                                          String dstFilePath, int dstPage, String fontPath, String showText,
                                          String fullText, String linkFileId, String linkPageId);
    public native boolean changePngLinkInfo(String filePath, int pageNum, int linkNum, int linkType,
                                            String dstFilePath, int dstPageNum);
    public native boolean removeLink(String filePath, int inoutFlag, int linkNum, int deletePageNum, int curPageNum);
    public native boolean removeLinksByPage(String filePath, String numsOfLink, int curPageNum, int inoutFlag);
    public native boolean removeTitlesAndLinksByPage(String filePath, String numsOfTitle, String numsOfLink,
                                                     int curPageNum, int inoutFlag);
    public native ArrayList<JniExternalLinkInfo> getExternalLinkInfo(String filePath, int pageNum, int rotationType);
    public native ArrayList<JniExternalLinkInfo> getExternalLinkInfoForExport(String filePath,
                                                                              ArrayList<Integer> pages);
    public native int setExternalLinkInfo(String filePath, ArrayList<JniExternalLinkInfo> externalLinkInfos);
    public native void stopSetExternalLinkInfo();
    public native boolean modiExternalLinkInfo(String filePath, int linkPageNum, int rotationType,
                                               JniExternalLinkInfo externalLinkInfo);
    public native int fetchPageLinkNum(String filePath, int pageNum, int inoutFlag);
    public native int fetchNoteLinkNum(String filePath, int inoutFlag);
    public native JniRect fetchPageLinkRect(String filePath, int pageNum, int linkNum, int inoutFlag);
    public native boolean generatePageLinkPng(String filePath, int pageNum, int linkNum, int inoutFlag,
                                              String pngPath);
    public native boolean generateNoteLinkPng(String filePath, int inoutFlag, int linkNum, String pngPath);
    public native ArrayList<JniLinkInfo> loadNoteLinkOList(String filePath);
    public native ArrayList<JniLinkInfo> loadNoteLinkOListForExport(String filePath, ArrayList<Integer> pages);
    public native JniLinkInfo loadPageLinkInfo(String notePath, int pageNum, int linkNum, int inoutFlag,
                                               int rotationType);
    public native ArrayList<JniLinkInfo> loadRegionLinkInfo();
    // Pages and layers, mark pages and orientation, cross-file pages and the page clipboard, page ids and files
    public native boolean createPageForNote(String path, int page, int styleSpecifiedPage, int orientation);
    public native boolean createNotePageWithoutClearCache(String path, int page, int styleSpecifiedPage,
                                                          int orientation);
    public native boolean createLayerForNote(String notePath, int pageNum, String layer);
    public native boolean removeLayer(String notePath, int pageNum, String layerString);
    public native boolean removePage(String notePath, int pageNum);
    public native boolean removePages(String filePath, java.util.ArrayList<Integer> pages);
    public static native int fetchFinalOperatePage(String notePath);
    public static native int fetchFileDirtyPages(String filePath);
    public native void resetFileDirtyPages(String filePath);
    public static native String fetchPageLayerinfo(String path, int page);
    public static native String fetchSpecifyFileLayerinfo();
    public static native boolean setPageLayerinfo(String path, int page, String layerinfo);
    public static native boolean setPageLayerinfoandseq(String notePath, int page, String layerinfo, String layerseq);
    public static native int fetchTotalPageNumOfNote(String notePath);
    public static native boolean movePage(String path, int srcPageNum, int dstPageNum);
    public static native java.util.ArrayList<String> moveQuickAccess(int srcPageNum, int dstPageNum,
                                                                     java.util.ArrayList<String> list);
    public static native boolean copyNotePage(String notePath, int srcPageNum, int dstPageNum);
    public static native boolean setFinalOperPage(String notePath, int pageNum);
    public static native boolean checkNotePageEmpty(String notePath, int pageNum);
    public static native boolean checkNotePageLayerEmpty(String notePath, int pageNum, String layerName, boolean log);
    public native int createMutiPagesForNote(String notePath, int page, int count, int styleSpecifiedPage,
                                             int pageOrientation);
    public native void stopCreateMutiPagesForNote();
    public native int mergeLayers(String filePath, int pageNum, String srcLayerName, String dstLayerName,
                                  String layerInfo, String layerSeq);
    public native boolean createPageForMark(String markPath, int pageNum, int pageOrientation);
    public static native int fetchTotalPageNumOfMark(String markPath);
    public static native java.util.ArrayList<Integer> fetchPagesOfMark(String markPath);
    public native boolean removeMarkPage(String markPath, int pageNum);
    public static native boolean checkMarkPageEmpty(String markPath, int pageNum);
    public static native int countNonEmptyPages(String filePath);
    public static native int fetchPageOrientation(String filePath, int pageNum);
    public static native boolean checkIfNeedGenerateHorizontalMarkPage(String filePath);
    public native boolean generateHorizontalMarkPage(String srcPath, String bakPath, java.util.ArrayList<Integer> pages);
    public native boolean generateMarkPageOrientation(String srcPath, String bakPath,
                                                      java.util.ArrayList<Integer> pages);
    public static native java.util.ArrayList<JniTwoIntegers> fetchPagesOrientation(String filePath,
                                                                                   java.util.ArrayList<Integer> pages);
    public static native int loadNotePageOrientationForPC(String path, int page);
    public static native int checkIfOperateSpecifyPageFileExists();
    public native boolean operateSpecifyPage(String srcFilePath, int pageNum, int operateType);
    public static native boolean pasteSpecifyPage(String dstPath, int dstPageNum);
    public native boolean operateNotePagesCrossFile(String srcFilePath, java.util.ArrayList<Integer> pages,
                                                    String dstFilePath, int dstPage, int operateType);
    public static native boolean copyNotePagesBitmapCrossFile(String srcFilePath, java.util.ArrayList<Integer> pages,
                                                              String dstFilePath);
    public static native String fetchPageId(String path, int pageNum, boolean log);
    public static native String fetchFileId(String filePath);
    public static native java.util.ArrayList<JniPageIdInfo> getFilePageIdList(String filePath);
    public native void stopSearchPageNumByPageid();
    public native int fetchPagenumByPageid(String path, String pageid, int pageHint);
    public static native boolean saveIdTable(String filePath, int pageNum, java.util.HashMap<Integer, String> idTable);
    public static native java.util.HashMap<Integer, String> getIdTable(String filePath, int pageNum);
    public native boolean setFileCover(String notePath, String bakPath, String pngPath, int coverType, int coverPage);
    public native JniBoolResult fetchFileCover(String notePath, int pageNo, String coverDir, int coverWidth,
                                               int coverHeight, int flagType, boolean recoverFlag);
    public static native boolean checkIfUserSetCover(String notePath);
    public static native boolean copyPartOfFile(String srcPath, String dstPath, int byteCount);
    public static native boolean syncFile(String srcPath, String dstPath);
    public static native boolean tarFolder(String filePath, String tarDir);
    public static native boolean untarFolder(String tarPath, String fileDir);
    // ---- natives: files (creation, saving, loading, versions, PNG tools, compare and merge)
    public native boolean createNote(String notePath, String stylePath, String defaultStyle, String defaultStyleMd5,
                                     int pageOrientation);
    public native boolean createMark(String markPath);
    public native boolean isNeedSaveFile(String path, int page, int caseFlag);
    public native boolean isNeedDefragTrails(String path, int page);
    public native boolean saveCurrentLayers(String path, int page, String layer, String tmpPath, boolean defragFlag);
    public native boolean saveMarkData(String markPath, String tmpMarkPath, int pageNum, boolean defragTrailsFlag);
    public static native boolean defragFile(String notePath, String bakNotePath);
    public static native boolean defragFileForMark(String markPath, String backupMarkPath);
    public native boolean loadCurrentLayers(String notePath, int pageNum, String layers);
    public native boolean loadMarkCurrentLayers(String markPath, int pageNum, boolean trimmingFlag);
    public native boolean loadNoteDataFromFile(String notePath, String tmpPath);
    public native boolean loadMarkDataFromFile(String markPath, String tmpMarkPath, int pageNum);
    public static native boolean generateBackupfileBySrcfile(String srcFilePath, String backupFilePath);
    public static native int updateCheck(String filePath);
    public static native int updateCheckForLauncher(String filePath);
    public native boolean updateNoteFile(String srcPath, String bakPath);
    public native boolean updateMarkFile(String srcPath, String bakPath);
    public native boolean updateStickerFile(String srcPath, String bakPath);
    public static native String fetchFileVersion(String filePath);
    public static native int fetchAppFileVersion(String filePath);
    public static native boolean setAppFileVersion(String filePath, int appVersion);
    public static native int isQseriesFormat(String filePath);
    public native boolean nonQseriesFormatUpgrade(String filePath);
    public static native boolean verifyFileUseful(String filePath);
    public static native boolean recoveryQvFile(String filePath);
    public static native int getFileCreateDevice(String filePath);
    public static native boolean setFileCreateDevice(String filePath, int machineType);
    public static native boolean isOldCreateDevice(String filePath);
    public static native boolean updateFileModiTime(String filePath);
    public static native JniRect autographGetNone0Area(String notePath, int pageNum);
    public static native boolean autographTrimming(String notePath, int pageNum, int x, int y, int width, int height,
                                                   Bitmap bitmap);
    public native int pngTrimming(String notePath, int pageNum, Rect rect, int trimmingType, String savePath);
    public static native boolean pngRectCopy(String pngPath, int x, int y, int width, int height, String savePath);
    public static native byte[] imageFileToGrayPngString(String imagePath, int width, int height);
    public static native boolean grayPngStringToImageFile(byte[] grayPngData, String outImagePath);
    public static native PageIdCompareResult collectFileDifferencesByPageId(String file1, String file2, long mask);
    public static native PageNoCompareResult collectFileDifferencesByPageNo(String file1, String file2, long mask);
    public static native void stopCollectFileDifferencesByPageId();
    public static native void stopCollectFileDifferencesByPageNo();
    public static native OperationProgress getCollectFileDifferencesByPageIdProgress();
    public static native OperationProgress getCollectFileDifferencesByPageNoProgress();
    public static native boolean mergeFilesByPageIdList(String dstFilePath, java.util.List pageSourceList,
                                                        String coverSourceFilePath);
    public static native boolean mergeFilesByPageNoList(String dstFilePath, java.util.List pageSourceList,
                                                        String coverSourceFilePath);
    public static native void stopMergeFilesByPageIdList();
    public static native void stopMergeFilesByPageNoList();
    public static native OperationProgress getMergeFilesByPageIdListProgress();
    public static native OperationProgress getMergeFilesByPageNoListProgress();
    public static native boolean compareFileCover(String filePath1, String filePath2);
    public static native boolean extractValidPagesFromCorruptFile(String path);

    // ---- natives: page strokes, text boxes and geometry ---------------------------
    public native boolean askDeletedTrail(String appName, int layer, int askFlag);
    public native boolean movePageTrails(String filePath, int pageNum, int upDown, int leftRight);
    public static native boolean isFileContainBitmapTrail(String filePath, java.util.List pages);
    public native java.util.List getCurrentPageGeometryTrails(String layerSeq);
    public static native java.util.List getFilePageTrails(String filePath, int pageNum);
    public native java.util.List getRegionTrails(String filePath);
    public native java.util.List getCurPageTrails(String filePath);
    public native java.util.List loadRegionTextboxInfo();
    public native java.util.List getCurPageTextboxInfo();
    public static native java.util.List getFilePageTextboxInfo(String filePath, int pageNum);
    public static native java.util.List getFileTextboxInfo(String filePath);
    public native java.util.List getSpecifyTrails(String unused, JniTrailContainer lasso);
    public static native boolean digestPagesResize(String filePath, float scale);
    public static native java.util.List fetchPageDisableRects(String filePath, int pageNum, int rotation);
    public native JniTextboxInfo getTextboxInfoByPoint(String layerName, android.graphics.Point point);
    public static native java.util.List getSpecifyTrailsFromFile(String filePath, int pageNum, String layerName,
                                                                 JniTrailContainer lasso);
    public static native boolean modifyPageTrailsFromFile(String filePath, int pageNum, java.util.List trails);
    public static native java.util.List renderPageTrails(java.util.List trails, int rotation, int machineType,
                                                         int pageNum);
    public native int modifyPageTrailsInCache(String filePath, int pageNum, int layer, java.util.List deleteNums,
                                              java.util.List insertTrails);
    public static native boolean modifyPageTrailsInFile(String filePath, int pageNum, int layer,
                                                        java.util.List deleteNums, java.util.List insertTrails);
    public static native boolean cleanPageLayerFromFile(String filePath, int pageNum, String layerName);
    public native java.util.List loadRegionGeometryInfo();
    public native boolean generateFillTrail(int pageNum, String layerName, android.graphics.Point point,
                                            int fillColor);
    public static native JniRect getTrailsRealRect(int machineType, int rotation, java.util.List trails);
    public static native JniTrailData generateGeometryTrail(int machineType, int rotation, int drawVersion,
                                                            int pageNum, String layerName, int trailNum,
                                                            JniGeometryInfo info);
    public native JniLastTrailInfo getLastTrailInfo();
}
