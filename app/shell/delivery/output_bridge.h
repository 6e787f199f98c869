// The shell's services for the text output (output_bridge.cpp), under names of their own so
// that the output's host table can be filled without the shell's and the output's headers
// meeting in one file.
#pragma once
#include <cstdint>

void* shell_out_alloc(uint32_t size);
void shell_out_free(void* block);
void shell_out_report(int32_t group, int32_t type, int32_t code);
void shell_out_job_error(int32_t code);
int32_t shell_out_language();
