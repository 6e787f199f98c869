// The status log "status.log" (status_log.cpp): an INI file of the last run's input, pages and
// output; every writer does nothing during an automation job.
#pragma once
#include <cstdint>

extern char g_status_log_path[132];

void pipe_status_set_path();                   // the program folder's "status.log"
bool pipe_status_use_path(const char* path);   // false (path kept) when over 131 characters
void pipe_status_start_document(const char* path, int32_t pages);
void pipe_status_write_chars(int32_t count, int32_t page);
void pipe_status_write_zones(int32_t count, int32_t page);
void pipe_status_write_output(const char* path);
void pipe_status_write_done(int32_t flag);
