// The server module's lock count and the shutdown monitor of a process COM started. Every
// live COM object and class-factory lock counts one; the last unlock marks activity and
// signals the monitor. The monitor, a second thread, waits for that signal, then for a quiet
// period in which nothing is signalled; after one with no activity and no lock it asks the
// main thread to end the run (closing the main window, so the engine and the temporary files
// are cleaned up), and after a refused close it waits for the next quiet period.
#pragma once
#include <cstdint>

void com_module_lock();
void com_module_unlock();
int32_t com_module_lock_count();

constexpr uint32_t kShutdownQuietMs = 5000;

// Starts the monitor. end_run is called on the monitor thread after a quiet period and says
// whether the run ended; null closes the main window. False when the thread cannot start.
bool app_start_shutdown_monitor(uint32_t quiet_ms = kShutdownQuietMs, bool (*end_run)() = nullptr);
// Stops the monitor (when it has not ended by itself) and waits for its thread.
void app_stop_shutdown_monitor();
