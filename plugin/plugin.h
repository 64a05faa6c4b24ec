// The plug-in's entry points as the host reaches them.
#pragma once

#include "editor/host_records.h"

// The editor declares it __stdcall: without arguments that is the same call as cdecl, and the module
// definition file keeps the export name plain.
extern "C" FILTER_DLL* GetFilterTable();

int32_t func_init(FILTER* fp);
int32_t func_exit(FILTER* fp);
int32_t func_proc(FILTER* fp, FILTER_PROC_INFO* proc_info);
