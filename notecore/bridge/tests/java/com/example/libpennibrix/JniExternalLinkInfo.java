package com.example.libpennibrix;

/** Test fixture of the engine's Java record JniExternalLinkInfo: exactly the members the engine looks up. */
public class JniExternalLinkInfo {
    public int link_pagenum;
    public String note_pageid;
    public int note_pagenum;
    public int note_rect_x;
    public int note_rect_y;
    public int note_rect_width;
    public int note_rect_height;
    public int external_link_type;
    public String external_link_url;
    public int link_index;
    public int link_objpage;

    public JniExternalLinkInfo(int link_pagenum, String note_pageid, int note_pagenum, int note_rect_x, int note_rect_y, int note_rect_width, int note_rect_height, int external_link_type, String external_link_url, int link_index, int link_objpage) {
        this.link_pagenum = link_pagenum;
        this.note_pageid = note_pageid;
        this.note_pagenum = note_pagenum;
        this.note_rect_x = note_rect_x;
        this.note_rect_y = note_rect_y;
        this.note_rect_width = note_rect_width;
        this.note_rect_height = note_rect_height;
        this.external_link_type = external_link_type;
        this.external_link_url = external_link_url;
        this.link_index = link_index;
        this.link_objpage = link_objpage;
    }
    public int getLink_pagenum() { return link_pagenum; }
    public String getNote_pageid() { return note_pageid; }
    public int getNote_pagenum() { return note_pagenum; }
    public int getNote_rect_x() { return note_rect_x; }
    public int getNote_rect_y() { return note_rect_y; }
    public int getNote_rect_width() { return note_rect_width; }
    public int getNote_rect_height() { return note_rect_height; }
    public int getExternal_link_type() { return external_link_type; }
    public String getExternal_link_url() { return external_link_url; }
}
