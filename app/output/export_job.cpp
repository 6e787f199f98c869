// The export's job state (export_job.h), in an object of its own: the program's parts that
// only read the job (the image saves) link it without the dispatcher and its writers.
#include "app/output/export_job.h"

ExportJob g_export_job;
