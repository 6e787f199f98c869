// The module handle of the running test program, for code that looks up its resources.
#pragma once

namespace zeltest {
void* this_module();
}
