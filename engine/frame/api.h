// Pieces of the exported API that depend on the platform or on later parts.
#pragma once
#include "engine/base/engine_types.h"

// The owner window of the engine's dialogs: the given window when it is one, else the
// window with the keyboard focus (elsewhere than Windows: the given value).
void* api_owner_window(void* given);

// The Learn callback every init installs in the instance: the Learn dialog's message
// function once that dialog is built (it stores itself here), else null.
extern LearnCallback g_api_learn_callback;
LearnCallback api_learn_callback();
