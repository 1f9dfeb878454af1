// Text boxes of a page's stroke list prepared for export and located.
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

// Refits every text box of the list (removed ones included) to its rectangle
// through the Java text measurer and rewrites its attributes: fitted font
// size and line height, anti-aliasing off, rect_ori = rect, render flag set.
// Needs the Java side (application context set).
void recalculate_textboxtrail_for_export(std::vector<TrailContainer>& trails);
// "x,y,w,h|" per live text box whose attributes parse; the flag tells
// whether the list holds any live text box.
void get_textbox_rects_from_trails(std::vector<TrailContainer>& trails, std::string& rects, bool& has_textbox);
