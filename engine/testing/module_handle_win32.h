// The module handle of the test program (or test DLL) holding the caller, for code that looks
// up its resources.
#pragma once

namespace zeltest {
void* this_module();
}
