// CFolianComponent: the COM object FolianComponent of folian.exe. It answers IFolianComponent
// for the client and is itself the progress sink of the engine object (ICallBack_ForFNE) and
// of the formatter (ITQPDFFormatterEvents), in that interface order; every call goes on to
// the component's logic (component_core.h) over the Windows platform. A page's run keeps the
// message filter registered while it waits on the servers. Its class factory counts each
// object as a lock of the server module.
#pragma once
#include <windows.h>
#include <objbase.h>

#include "FNCproject.h"
#include "glyphora.h"
#include "quirepress.h"

// The class object of FolianComponent.
IClassFactory* folian_component_factory();
