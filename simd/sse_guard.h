// The exception guard of os_supports_sse(), reachable by tests with an instruction that faults on
// every processor.
#pragma once

// Runs one ud2 under the guard os_supports_sse() uses for its xorps: false, always, and the program
// carries on with its x87 control word as it was.
bool guarded_ud2_completes();
