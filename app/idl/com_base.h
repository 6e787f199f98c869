// Stands in for the header widl would generate from com_base.idl: the generated headers of
// the program's interfaces include it, and the platform's own headers declare these types.
#pragma once
#include <windows.h>
#include <ole2.h>
