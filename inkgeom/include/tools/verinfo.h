// Build identification of the stroke library.
#pragma once

extern const char* RECOGNITION_LIB_INFO;

// Writes "lib compile data is <date> <time>, cv <version>, branch <branch>"
// to the file log.
void showLibRecgVersion();

// The build date as "yyyy-mm-dd" and as "yyyymmdd".
const char* get_compiled_date_yyyy_mm_dd();
const char* get_compiled_date_yyyymmdd();
