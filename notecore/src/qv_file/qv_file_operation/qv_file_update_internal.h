// The page and file courses that the whole-file steps 14 and 15, the
// anti-aliasing conversion and the mark orientation passes share, each a
// callback of a WholeFileStep. Every failure logs its own message and returns
// its code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qv_file/qv_file_operation/qv_file_update.h"

// How the note steps write titles and outgoing links.
struct UpdateTitleLinkWriters {
  std::function<int(UpdateStepContext&)> titles;
  std::function<int(UpdateStepContext&)> links;
  const char* titleLog = nullptr;
  const char* linkFailure = "write_link failed";
};

// The page module with every key but the parsed strokes. 0 or the reader's code.
int update_load_page_without_strokes(UpdateStepContext& c, int page);
// Recognition blocks, external link information (factor 1) and, with
// `idtable`, the id table. 0, 18.
int update_write_page_tail_blocks(UpdateStepContext& c, bool idtable);
// The highlight block copied and its new site put into the file record. 0, 18.
int update_copy_highlight(UpdateStepContext& c);
// MAINLAYER, LAYER1..3 (redrawn or copied) and the background layer.
// `perLayerLogs`: failure lines name the layer. 0, 18.
int update_write_layers(UpdateStepContext& c, std::vector<TrailContainer>& strokes, bool mainRedraw,
                        bool othersRedraw, bool perLayerLogs);
// The strokes as one raw block, numbers kept. 0, 18.
int update_write_strokes(UpdateStepContext& c, std::vector<TrailContainer>& strokes);
// PDF style list, cover, keywords, titles, outgoing links and styles. 0, 18.
int update_note_file_blocks(UpdateStepContext& c, const UpdateTitleLinkWriters& writers);
// PDF style list (18) and keywords (51) of a mark file.
int update_mark_file_blocks(UpdateStepContext& c);
// The frame settings of the note and mark steps: source check, "DIRTY" "0",
// the key groups they write; mark files by PAGE keys, cancel clears.
WholeFileStep update_note_step_frame(const std::string& name, const std::string& header, const std::string& backup);
WholeFileStep update_mark_step_frame(const std::string& name, const std::string& header, const std::string& backup);

// What a `divert` hook of headerStep returns to let the in-place write run.
constexpr int QV_HEADER_STEP_IN_PLACE = -1;
// The in-place header steps with a backup check: the source check, then
// `divert` (when given: its result ends the step unless it is
// QV_HEADER_STEP_IN_PLACE), then `write` on the open file, flush, sync,
// close and verify; "<name> <endWord>" logged on success.
int headerStep(const std::string& name, const char* endWord, const std::string& path, const std::string& backup,
               const std::function<int(FILE*&)>& write, const std::function<int()>& divert = nullptr);

// After the line-eraser cut: groups cleared on every stroke, five-star
// marks given the marker pen (5), deleted strokes dropped.
void update_finish_cut_trails(std::vector<TrailContainer>& trails);
