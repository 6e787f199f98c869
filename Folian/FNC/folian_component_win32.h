// CFolianComponent: the COM object FolianComponent of folian.exe. It answers IFolianComponent
// for the client and is itself the progress sink of the engine object (ICallBack_ForFNE) and
// of the formatter (ITQPDFFormatterEvents), in that interface order; every call goes on to
// the component's logic (component_core.h) over the Windows platform. A page's run keeps the
// message filter registered while it waits on the servers. Each object counts as a lock of
// the server module while it lives.
#pragma once
#include <windows.h>
#include <objbase.h>

#include "FNCproject.h"
#include "glyphora.h"
#include "quirepress.h"

// A new FolianComponent object, asked for by interface (the class object's creation).
HRESULT create_folian_component(REFIID iid, void** out);
